#!/usr/bin/env python3
"""Draws the lesson window title bar's placeholder pictures into icon/playres/.

Plain shapes only, standard library only, so they can be redrawn anywhere:
    python3 drawtitlepictures.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, 'icon', 'playres')
SS = 4
GREY = (102, 102, 102, 255)
WHITE = (255, 255, 255, 255)
RED = (255, 95, 87, 255)
AMBER = (255, 189, 46, 255)
GREEN = (40, 201, 64, 255)
LIGHT = (200, 200, 200, 255)


def png(path, w, h, px):
    raw = b''.join(b'\x00' + bytes(c for p in row for c in p) for row in px)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(raw, 9)))
        f.write(chunk(b'IEND', b''))


def draw(w, h, layers):
    """layers: list of (inside(u, v) -> bool, colour); later layers paint over earlier ones."""
    px = []
    for y in range(h):
        row = []
        for x in range(w):
            out = (0, 0, 0, 0)
            for inside, colour in layers:
                hits = sum(1 for sy in range(SS) for sx in range(SS)
                           if inside((x + (sx + 0.5) / SS) / w, (y + (sy + 0.5) / SS) / h))
                if hits:
                    a = colour[3] * hits / (SS * SS) / 255
                    out = tuple(round(colour[i] * a + out[i] * (1 - a)) for i in range(3)) + \
                        (round(255 * (a + out[3] / 255 * (1 - a))),)
            row.append(out)
        px.append(row)
    return px


def seg(ax, ay, bx, by, width):
    def inside(u, v):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((u - ax) * dx + (v - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(u - (ax + t * dx), v - (ay + t * dy)) <= width / 2
    return inside


def union(*parts):
    return lambda u, v: any(p(u, v) for p in parts)


def circle(cx, cy, r):
    return lambda u, v: math.hypot(u - cx, v - cy) <= r


def ring(cx, cy, r, width):
    return lambda u, v: abs(math.hypot(u - cx, v - cy) - r) <= width / 2


def frame(a, b, width):
    return union(seg(a, a, b, a, width), seg(b, a, b, b, width), seg(b, b, a, b, width), seg(a, b, a, a, width))


def pill(w, h):
    r = h / 2
    return lambda u, v: math.hypot(max(abs(u * w - w / 2) - (w / 2 - r), 0), v * h - h / 2) <= r


def save(name, w, h, layers):
    png(os.path.join(OUT, name + '.png'), w, h, draw(w, h, layers))


def main():
    os.makedirs(OUT, exist_ok=True)
    s = 48
    cross = union(seg(0.3, 0.3, 0.7, 0.7, 0.08), seg(0.7, 0.3, 0.3, 0.7, 0.08))
    save('backb', s, s, [(circle(0.5, 0.5, 0.48), WHITE),
                         (union(seg(0.62, 0.25, 0.37, 0.5, 0.1), seg(0.37, 0.5, 0.62, 0.75, 0.1)), GREY)])
    save('MinT', s, s, [(seg(0.28, 0.5, 0.72, 0.5, 0.08), GREY)])
    save('MaxT', s, s, [(frame(0.3, 0.7, 0.08), GREY)])
    save('closeT', s, s, [(cross, GREY)])
    save('closePri', s, s, [(circle(0.5, 0.5, 0.48), RED), (cross, WHITE)])
    save('minPri', s, s, [(circle(0.5, 0.5, 0.48), AMBER), (seg(0.28, 0.5, 0.72, 0.5, 0.1), WHITE)])
    save('maxPri', s, s, [(circle(0.5, 0.5, 0.48), GREEN), (frame(0.32, 0.68, 0.08), WHITE)])
    w, h = 100, 44
    sun = union(circle(0.5, 0.5, 0.12), ring(0.5, 0.5, 0.3, 0.06))
    save('gammy-gy', w, h, [(pill(w, h), LIGHT), (lambda u, v: sun(0.5 + (u - 0.5) * w / h, v), WHITE)])
    save('gammy-gn', w, h, [(pill(w, h), GREEN), (lambda u, v: sun(0.5 + (u - 0.5) * w / h, v), WHITE)])


if __name__ == '__main__':
    main()
