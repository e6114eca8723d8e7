#!/usr/bin/env python3
"""Draws the updater's icon: one 48 x 48 image, 24 bits per pixel, with a
transparency mask. A blue disc holds a white arrow pointing down onto a bar.

Writes updater.ico beside this script (or to the path given). The icon is
committed; run this again only to change the drawing."""

import math
import os
import struct
import sys

SIZE = 48
CENTRE = (SIZE - 1) / 2.0
RADIUS = 22.5


def inside_arrow(x, y):
    shaft = 20 <= x <= 27 and 8 <= y <= 24
    # The head: a triangle whose width shrinks from 26 pixels at y = 23 to
    # a point at y = 35.
    half = (35 - y) * 13.0 / 12.0
    head = 23 <= y <= 35 and abs(x - CENTRE) <= half
    bar = 12 <= x <= 35 and 37 <= y <= 39
    return shaft or head or bar


def pixel(x, y):
    """The colour (r, g, b) of a pixel, or None where the icon is clear.
    y grows downwards."""
    distance = math.hypot(x - CENTRE, y - CENTRE)
    if distance > RADIUS:
        return None
    if distance > RADIUS - 1.5:
        return (12, 48, 104)  # dark rim
    if inside_arrow(x, y):
        return (255, 255, 255)
    # Light from the top left: a gradient along the diagonal.
    t = (x + y) / (2.0 * (SIZE - 1))
    top, bottom = (64, 156, 236), (18, 78, 160)
    return tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))


def icon_bytes():
    colour_rows = []
    mask_rows = []
    for y in reversed(range(SIZE)):  # bitmaps are stored bottom-up
        colours = bytearray()
        mask_bits = 0
        for x in range(SIZE):
            value = pixel(x, y)
            if value is None:
                colours += b"\0\0\0"
                mask_bits |= 1 << (SIZE - 1 - x)
            else:
                r, g, b = value
                colours += bytes((b, g, r))
        colour_rows.append(bytes(colours))
        # One bit per pixel, rows padded to 32 bits.
        mask_rows.append(mask_bits.to_bytes(SIZE // 8, "big") + b"\0" * (-(SIZE // 8) % 4))
    colour_data = b"".join(colour_rows)
    mask_data = b"".join(mask_rows)
    # The height counts the colour and the mask bitmaps together.
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 24, 0,
                         len(colour_data) + len(mask_data), 0, 0, 0, 0)
    image = header + colour_data + mask_data
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 24, len(image), 6 + 16)
    return directory + entry + image


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "updater.ico")
    with open(target, "wb") as file:
        file.write(icon_bytes())


if __name__ == "__main__":
    main()
