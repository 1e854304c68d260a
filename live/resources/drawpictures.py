#!/usr/bin/env python3
"""Redraws the device check's status pictures in icon/playres/ (plain Python, no imaging library)."""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'icon', 'playres')


def png(name, w, h, fn):
    raw = b''
    for y in range(h):
        raw += b'\x00'
        for x in range(w):
            raw += bytes(fn(x + 0.5, y + 0.5))

    def chunk(t, d):
        c = struct.pack('>I', len(d)) + t + d
        return c + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)

    data = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
    with open(os.path.join(OUT, name), 'wb') as f:
        f.write(data)


def seg(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0, min(1, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def cov(d, r):
    """Coverage of a soft edge at distance d from a shape of radius r."""
    return max(0.0, min(1.0, r - d + 0.5))


def circle_icon(col, mark):
    def f(x, y):
        a = cov(math.hypot(x - 9, y - 9), 8.5)
        m = mark(x, y)
        r, g, b = col
        return (int(r * (1 - m) + 255 * m), int(g * (1 - m) + 255 * m), int(b * (1 - m) + 255 * m), int(255 * a))
    return f


def tick(x, y):
    return max(cov(seg(x, y, 5, 9.5, 8, 12.5), 1.1), cov(seg(x, y, 8, 12.5, 13, 6), 1.1))


def bang(x, y):
    return max(cov(seg(x, y, 9, 4.5, 9, 10.5), 1.1), cov(math.hypot(x - 9, y - 13.2), 1.2))


def small_tick(x, y):
    a = max(cov(seg(x, y, 2, 7, 5.5, 10.5), 1.0), cov(seg(x, y, 5.5, 10.5, 12, 3), 1.0))
    return (0, 196, 78, int(255 * a))


def speaker(x, y):
    body = 1.0 if (3 <= x <= 6 and 7 <= y <= 13) else 0.0
    cone = 1.0 if (6 <= x <= 11 and abs(y - 10) <= (x - 6) * 0.9 + 3) else 0.0
    wave = cov(abs(math.hypot(x - 10, y - 10) - 6), 0.8) if x > 13 and abs(y - 10) < 5 else 0.0
    return (144, 147, 153, int(255 * max(body, cone, wave)))


def arrow(x, y):
    a = max(cov(seg(x, y, 2, 4, 6, 8), 0.9), cov(seg(x, y, 6, 8, 10, 4), 0.9))
    return (144, 147, 153, int(255 * a))


if __name__ == '__main__':
    png('normal.png', 18, 18, circle_icon((0, 196, 78), tick))
    png('abnormal.png', 18, 18, circle_icon((255, 0, 0), bang))
    png('normalx.png', 14, 14, small_tick)
    png('sound.png', 20, 20, speaker)
    png('arrowdown.png', 12, 12, arrow)
