#!/usr/bin/env python3
"""Redraws the pictures of the settings, default-password and app-download
windows in icon/playres/ (plain Python, no imaging library). The product mark
is drawn from icon/logo.svg by scripts/render-pictures.sh."""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'icon', 'playres')

GREEN = (8, 188, 149)
ORANGE = (255, 128, 0)


def png(name, w, h, fn):
    rows = []
    for y in range(h):
        row = bytearray(b'\x00')
        for x in range(w):
            row += bytes(fn(x + 0.5, y + 0.5))
        rows.append(bytes(row))

    def chunk(t, d):
        c = struct.pack('>I', len(d)) + t + d
        return c + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)

    data = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(b''.join(rows), 9)) + chunk(b'IEND', b''))
    with open(os.path.join(OUT, name), 'wb') as f:
        f.write(data)


def cov(d):
    """Coverage of a soft edge at signed distance d (negative inside)."""
    return max(0.0, min(1.0, 0.5 - d))


def rounded_box(x, y, x0, y0, x1, y1, r):
    """Signed distance to a rounded rectangle."""
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    if x0 + r <= x <= x1 - r or y0 + r <= y <= y1 - r:
        return max(x0 - x, x - x1, y0 - y, y - y1)
    return math.hypot(x - cx, y - cy) - r


def seg(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0, min(1, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def over(dst, col, a):
    """Source-over of an opaque colour with alpha a onto an RGBA tuple."""
    r, g, b, da = dst
    da /= 255.0
    oa = a + da * (1 - a)
    if oa <= 0:
        return (0, 0, 0, 0)
    mix = [(col[i] * a + (r, g, b)[i] * da * (1 - a)) / oa for i in range(3)]
    return (int(mix[0]), int(mix[1]), int(mix[2]), int(oa * 255))


def icon(kind):
    """24-pixel section icons of the settings window."""
    def f(x, y):
        px = (0, 0, 0, 0)
        px = over(px, GREEN, cov(math.hypot(x - 12, y - 12) - 11.5))
        white = (255, 255, 255)
        if kind == 'setdown':
            d = min(seg(x, y, 12, 6, 12, 15), seg(x, y, 8, 11, 12, 15), seg(x, y, 16, 11, 12, 15),
                    seg(x, y, 7, 18, 17, 18))
        elif kind == 'playertype':
            # a play triangle
            inside = x > 9 and abs(y - 12) < (17 - x) * 0.7
            return over(px, white, 1.0 if inside else 0.0)
        else:
            d = min(abs(math.hypot(x - 12, y - 12) - 6), 99)
            d = min(d, seg(x, y, 12, 6, 15, 4), seg(x, y, 12, 6, 15, 8))
        return over(px, white, cov(d - 1.0))
    return f


def app_icon(col):
    def f(x, y):
        px = over((0, 0, 0, 0), col, cov(rounded_box(x, y, 2, 2, 59, 59, 14)))
        d = math.hypot(x - 30.5, y - 30.5) - 12
        return over(px, (255, 255, 255), cov(d) if px[3] else 0)
    return f


def confirm_background(x, y):
    """White card with an orange head band and a lock."""
    px = over((0, 0, 0, 0), (255, 255, 255), cov(rounded_box(x, y, 0, 40, 444, 472, 20)))
    band = cov(rounded_box(x, y, 0, 40, 444, 160, 20))
    if y > 140:
        band = min(band, cov(y - 160))
    px = over(px, ORANGE, band)
    # lock badge above the card
    d = math.hypot(x - 222, y - 60) - 52
    px = over(px, (255, 255, 255), cov(d))
    px = over(px, ORANGE, cov(abs(math.hypot(x - 222, y - 52) - 14) - 3) if y < 60 else 0)
    px = over(px, ORANGE, cov(rounded_box(x, y, 200, 56, 244, 88, 6)))
    return px


def erweima(x, y):
    """The app-download pop-up: a white card with an arrow on top."""
    card = rounded_box(x, y, 0, 10, 170, 200, 8)
    arrow = max(10 - y, abs(x - 85) - (y - 0) * 1.0)
    return over((0, 0, 0, 0), (255, 255, 255), cov(min(card, arrow)))


if __name__ == '__main__':
    os.makedirs(OUT, exist_ok=True)
    for name in ('setdown', 'playertype', 'versionUpdate'):
        png(name + '.png', 24, 24, icon(name))
    for i, col in enumerate([GREEN, (64, 158, 255), ORANGE, (230, 90, 120)], 1):
        png('appicon%d.png' % i, 61, 61, app_icon(col))
    png('confirmPwd.png', 444, 472, confirm_background)
    png('erweima.png', 170, 200, erweima)
