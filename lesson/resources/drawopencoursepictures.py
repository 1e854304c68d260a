#!/usr/bin/env python3
"""Draws the open-course window's back arrow into icon/icon/back.png.

Plain shapes only, standard library only, so it can be redrawn anywhere:
    python3 drawopencoursepictures.py
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, 'icon', 'icon')
SIZE = 32
SS = 4
DARK = (51, 51, 51)


def png(path, w, h, px):
    raw = b''.join(b'\x00' + bytes(c for p in row for c in p) for row in px)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(raw, 9)))
        f.write(chunk(b'IEND', b''))


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    cx, cy = ax + t * dx, ay + t * dy
    return ((px - cx) ** 2 + (py - cy) ** 2) ** 0.5


def inside(u, v):
    # A left-pointing chevron of two strokes.
    width = 0.07
    return (segment_distance(u, v, 0.65, 0.15, 0.3, 0.5) < width
            or segment_distance(u, v, 0.3, 0.5, 0.65, 0.85) < width)


def main():
    os.makedirs(OUT, exist_ok=True)
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            hits = sum(inside((x + (i + 0.5) / SS) / SIZE, (y + (j + 0.5) / SS) / SIZE)
                       for i in range(SS) for j in range(SS))
            row.append(DARK + (round(255 * hits / (SS * SS)),))
        rows.append(row)
    png(os.path.join(OUT, 'back.png'), SIZE, SIZE, rows)


if __name__ == '__main__':
    main()
