#!/usr/bin/env python3
"""Draws the recorded-lesson control bar's placeholder pictures into icon/playres/.

Plain shapes only, standard library only, so they can be redrawn anywhere:
    python3 drawpictures.py
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, 'icon', 'playres')
SIZE = 48
SS = 4
WHITE = (255, 255, 255, 255)
ORANGE = (255, 177, 15, 255)


def png(path, w, h, px):
    raw = b''.join(b'\x00' + bytes(c for p in row for c in p) for row in px)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(raw, 9)))
        f.write(chunk(b'IEND', b''))


def draw(inside, colour):
    px = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            hits = sum(1 for sy in range(SS) for sx in range(SS)
                       if inside((x + (sx + 0.5) / SS) / SIZE, (y + (sy + 0.5) / SS) / SIZE))
            a = round(colour[3] * hits / (SS * SS))
            row.append((colour[0], colour[1], colour[2], a))
        px.append(row)
    return px


def triangle(x, y):
    return 0.28 <= x <= 0.80 and abs(y - 0.5) <= (0.80 - x) * 0.62


def bars(x, y):
    return 0.2 <= y <= 0.8 and (0.27 <= x <= 0.42 or 0.58 <= x <= 0.73)


def speaker(x, y):
    body = 0.15 <= x <= 0.32 and 0.38 <= y <= 0.62
    cone = 0.32 <= x <= 0.52 and abs(y - 0.5) <= 0.12 + (x - 0.32) * 0.9
    return body or cone


def waves(x, y):
    r = ((x - 0.5) ** 2 + (y - 0.5) ** 2) ** 0.5
    return x > 0.58 and (0.16 <= r <= 0.21 or 0.29 <= r <= 0.34)


def cross(x, y):
    return 0.6 <= x <= 0.88 and 0.36 <= y <= 0.64 and (abs((x - 0.74) - (y - 0.5)) < 0.04 or abs((x - 0.74) + (y - 0.5)) < 0.04)


def corners(outward):
    def inside(x, y):
        t, lo, hi = 0.06, 0.18, 0.82
        arm = 0.2
        for cx in (lo, hi):
            for cy in (lo, hi):
                dx, dy = x - cx, y - cy
                sx = 1 if cx == lo else -1
                sy = 1 if cy == lo else -1
                if not outward:
                    sx, sy = -sx, -sy
                    dx, dy = dx + sx * 0.0, dy
                along_x = 0 <= dx * sx <= arm and abs(dy) <= t / 2
                along_y = 0 <= dy * sy <= arm and abs(dx) <= t / 2
                if along_x or along_y:
                    return True
        return False
    return inside


PICTURES = {
    'play': (triangle, WHITE), 'play-haver': (triangle, ORANGE),
    'pause': (bars, WHITE), 'pause-haver': (bars, ORANGE),
    'audio': (lambda x, y: speaker(x, y) or waves(x, y), WHITE),
    'audio_hover': (lambda x, y: speaker(x, y) or waves(x, y), ORANGE),
    'silence': (lambda x, y: speaker(x, y) or cross(x, y), WHITE),
    'silence-haver': (lambda x, y: speaker(x, y) or cross(x, y), ORANGE),
    'fullScreen': (corners(True), WHITE), 'fullScreen-haver': (corners(True), ORANGE),
    'closefullScreen': (corners(False), WHITE), 'closefullScreen-haver': (corners(False), ORANGE),
}

if __name__ == '__main__':
    os.makedirs(OUT, exist_ok=True)
    for name, (shape, colour) in PICTURES.items():
        png(os.path.join(OUT, name + '.png'), SIZE, SIZE, draw(shape, colour))
