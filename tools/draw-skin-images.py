#!/usr/bin/env python3
"""Draws the small skin pictures of the toolbar, search box and user list controls.

The pictures are plain shapes (strokes, discs, rounded frames) drawn here with 4 x 4 samples a
pixel and written as 8-bit RGBA PNG files with the standard library only, so that they can be
drawn again after a change of colour or size:

    python3 tools/draw-skin-images.py [skin image folder]   (default: zivra/skin/Image)

ic_toolmenu_arrowright.png     10 x 10  the arrow after each folder of the breadcrumb
ic_toolmenu_menutree.png       10 x 10  the breadcrumb's button of the hidden folders
ic_input.png                   40 x 70  the search box's frame: normal (rows 0-29), active (40-69)
ic_popup_share_persondelete.png 18 x 18 the delete button of a user chip
ic_checkbox.png                14 x 14  a check box of the settings window, unticked
ic_checkbox_selected.png       14 x 14  the same, ticked
userPhoto.png                  64 x 64  the head portrait shown when the user has none
ic_popup_setting_portrait.png  64 x 64  the round frame over the settings window's portrait
"""
import math
import os
import struct
import sys
import zlib

SAMPLES = 4


def png(width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # no filter
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


def colour(argb):
    return ((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, (argb >> 24) & 0xFF)


def over(top, bottom):
    """Straight-alpha 'top over bottom'."""
    ta, ba = top[3] / 255.0, bottom[3] / 255.0
    a = ta + ba * (1 - ta)
    if a <= 0:
        return (0, 0, 0, 0)
    mix = [(top[i] * ta + bottom[i] * ba * (1 - ta)) / a for i in range(3)]
    return tuple(int(round(v)) for v in mix) + (int(round(a * 255)),)


def coverage(x, y, inside):
    """The share of the pixel (x, y) for which inside(px, py) holds."""
    hits = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            if inside(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES):
                hits += 1
    return hits / float(SAMPLES * SAMPLES)


def canvas(width, height):
    return [[(0, 0, 0, 0) for _ in range(width)] for _ in range(height)]


def paint(pixels, inside, argb, box=None):
    height, width = len(pixels), len(pixels[0])
    r, g, b, a = colour(argb)
    x0, y0, x1, y1 = box if box else (0, 0, width, height)
    for y in range(y0, y1):
        for x in range(x0, x1):
            c = coverage(x, y, inside)
            if c > 0:
                pixels[y][x] = over((r, g, b, int(round(a * c))), pixels[y][x])


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / float(dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def stroke(points, width):
    """Inside test of a polyline stroked width wide with round joins."""
    half = width / 2.0
    pairs = list(zip(points, points[1:]))

    def inside(px, py):
        return any(segment_distance(px, py, a[0], a[1], b[0], b[1]) <= half for a, b in pairs)

    return inside


def rounded_rect(left, top, right, bottom, radius):
    def inside(px, py):
        if px < left or px > right or py < top or py > bottom:
            return False
        cx = min(max(px, left + radius), right - radius)
        cy = min(max(py, top + radius), bottom - radius)
        return math.hypot(px - cx, py - cy) <= radius

    return inside


def frame(pixels, top, border, fill):
    """A 40 x 30 box with rounded corners (radius 4) and a 1-px border, at row top."""
    outer = rounded_rect(0, top, 40, top + 30, 4)
    inner = rounded_rect(1, top + 1, 39, top + 29, 3)
    paint(pixels, outer, border, (0, top, 40, top + 30))
    paint(pixels, inner, fill, (0, top, 40, top + 30))


def arrow_right():
    pixels = canvas(10, 10)
    paint(pixels, stroke([(3.5, 1.5), (7.0, 5.0), (3.5, 8.5)], 1.6), 0xFFA9B4C6)
    return pixels


def menu_tree():
    # Two arrows pointing back: the folders before the ones shown.
    pixels = canvas(10, 10)
    paint(pixels, stroke([(5.0, 1.5), (1.5, 5.0), (5.0, 8.5)], 1.6), 0xFFA9B4C6)
    paint(pixels, stroke([(8.5, 1.5), (5.0, 5.0), (8.5, 8.5)], 1.6), 0xFFA9B4C6)
    return pixels


def input_frames():
    pixels = canvas(40, 70)
    frame(pixels, 0, 0xFFD3D7DE, 0xFFFFFFFF)
    frame(pixels, 40, 0xFF4E83FD, 0xFFFFFFFF)
    return pixels


def person_delete():
    pixels = canvas(18, 18)
    paint(pixels, lambda x, y: math.hypot(x - 9, y - 9) <= 7.0, 0xFFB9BFC9)
    paint(pixels, stroke([(6.0, 6.0), (12.0, 12.0)], 1.6), 0xFFFFFFFF)
    paint(pixels, stroke([(12.0, 6.0), (6.0, 12.0)], 1.6), 0xFFFFFFFF)
    return pixels


def check_box(ticked):
    pixels = canvas(14, 14)
    paint(pixels, rounded_rect(0, 0, 14, 14, 2), 0xFF1E6FD9 if ticked else 0xFFB9BFC9)
    paint(pixels, rounded_rect(1, 1, 13, 13, 1.5), 0xFF1E6FD9 if ticked else 0xFFFFFFFF)
    if ticked:
        paint(pixels, stroke([(3.5, 7.0), (6.0, 9.8), (10.5, 4.2)], 1.8), 0xFFFFFFFF)
    return pixels


def user_photo():
    # A grey head and shoulders on a light disc.
    pixels = canvas(64, 64)
    paint(pixels, lambda x, y: math.hypot(x - 32, y - 32) <= 32, 0xFFE4E8EE)
    paint(pixels, lambda x, y: math.hypot(x - 32, y - 25) <= 11, 0xFFA9B4C6)
    paint(pixels, lambda x, y: math.hypot(x - 32, y - 58) <= 20 and math.hypot(x - 32, y - 32) <= 31, 0xFFA9B4C6)
    return pixels


def portrait_frame():
    # White outside the circle, so that a square picture below shows round; a thin grey ring.
    pixels = canvas(64, 64)
    paint(pixels, lambda x, y: math.hypot(x - 32, y - 32) > 32, 0xFFFFFFFF)
    paint(pixels, lambda x, y: 31 <= math.hypot(x - 32, y - 32) <= 32, 0xFFD3D7DE)
    return pixels


IMAGES = {
    "ic_toolmenu_arrowright.png": arrow_right,
    "ic_toolmenu_menutree.png": menu_tree,
    "ic_input.png": input_frames,
    "ic_popup_share_persondelete.png": person_delete,
    "ic_checkbox.png": lambda: check_box(False),
    "ic_checkbox_selected.png": lambda: check_box(True),
    "userPhoto.png": user_photo,
    "ic_popup_setting_portrait.png": portrait_frame,
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "zivra", "skin", "Image")
    for name, draw in IMAGES.items():
        pixels = draw()
        with open(os.path.join(folder, name), "wb") as out:
            out.write(png(len(pixels[0]), len(pixels), pixels))


if __name__ == "__main__":
    main()
