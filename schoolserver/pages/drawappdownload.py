#!/usr/bin/env python3
"""Redraws the demo school's APP download picture (demo-app-download.svg and .png
beside this file): a QR-style square of modules with its three finder marks and,
below it, the Chinese words the pop-up shows. The modules come from a fixed
seed, so a redraw gives the same picture. Needs rsvg-convert (librsvg2-bin) and
a CJK font (fonts-noto-cjk) for the PNG."""
import os
import random
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
SVG = os.path.join(HERE, 'demo-app-download.svg')
PNG = os.path.join(HERE, 'demo-app-download.png')

# The pop-up shows the picture at 150 x 180; drawn at twice that.
WIDTH, HEIGHT = 300, 360
MODULES = 25
CELL = 10
LEFT, TOP = (WIDTH - MODULES * CELL) // 2, 18
INK = '#1d2b3a'
ACCENT = '#2f7cf6'


def finder(col, row):
    """A finder mark at a module corner: 7 x 7 ring, 3 x 3 centre."""
    x, y = LEFT + col * CELL, TOP + row * CELL
    return (f'<rect x="{x}" y="{y}" width="{7 * CELL}" height="{7 * CELL}" fill="{INK}"/>'
            f'<rect x="{x + CELL}" y="{y + CELL}" width="{5 * CELL}" height="{5 * CELL}" fill="#ffffff"/>'
            f'<rect x="{x + 2 * CELL}" y="{y + 2 * CELL}" width="{3 * CELL}" height="{3 * CELL}" fill="{INK}"/>')


def in_finder(col, row):
    corners = [(0, 0), (MODULES - 8, 0), (0, MODULES - 8)]
    return any(c <= col < c + 8 and r <= row < r + 8 for c, r in corners)


def main():
    rng = random.Random(3101)
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{HEIGHT}" '
             f'viewBox="0 0 {WIDTH} {HEIGHT}">',
             f'<rect width="{WIDTH}" height="{HEIGHT}" rx="16" fill="#ffffff"/>']
    for row in range(MODULES):
        for col in range(MODULES):
            if in_finder(col, row):
                continue
            # The timing lines of a real code, then the seeded modules.
            on_timing = row == 6 or col == 6
            if (on_timing and (row + col) % 2 == 0) or (not on_timing and rng.random() < 0.48):
                parts.append(f'<rect x="{LEFT + col * CELL}" y="{TOP + row * CELL}" '
                             f'width="{CELL}" height="{CELL}" fill="{INK}"/>')
    parts += [finder(0, 0), finder(MODULES - 7, 0), finder(0, MODULES - 7)]
    # The mark in the middle, as app codes carry one.
    mid = LEFT + MODULES * CELL // 2
    parts.append(f'<rect x="{mid - 22}" y="{TOP + MODULES * CELL // 2 - 22}" width="44" height="44" rx="8" '
                 f'fill="#ffffff"/>')
    parts.append(f'<rect x="{mid - 17}" y="{TOP + MODULES * CELL // 2 - 17}" width="34" height="34" rx="7" '
                 f'fill="{ACCENT}"/>')
    parts.append(f'<text x="{mid}" y="{TOP + MODULES * CELL // 2 + 8}" text-anchor="middle" '
                 f'font-family="Noto Sans CJK SC" font-weight="bold" font-size="22" fill="#ffffff">学</text>')
    base = TOP + MODULES * CELL
    parts.append(f'<text x="{WIDTH // 2}" y="{base + 40}" text-anchor="middle" font-family="Noto Sans CJK SC" '
                 f'font-weight="bold" font-size="26" fill="{INK}">扫码下载手机APP</text>')
    parts.append(f'<text x="{WIDTH // 2}" y="{base + 72}" text-anchor="middle" font-family="Noto Sans CJK SC" '
                 f'font-size="18" fill="#5b6b7c">随时随地上课、看回放</text>')
    parts.append('</svg>')
    with open(SVG, 'w', encoding='utf-8') as f:
        f.write('\n'.join(parts) + '\n')
    subprocess.run(['rsvg-convert', '-w', str(WIDTH), '-h', str(HEIGHT), SVG, '-o', PNG], check=True)


if __name__ == '__main__':
    main()
