#!/usr/bin/env python3
"""Draws the replay frame's placeholder pictures into icon/playres/.

Plain shapes only (no fonts, no outside artwork), written with the standard
library so that the pictures can be redrawn anywhere:
    python3 drawpictures.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, 'icon', 'playres')
SS = 4  # supersampling per axis for smooth edges


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0)] * w for _ in range(h)]

    def _blend(self, x, y, rgba, cover):
        if cover <= 0:
            return
        r, g, b, a = rgba
        a = (a / 255.0) * (cover / 255.0)
        R, G, B, A = self.px[y][x]
        A0 = A / 255.0
        out_a = a + A0 * (1 - a)
        if out_a <= 0:
            return
        mix = lambda s, d: (s * a + d * A0 * (1 - a)) / out_a
        self.px[y][x] = (round(mix(r, R)), round(mix(g, G)), round(mix(b, B)), round(out_a * 255))

    def fill(self, inside, rgba):
        """Fills every pixel by the share of its sub-samples for which inside(x, y) holds."""
        for y in range(self.h):
            for x in range(self.w):
                hits = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                            hits += 1
                if hits:
                    self._blend(x, y, rgba, hits / (SS * SS) * 255)

    def circle(self, cx, cy, r, rgba):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, rgba)

    def ring(self, cx, cy, r, width, rgba):
        self.fill(lambda x, y: (r - width) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r, rgba)

    def rrect(self, x0, y0, x1, y1, rad, rgba):
        def inside(x, y):
            if not (x0 <= x <= x1 and y0 <= y <= y1):
                return False
            cx = min(max(x, x0 + rad), x1 - rad)
            cy = min(max(y, y0 + rad), y1 - rad)
            return (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad
        self.fill(inside, rgba)

    def poly(self, pts, rgba):
        def inside(x, y):
            odd = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    odd = not odd
                j = i
            return odd
        self.fill(inside, rgba)

    def line(self, x0, y0, x1, y1, width, rgba):
        def inside(x, y):
            dx, dy = x1 - x0, y1 - y0
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
            px, py = x0 + t * dx, y0 + t * dy
            return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2
        self.fill(inside, rgba)

    def png(self, name):
        raw = b''.join(b'\0' + bytes(c for p in row for c in p) for row in self.px)
        def chunk(tag, data):
            return struct.pack('>I', len(data)) + tag + data + struct.pack('>I', zlib.crc32(tag + data) & 0xffffffff)
        data = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', self.w, self.h, 8, 6, 0, 0, 0))
                + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
        with open(os.path.join(OUT, name), 'wb') as f:
            f.write(data)


GREEN = (16, 249, 193, 255)
DEEP_GREEN = (8, 188, 149, 255)
WHITE = (255, 255, 255, 255)
ORANGE = (255, 149, 0, 255)
GREY = (173, 175, 180, 255)
DARK = (10, 15, 43, 255)
RED = (240, 72, 72, 255)
BLUE = (64, 158, 255, 255)


def flower():
    c = Canvas(20, 20)
    for k in range(5):
        a = k * 2 * math.pi / 5 - math.pi / 2
        c.circle(10 + 5 * math.cos(a), 10 + 5 * math.sin(a), 4, (255, 120, 160, 255))
    c.circle(10, 10, 3.2, (255, 214, 64, 255))
    c.png('flower.png')


def down():
    c = Canvas(30, 30)
    c.poly([(8, 11), (22, 11), (15, 20)], WHITE)
    c.png('down.png')


def playagain():
    c = Canvas(19, 19)
    c.ring(9.5, 9.5, 8, 2, WHITE)
    # Open the ring at the top right, where the arrow head sits.
    c.px = [[p if not (x > 10 and y < 8) else (0, 0, 0, 0) for x, p in enumerate(row)] for y, row in enumerate(c.px)]
    c.poly([(10, 0.5), (16, 3.5), (10, 7)], WHITE)
    c.png('playagain.png')


def playprogress():
    c = Canvas(18, 18)
    c.circle(9, 9, 9, WHITE)
    c.circle(9, 9, 5, GREEN)
    c.png('playprogress.png')


def volum():
    c = Canvas(30, 30)
    c.circle(15, 15, 8, WHITE)
    c.circle(15, 15, 4, GREEN)
    c.png('volum.png')


def skipclose():
    c = Canvas(30, 30)
    c.circle(15, 15, 15, (1, 1, 3, 190))
    c.line(10, 10, 20, 20, 2.2, WHITE)
    c.line(20, 10, 10, 20, 2.2, WHITE)
    c.png('skipClose.png')


def prochunkpri():
    c = Canvas(12, 12)
    c.circle(6, 6, 6, (55, 202, 104, 255))
    c.circle(6, 6, 3, WHITE)
    c.png('proChunkPri.png')


def btnpri(name, top, bottom):
    c = Canvas(136, 40)
    c.rrect(0, 0, 136, 40, 20, bottom)
    c.rrect(0, 0, 136, 30, 15, top)
    c.png(name)


def ctrlbgpri():
    c = Canvas(78, 162)
    c.rrect(0, 0, 78, 162, 8, (255, 255, 255, 250))
    c.rrect(1, 1, 77, 161, 7, (255, 255, 255, 255))
    c.png('ctrlbgPri.png')


def volumpri():
    c = Canvas(22, 22)
    c.circle(11, 11, 11, ORANGE)
    c.circle(11, 11, 5, WHITE)
    c.png('volumPri.png')


def tags(name, size, fg):
    c = Canvas(size, size)
    s = size / 37.0
    c.circle(size / 2, size / 2, size / 2, (1, 1, 3, 160))
    c.poly([(13 * s, 8 * s), (25 * s, 8 * s), (25 * s, 29 * s), (19 * s, 24 * s), (13 * s, 29 * s)], fg)
    c.png(name)


def note(name, size, fg):
    c = Canvas(size, size)
    s = size / 37.0
    c.circle(size / 2, size / 2, size / 2, (1, 1, 3, 160))
    c.rrect(11 * s, 8 * s, 26 * s, 29 * s, 2 * s, fg)
    for k in range(3):
        y = (14 + 5 * k) * s
        c.line(14 * s, y, 23 * s, y, 1.5 * s, (1, 1, 3, 200))
    c.png(name)


def rightctr(name, pointing_left):
    c = Canvas(26, 52)
    c.rrect(0, 0, 26, 52, 6, (1, 1, 3, 150))
    if pointing_left:
        c.poly([(16, 18), (16, 34), (8, 26)], WHITE)
    else:
        c.poly([(9, 18), (9, 34), (17, 26)], WHITE)
    c.png(name)


def marker(name, colour, glyph, w=64, h=28):
    c = Canvas(w, h)
    c.rrect(0, 0, w, h - 6, 6, colour)
    c.poly([(w / 2 - 5, h - 6.5), (w / 2 + 5, h - 6.5), (w / 2, h)], colour)
    glyph(c, w, h - 6)
    c.png(name)


def g_card(c, w, h):
    c.rrect(w / 2 - 9, 4, w / 2 + 9, h - 4, 2, WHITE)
    c.line(w / 2 - 5, 9, w / 2 + 5, 9, 1.5, (0, 0, 0, 120))
    c.line(w / 2 - 5, 13, w / 2 + 5, 13, 1.5, (0, 0, 0, 120))


def g_test(c, w, h):
    c.line(w / 2 - 7, h / 2, w / 2 - 2, h / 2 + 5, 2.5, WHITE)
    c.line(w / 2 - 2, h / 2 + 5, w / 2 + 8, h / 2 - 6, 2.5, WHITE)


def g_h5(c, w, h):
    c.poly([(w / 2 - 4, 5), (w / 2 + 6, h / 2), (w / 2 - 4, h - 5)], WHITE)


def g_packet(c, w, h):
    c.rrect(w / 2 - 7, 3, w / 2 + 7, h - 3, 2, (255, 214, 64, 255))
    c.circle(w / 2, h / 2, 3, RED)


def g_pk(c, w, h):
    c.poly([(w / 2 - 10, 5), (w / 2 - 1, 5), (w / 2 - 4, h - 5), (w / 2 - 13, h - 5)], WHITE)
    c.poly([(w / 2 + 4, 5), (w / 2 + 13, 5), (w / 2 + 10, h - 5), (w / 2 + 1, h - 5)], (255, 214, 64, 255))


def loading_gif():
    """An animated spinner of twelve frames, 180 x 180, looping."""
    w = h = 180
    palette = [(0, 0, 0)] + [(round(255 - (255 - 16) * k / 7), round(255 - (255 - 249) * k / 7), round(255 - (255 - 193) * k / 7)) for k in range(8)]
    palette += [(0, 0, 0)] * (16 - len(palette))
    frames = []
    for f in range(12):
        idx = [[0] * w for _ in range(h)]
        for d in range(8):
            a = (f + d) * 2 * math.pi / 12
            cx, cy = 90 + 50 * math.cos(a), 90 + 50 * math.sin(a)
            r = 6 + d
            for y in range(int(cy - r), int(cy + r) + 1):
                for x in range(int(cx - r), int(cx + r) + 1):
                    if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                        idx[y][x] = d + 1
        frames.append(idx)

    def lzw(pixels, min_code=4):
        clear, end = 1 << min_code, (1 << min_code) + 1
        out, acc, nacc = bytearray(), 0, 0
        size = min_code + 1

        def put(code):
            nonlocal acc, nacc
            acc |= code << nacc
            nacc += size
            while nacc >= 8:
                out.append(acc & 0xff)
                acc >>= 8
                nacc -= 8

        table, next_code = {}, end + 1
        put(clear)
        prefix = pixels[0]
        for p in pixels[1:]:
            key = (prefix, p)
            if key in table:
                prefix = table[key]
                continue
            put(prefix)
            if next_code < 4096:
                table[key] = next_code
                next_code += 1
                # The reader widens its codes one entry later than we add them.
                if next_code > (1 << size) and size < 12:
                    size += 1
            else:
                put(clear)
                table, next_code, size = {}, end + 1, min_code + 1
            prefix = p
        put(prefix)
        put(end)
        if nacc:
            out.append(acc & 0xff)
        blocks = bytearray()
        for i in range(0, len(out), 255):
            part = out[i:i + 255]
            blocks += bytes([len(part)]) + part
        return bytes([min_code]) + bytes(blocks) + b'\0'

    data = bytearray(b'GIF89a' + struct.pack('<HHBBB', w, h, 0xF3, 0, 0))
    for r, g, b in palette:
        data += bytes([r, g, b])
    data += b'\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00'
    for idx in frames:
        data += b'\x21\xF9\x04\x09' + struct.pack('<H', 8) + b'\x00\x00'  # 80 ms, index 0 transparent
        data += b'\x2C' + struct.pack('<HHHHB', 0, 0, w, h, 0)
        data += lzw([p for row in idx for p in row])
    data += b'\x3B'
    with open(os.path.join(OUT, 'VideoLoading.gif'), 'wb') as f:
        f.write(data)


def main():
    os.makedirs(OUT, exist_ok=True)
    flower(); down(); playagain(); playprogress(); volum(); skipclose(); prochunkpri()
    btnpri('btnPri-grey.png', (200, 202, 206, 255), (160, 162, 166, 255))
    btnpri('btnPri.png', (255, 170, 40, 255), (230, 120, 0, 255))
    ctrlbgpri(); volumpri()
    tags('imtTags.png', 37, GREEN); note('note.png', 37, WHITE); note('note-disable.png', 37, GREY)
    tags('imtTagsPri.png', 56, ORANGE); note('NotePri.png', 56, WHITE); note('note-disablePri.png', 56, GREY)
    rightctr('shrink.png', False); rightctr('Expand.png', True)
    marker('answercard.png', DEEP_GREEN, g_card); marker('lessontest.png', BLUE, g_test); marker('H5.png', (130, 90, 230, 255), g_h5)
    marker('answercardPri.png', ORANGE, g_card); marker('lessontestPri.png', ORANGE, g_test); marker('h5Pri.png', ORANGE, g_h5)
    marker('redptPri.png', RED, g_packet); marker('PKPri.png', (55, 202, 104, 255), g_pk)
    loading_gif()


if __name__ == '__main__':
    main()
