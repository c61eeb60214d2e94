#!/usr/bin/env python3
"""Draws the program's big picture "AppIconBig" (256 x 256) into resources/images/: a rounded blue
tile holding a white screen with a red record dot and a play triangle. The animations library plays
its previews on it. Plain Python (zlib PNG writer, supersampled shapes); the result is kept in the
tree."""
import math
import os

from png_writer import png

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "images")
SIDE = 256
SS = 3


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def tile_colour(x, y):
    # Light blue at the top to deep blue at the bottom.
    t = y / SIDE
    return (0.30 - 0.18 * t, 0.55 - 0.25 * t, 0.95 - 0.30 * t, 1.0)


def triangle(ax, ay, bx, by, cx, cy):
    def side(px, py, qx, qy, x, y):
        return (qx - px) * (y - py) - (qy - py) * (x - px)

    def inside(x, y):
        d1, d2, d3 = side(ax, ay, bx, by, x, y), side(bx, by, cx, cy, x, y), side(cx, cy, ax, ay, x, y)
        return (d1 >= 0 and d2 >= 0 and d3 >= 0) or (d1 <= 0 and d2 <= 0 and d3 <= 0)
    return inside


def icon():
    tile = rounded(8, 8, 248, 248, 48)
    screen = rounded(44, 60, 212, 176, 14)
    stand = lambda x, y: 110 <= x <= 146 and 176 <= y <= 200
    foot = rounded(84, 196, 172, 208, 6)
    dot = lambda x, y: (x - 188) ** 2 + (y - 84) ** 2 <= 13 ** 2
    play = triangle(110, 90, 110, 146, 156, 118)
    layers = [(tile, None), (screen, (1, 1, 1, 1)), (stand, (0.92, 0.94, 0.98, 1)), (foot, (0.92, 0.94, 0.98, 1)),
              (play, (0.20, 0.42, 0.85, 1)), (dot, (0.90, 0.15, 0.15, 1))]
    px = []
    for y in range(SIDE):
        for x in range(SIDE):
            r = g = b = a = 0.0
            for inside, colour in layers:
                hits = sum(1 for sy in range(SS) for sx in range(SS)
                           if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS))
                if not hits:
                    continue
                cr, cg, cb, ca = colour or tile_colour(x, y)
                cov = ca * hits / (SS * SS)
                na = cov + a * (1 - cov)
                r = (cr * cov + r * a * (1 - cov)) / na
                g = (cg * cov + g * a * (1 - cov)) / na
                b = (cb * cov + b * a * (1 - cov)) / na
                a = na
            px.append((round(r * 255), round(g * 255), round(b * 255), round(a * 255)))
    return px


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    png(os.path.join(OUT, "AppIconBig.png"), SIDE, SIDE, icon())
