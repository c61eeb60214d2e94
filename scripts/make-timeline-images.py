#!/usr/bin/env python3
"""Draws the timeline's track-header images into resources/images/: the eye ("eye_on",
"eye_off"), the lock ("lock_on", "lock_off"), the drag handle ("trackHandle"), 18 x 18, and the
border mark's shadow ("PartialLeftShadow100", 5 x 100, dark at the left fading to the right).
Plain Python (zlib PNG writer, supersampled shapes); the results are kept in the tree."""
import math
import os

from png_writer import png

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "images")
SS = 4


def draw(w, h, layers):
    """layers: (inside(x, y), (r, g, b, a)) painted in order, source-over."""
    px = []
    for y in range(h):
        for x in range(w):
            r = g = b = a = 0.0
            for inside, (cr, cg, cb, ca) in layers:
                hits = sum(1 for sy in range(SS) for sx in range(SS)
                           if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS))
                cov = ca * hits / (SS * SS)
                if not cov:
                    continue
                na = cov + a * (1 - cov)
                r = (cr * cov + r * a * (1 - cov)) / na
                g = (cg * cov + g * a * (1 - cov)) / na
                b = (cb * cov + b * a * (1 - cov)) / na
                a = na
            px.append((round(r * 255), round(g * 255), round(b * 255), round(a * 255)))
    return px


GREY = (0.25, 0.25, 0.25, 1)
FAINT = (0.25, 0.25, 0.25, 0.35)


def eye(on):
    c = GREY if on else FAINT

    def lens(x, y):  # the almond outline: two arcs meeting at the corners
        dx, dy = (x - 9) / 8, (y - 9) / 5
        return dx * dx + dy * dy <= 1 and not (dx * dx + (dy * 5 / 3.6) ** 2 <= 1 - 0.18)

    def pupil(x, y):
        return (x - 9) ** 2 + (y - 9) ** 2 <= 2.8 ** 2

    layers = [(lens, c), (pupil, c)]
    if not on:
        layers.append((lambda x, y: abs((x - 9) - (y - 9)) <= 0.9 and 2 <= x <= 16, GREY))
    return draw(18, 18, layers)


def lock(on):
    c = GREY if on else FAINT
    body = lambda x, y: 3.5 <= x <= 14.5 and 8.5 <= y <= 16

    def shackle(x, y):
        cx, cy = (9, 8.5) if on else (12, 8.5)
        d = math.hypot(x - cx, y - min(y, cy - 2.5) if y < cy - 2.5 else 0)
        if y <= cy - 2.5:
            d = math.hypot(x - cx, y - (cy - 2.5))
            return 2.3 <= d <= 3.8
        return 2.3 <= abs(x - cx) <= 3.8 and y <= cy
    return draw(18, 18, [(body, c), (shackle, c)])


def handle():
    return draw(18, 18, [(lambda x, y: 3 <= x <= 15 and any(abs(y - r) <= 0.75 for r in (6, 9, 12)), GREY)])


def shadow():
    px = []
    for y in range(100):
        for x in range(5):
            px.append((0, 0, 0, round(255 * (1 - (x + 0.5) / 5) ** 1.5)))
    return px


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    png(os.path.join(OUT, "eye_on.png"), 18, 18, eye(True))
    png(os.path.join(OUT, "eye_off.png"), 18, 18, eye(False))
    png(os.path.join(OUT, "lock_on.png"), 18, 18, lock(True))
    png(os.path.join(OUT, "lock_off.png"), 18, 18, lock(False))
    png(os.path.join(OUT, "trackHandle.png"), 18, 18, handle())
    png(os.path.join(OUT, "PartialLeftShadow100.png"), 5, 100, shadow())
