#!/usr/bin/env python3
"""Redraws the live frame's pictures in icon/playres/ (plain Python, no imaging library):
the raise-hand button and its raised state, the latest-question button, and the
video area's pictures before the live starts and after it has ended."""
import math

from drawpictures import png, seg, cov


def disc(cx, cy, r, col, glyph):
    def f(x, y):
        a = cov(math.hypot(x - cx, y - cy), r)
        m = glyph(x, y)
        cr, cg, cb = col
        return (int(cr * (1 - m) + 255 * m), int(cg * (1 - m) + 255 * m), int(cb * (1 - m) + 255 * m), int(255 * a))
    return f


def raised_hand(x, y):
    # Palm and four fingers, all strokes of the same width.
    strokes = [(12, 24, 12, 14), (15.5, 22, 15.5, 10), (19, 22, 19, 9), (22.5, 22, 22.5, 11),
               (26, 23, 26, 15), (12, 24, 16, 29), (16, 29, 24, 29), (24, 29, 26, 23)]
    return max(cov(seg(x, y, *s), 1.4) for s in strokes)


def tick(x, y):
    return max(cov(seg(x, y, 10, 19, 16, 25), 1.8), cov(seg(x, y, 16, 25, 27, 12), 1.8))


def question(x, y):
    ring = cov(abs(math.hypot(x - 22.5, y - 17) - 6), 1.5) if (y < 18 or x > 24) else 0.0
    stem = cov(seg(x, y, 26, 21, 22.5, 25), 1.5)
    dot = cov(math.hypot(x - 22.5, y - 31), 1.9)
    return max(ring, stem, dot)


def backdrop(top, bottom, glyph):
    """A 640x360 backdrop: a vertical gradient with a centred white glyph."""
    def f(x, y):
        t = y / 360
        base = [int(top[i] * (1 - t) + bottom[i] * t) for i in range(3)]
        m = glyph(x, y)
        return (int(base[0] * (1 - m) + 255 * m), int(base[1] * (1 - m) + 255 * m),
                int(base[2] * (1 - m) + 255 * m), 255)
    return f


def clock(x, y):
    # Waiting: a clock face.
    ring = cov(abs(math.hypot(x - 320, y - 170) - 40), 3)
    hands = max(cov(seg(x, y, 320, 170, 320, 142), 3), cov(seg(x, y, 320, 170, 340, 180), 3))
    return 0.85 * max(ring, hands)


def teacher(x, y):
    # Waiting for the standing teacher: a figure before a board.
    board = cov(abs(max(abs(x - 320) - 120, abs(y - 150) - 70)), 2.5)
    head = cov(math.hypot(x - 400, y - 205), 16)
    body = cov(seg(x, y, 400, 225, 400, 280), 10)
    arm = cov(seg(x, y, 400, 240, 360, 200), 5)
    return 0.85 * max(board, head, body, arm)


def ended(x, y):
    # Ended: a stop square in a ring.
    ring = cov(abs(math.hypot(x - 320, y - 170) - 44), 3)
    square = 1.0 if abs(x - 320) <= 18 and abs(y - 170) <= 18 else 0.0
    return 0.85 * max(ring, square)


if __name__ == '__main__':
    orange = (254, 177, 15)
    green = (8, 188, 149)
    png('raiseButton.png', 37, 37, disc(18.5, 18.5, 18, orange, raised_hand))
    png('handAlready.png', 37, 37, disc(18.5, 18.5, 18, green, tick))
    png('getquestion.png', 45, 45, disc(22.5, 22.5, 22, green, question))
    png('background.png', 640, 360, backdrop((10, 15, 43), (24, 32, 82), clock))
    png('liveStand.png', 640, 360, backdrop((10, 15, 43), (24, 32, 82), teacher))
    png('liveEnd.png', 640, 360, backdrop((5, 9, 34), (16, 20, 56), ended))
    png('liveEndSd.png', 640, 360, backdrop((5, 9, 34), (30, 24, 60), ended))
