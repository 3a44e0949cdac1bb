#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the application icon as a Windows .ico: a controller chip, a dark
body with pins on two sides and a green status lamp, at 16, 32 and 48 pixels.
usage: make_icon.py OUTPUT.ico"""
import struct
import sys

PIN = (0x9A, 0xA4, 0xAD)
BODY = (0x2B, 0x3A, 0x4A)
LAMP = (0x3C, 0xC8, 0x5A)


def colour_at(x, y):
    """The colour at (x, y) on a 16-unit square, or None where transparent."""
    if (x - 10.75) ** 2 + (y - 4.25) ** 2 <= 1.25 ** 2:
        return LAMP
    if 2.5 <= x < 13.5 and 1.5 <= y < 14.5:
        return BODY
    if 0.5 <= x < 15.5 and any(3 + pin * 3 <= y < 4 + pin * 3 for pin in range(4)):
        return PIN
    return None


def image(size):
    """One icon image: a 32-bit bottom-up DIB and its AND mask."""
    unit = size / 16.0
    pixels = bytearray()
    for row in range(size - 1, -1, -1):
        for column in range(size):
            colour = colour_at((column + 0.5) / unit, (row + 0.5) / unit)
            pixels += bytes((colour[2], colour[1], colour[0], 255)) if colour else bytes(4)
    mask_row = ((size + 31) // 32) * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels), 0, 0, 0, 0)
    return header + bytes(pixels) + bytes(mask_row * size)


def main():
    sizes = (16, 32, 48)
    images = [image(size) for size in sizes]
    offset = 6 + 16 * len(sizes)
    data = struct.pack("<HHH", 0, 1, len(sizes))
    for size, body in zip(sizes, images):
        data += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(body), offset)
        offset += len(body)
    with open(sys.argv[1], "wb") as out:
        out.write(data + b"".join(images))


main()
