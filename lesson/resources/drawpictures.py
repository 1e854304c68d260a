#!/usr/bin/env python3
"""Draws the player control bars' pictures into icon/playres/: the ordinary
look (white glyphs, orange under the pointer) and the primary-class look
("Pri": on the white bar, grey glyphs and orange play buttons).

The button's "play" pictures show while the lesson plays, so they carry the
pause glyph (what a click does); the "pause" pictures carry the play glyph.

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
# The primary-class bar is white: grey glyphs, the accent orange.
PRI_GREY = (144, 147, 153, 255)
PRI_ORANGE = (255, 149, 0, 255)
PRI_DEEP = (226, 110, 0, 255)


def png(path, w, h, px):
    raw = b''.join(b'\x00' + bytes(c for p in row for c in p) for row in px)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(raw, 9)))
        f.write(chunk(b'IEND', b''))


def draw(*layers):
    """Each layer (inside, colour) is painted over the ones before it."""
    px = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            r = g = b = a = 0.0
            for inside, colour in layers:
                hits = sum(1 for sy in range(SS) for sx in range(SS)
                           if inside((x + (sx + 0.5) / SS) / SIZE, (y + (sy + 0.5) / SS) / SIZE))
                cover = colour[3] / 255 * hits / (SS * SS)
                out = cover + a * (1 - cover)
                if out > 0:
                    r = (colour[0] * cover + r * a * (1 - cover)) / out
                    g = (colour[1] * cover + g * a * (1 - cover)) / out
                    b = (colour[2] * cover + b * a * (1 - cover)) / out
                a = out
            if a == 0:
                r, g, b = layers[0][1][:3]
            row.append((round(r), round(g), round(b), round(a * 255)))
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


def disc(x, y):
    return (x - 0.5) ** 2 + (y - 0.5) ** 2 <= 0.49 ** 2


def smaller(shape, k=0.7):
    """The shape shrunk about the centre, to sit inside a disc."""
    return lambda x, y: shape(0.5 + (x - 0.5) / k, 0.5 + (y - 0.5) / k)


def refresh(x, y):
    # A ring open at its upper right, with an arrow head on its right end.
    r = ((x - 0.5) ** 2 + (y - 0.5) ** 2) ** 0.5
    ring = 0.22 <= r <= 0.3 and not (x > 0.5 and y < 0.5)
    head = 0.3 <= y <= 0.52 and abs(x - 0.76) <= (y - 0.3) * 0.6
    return ring or head


SOUND = lambda x, y: speaker(x, y) or waves(x, y)
MUTED = lambda x, y: speaker(x, y) or cross(x, y)

PICTURES = {
    # Shown while playing: the pause glyph; shown while paused: the play glyph.
    'play': [(bars, WHITE)], 'play-haver': [(bars, ORANGE)],
    'pause': [(triangle, WHITE)], 'pause-haver': [(triangle, ORANGE)],
    'audio': [(SOUND, WHITE)], 'audio_hover': [(SOUND, ORANGE)],
    'silence': [(MUTED, WHITE)], 'silence-haver': [(MUTED, ORANGE)],
    'fullScreen': [(corners(True), WHITE)], 'fullScreen-haver': [(corners(True), ORANGE)],
    'closefullScreen': [(corners(False), WHITE)], 'closefullScreen-haver': [(corners(False), ORANGE)],
    # The live bar's button that reloads the stream, the same in both looks.
    'refreshStream': [(refresh, WHITE)], 'refreshStream-haver': [(refresh, ORANGE)],
    # The primary-class look.
    'playPri': [(disc, PRI_ORANGE), (smaller(bars), WHITE)],
    'play-haverPri': [(disc, PRI_DEEP), (smaller(bars), WHITE)],
    'pausePri': [(disc, PRI_ORANGE), (smaller(triangle), WHITE)],
    'pause-haverPri': [(disc, PRI_DEEP), (smaller(triangle), WHITE)],
    'audioPri': [(SOUND, PRI_GREY)], 'audio_hoverPri': [(SOUND, PRI_ORANGE)],
    'silencePri': [(MUTED, PRI_GREY)], 'silence-haverPri': [(MUTED, PRI_ORANGE)],
    'fullScreenPri': [(corners(True), PRI_GREY)], 'fullScreen-haverPri': [(corners(True), PRI_ORANGE)],
    'closefullScreenPri': [(corners(False), PRI_GREY)],
    'closefullScreen-haverPri': [(corners(False), PRI_ORANGE)],
}

if __name__ == '__main__':
    os.makedirs(OUT, exist_ok=True)
    for name, layers in PICTURES.items():
        png(os.path.join(OUT, name + '.png'), SIZE, SIZE, draw(*layers))
