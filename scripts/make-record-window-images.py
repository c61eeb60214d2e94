#!/usr/bin/env python3
"""Draws the record window's images into resources/images/:
- the record-mode buttons' hover sequences, 21 frames each ("<name>0000.png" … "<name>0020.png"):
  a display whose content answers the hover (an area selection that opens out, a screen that
  fills with light, a window that lifts off the desktop);
- the configuration buttons' masks (black shapes on transparency, tinted by the program).
Plain Python (zlib PNG writer, supersampled shapes); the results are kept in the tree, so run
this again only to change an image."""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "images")
SS = 3  # samples per pixel side


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]

    def fill(self, inside, color, box=None):
        """Source-over of colour (r, g, b, a in 0…1) where inside(x, y) holds (pixel units)."""
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.w, int(math.ceil(x1))), min(self.h, int(math.ceil(y1)))
        r, g, b, a = color
        for y in range(y0, y1):
            for x in range(x0, x1):
                hits = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                            hits += 1
                if not hits:
                    continue
                cov = a * hits / (SS * SS)
                p = self.px[y * self.w + x]
                inv = 1 - cov
                p[0] = r * cov + p[0] * inv
                p[1] = g * cov + p[1] * inv
                p[2] = b * cov + p[2] * inv
                p[3] = cov + p[3] * inv

    def save(self, path):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                if a > 0:
                    r, g, b = r / a, g / a, b / a
                raw += bytes(max(0, min(255, int(round(v * 255)))) for v in (r, g, b, a))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside, (x0 - 1, y0 - 1, x1 + 1, y1 + 1)


def ring(inside_outer, inside_inner):
    return lambda x, y: inside_outer(x, y) and not inside_inner(x, y)


def circle(cx, cy, r):
    return (lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r), (cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1)


def polygon(points):
    def inside(x, y):
        c = False
        n = len(points)
        for i in range(n):
            (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
            if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                c = not c
        return c
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return inside, (min(xs) - 1, min(ys) - 1, max(xs) + 1, max(ys) + 1)


DARK = (0.22, 0.24, 0.28, 1.0)
SCREEN = (0.93, 0.95, 0.98, 1.0)
BLUE = (0.30, 0.50, 1.00, 1.0)

W, H = 128, 104


def display(c):
    """A display with its stand; returns the screen's inner rectangle."""
    outer, box = rounded_rect(8, 6, 120, 78, 6)
    c.fill(outer, DARK, box)
    inner, box = rounded_rect(13, 11, 115, 73, 2)
    c.fill(inner, SCREEN, box)
    neck, box = polygon([(56, 78), (72, 78), (76, 92), (52, 92)])
    c.fill(neck, DARK, box)
    foot, box = rounded_rect(40, 90, 88, 96, 3)
    c.fill(foot, DARK, box)
    return 13, 11, 115, 73


def area_frame(t):
    c = Canvas(W, H)
    x0, y0, x1, y1 = display(c)
    grow = 10 * t
    ax0, ay0, ax1, ay1 = 40 - grow, 28 - grow * 0.6, 88 + grow, 56 + grow * 0.6
    c.fill(lambda x, y: True, (0, 0, 0, 0.18 * (0.4 + t)), (x0, y0, x1, y1))
    inner, box = rounded_rect(ax0, ay0, ax1, ay1, 1)
    c.fill(inner, (1, 1, 1, 1), box)
    dash = lambda x, y: int((x + y) / 4) % 2 == 0
    border = ring(rounded_rect(ax0 - 1.5, ay0 - 1.5, ax1 + 1.5, ay1 + 1.5, 1)[0], inner)
    c.fill(lambda x, y: border(x, y) and dash(x, y), BLUE, (ax0 - 3, ay0 - 3, ax1 + 3, ay1 + 3))
    for hx, hy in ((ax0, ay0), (ax1, ay0), (ax0, ay1), (ax1, ay1)):
        handle, box = circle(hx, hy, 2.6)
        c.fill(handle, BLUE, box)
    return c


def fullscreen_frame(t):
    c = Canvas(W, H)
    x0, y0, x1, y1 = display(c)
    c.fill(lambda x, y: True, (BLUE[0], BLUE[1], BLUE[2], 0.15 + 0.45 * t), (x0, y0, x1, y1))
    # Corner brackets that move out to the screen's edges.
    inset = 14 - 10 * t
    for sx, sy in ((1, 1), (-1, 1), (1, -1), (-1, -1)):
        cx = x0 + inset if sx > 0 else x1 - inset
        cy = y0 + inset * 0.7 if sy > 0 else y1 - inset * 0.7
        arm_h, box_h = rounded_rect(min(cx, cx + sx * 12), cy - 1.5, max(cx, cx + sx * 12), cy + 1.5, 1.5)
        arm_v, box_v = rounded_rect(cx - 1.5, min(cy, cy + sy * 9), cx + 1.5, max(cy, cy + sy * 9), 1.5)
        c.fill(arm_h, (1, 1, 1, 1), box_h)
        c.fill(arm_v, (1, 1, 1, 1), box_v)
    dot, box = circle((x0 + x1) / 2, (y0 + y1) / 2, 6)
    c.fill(dot, (0.9, 0.2, 0.2, 1), box)
    return c


def single_window_frame(t):
    c = Canvas(W, H)
    display(c)
    lift = 4 * t
    wx0, wy0, wx1, wy1 = 34 - lift, 22 - lift, 94 - lift, 62 - lift
    shadow, box = rounded_rect(wx0 + 2 + lift, wy0 + 3 + lift, wx1 + 2 + lift, wy1 + 3 + lift, 3)
    c.fill(shadow, (0, 0, 0, 0.12 + 0.2 * t), box)
    body, box = rounded_rect(wx0, wy0, wx1, wy1, 3)
    c.fill(body, (1, 1, 1, 1), box)
    bar, box = rounded_rect(wx0, wy0, wx1, wy0 + 8, 3)
    mix = lambda a, b: tuple(a[i] * (1 - t) + b[i] * t for i in range(4))
    c.fill(bar, mix((0.70, 0.72, 0.76, 1), BLUE), box)
    frame = ring(rounded_rect(wx0 - 1, wy0 - 1, wx1 + 1, wy1 + 1, 3)[0], body)
    c.fill(frame, mix((0.55, 0.57, 0.60, 1), BLUE), (wx0 - 2, wy0 - 2, wx1 + 2, wy1 + 2))
    return c


MASK = (0, 0, 0, 1)
M = 32


def mask_video():
    c = Canvas(M, M)
    body, box = rounded_rect(3, 9, 21, 23, 3)
    c.fill(body, MASK, box)
    lens, box = polygon([(22, 14), (29, 10), (29, 22), (22, 18)])
    c.fill(lens, MASK, box)
    return c


def mask_desktop():
    c = Canvas(M, M)
    screen, box = rounded_rect(3, 5, 29, 22, 2)
    inner, _ = rounded_rect(5.5, 7.5, 26.5, 19.5, 1)
    c.fill(ring(screen, inner), MASK, box)
    stand, box = polygon([(13, 22), (19, 22), (20, 26), (12, 26)])
    c.fill(stand, MASK, box)
    foot, box = rounded_rect(9, 26, 23, 28, 1)
    c.fill(foot, MASK, box)
    return c


def mask_audio():
    c = Canvas(M, M)
    capsule, box = rounded_rect(12, 3, 20, 19, 4)
    c.fill(capsule, MASK, box)
    arc_outer, _ = circle(16, 14, 9)
    arc_inner, _ = circle(16, 14, 7)
    c.fill(lambda x, y: y > 14 and arc_outer(x, y) and not arc_inner(x, y), MASK, (6, 13, 26, 24))
    stem, box = rounded_rect(15, 22, 17, 27, 0.5)
    c.fill(stem, MASK, box)
    foot, box = rounded_rect(10, 27, 22, 29, 1)
    c.fill(foot, MASK, box)
    return c


def mask_camera():
    c = Canvas(M, M)
    outer, box = circle(16, 14, 11)
    inner, _ = circle(16, 14, 8)
    c.fill(ring(outer, inner), MASK, box)
    lens, box = circle(16, 14, 4)
    c.fill(lens, MASK, box)
    foot, box = rounded_rect(10, 26, 22, 29, 1.5)
    c.fill(foot, MASK, box)
    return c


def mask_mouse():
    c = Canvas(M, M)
    arrow, box = polygon([(9, 3), (9, 25), (14, 20), (18, 29), (21, 27.5), (17, 19), (24, 19)])
    c.fill(arrow, MASK, box)
    return c


def mask_timer():
    c = Canvas(M, M)
    outer, box = circle(16, 17, 12)
    inner, _ = circle(16, 17, 9.5)
    c.fill(ring(outer, inner), MASK, box)
    hand, box = polygon([(15, 9), (17, 9), (17, 18), (15, 18)])
    c.fill(hand, MASK, box)
    hand2, box = polygon([(15.3, 16.3), (16.7, 17.7), (21.7, 12.7), (20.3, 11.3)])
    c.fill(hand2, MASK, box)
    top, box = rounded_rect(13, 2, 19, 4.5, 1)
    c.fill(top, MASK, box)
    return c


def main():
    os.makedirs(OUT, exist_ok=True)
    sequences = {
        "RecordWindow_AreaRecording": area_frame,
        "RecordWindow_FullscreenRecording": fullscreen_frame,
        "RecordWindow_SingleWindowRecordingAlt": single_window_frame,
    }
    for name, draw in sequences.items():
        for i in range(21):
            t = i / 20.0
            eased = t * t * (3 - 2 * t)
            draw(eased).save(os.path.join(OUT, "%s%04d.png" % (name, i)))
    masks = {
        "RecordWindow_VideoConfigurationMask": mask_video,
        "RecordWindow_DesktopConfigurationMask": mask_desktop,
        "RecordWindow_AudioConfigurationMask": mask_audio,
        "RecordWindow_iSightConfigurationMask": mask_camera,
        "RecordWindow_MouseConfigurationMask": mask_mouse,
        "RecordWindow_TimerConfigurationMask": mask_timer,
    }
    for name, draw in masks.items():
        draw().save(os.path.join(OUT, name + ".png"))


if __name__ == "__main__":
    main()
