#!/usr/bin/env python3
"""Draws the message window's pictures and the application icon as 32x32, 16-colour BMP
files (and the icon also as an .ico for the Windows build and as a .png for desktop menus,
which read no BMP). Plain Python, no packages.

Each picture's bottom-left pixel holds its background colour, which the window does not
draw. Run it from anywhere; it writes next to itself.
"""
import math
import os
import struct
import zlib

SIZE = 32
# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GRAY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(8, 16)
BACKGROUND = FUCHSIA


def canvas():
    return [[BACKGROUND] * SIZE for _ in range(SIZE)]


def glyph(pixels, rows, left, top, colour):
    """Stamps a small bitmap given as strings of '#' and '.'."""
    for dy, row in enumerate(rows):
        for dx, ch in enumerate(row):
            if ch == "#":
                pixels[top + dy][left + dx] = colour


def warning():
    p = canvas()
    # A triangle with its apex at the top centre and its base on row 29.
    top, bottom = 2, 29
    for y in range(top, bottom + 1):
        half = (y - top) * 15.0 / (bottom - top)
        for x in range(SIZE):
            d = abs(x + 0.5 - 16)
            if d <= half + 0.5:
                edge = d > half - 1.2 or y >= bottom - 1
                p[y][x] = BLACK if edge else YELLOW
    glyph(p, ["##", "##", "##", "##", "##", "##", "##", "##", "##", "..", "..", "##", "##"],
          15, 11, BLACK)
    return p


def error():
    p = canvas()
    for y in range(SIZE):
        for x in range(SIZE):
            r = math.hypot(x + 0.5 - 16, y + 0.5 - 15.5)
            if r <= 14:
                p[y][x] = MAROON if r > 12.8 else RED
    for i in range(-6, 7):
        for t in (-1, 0, 1):
            for (x, y) in ((16 + i + t, 16 + i), (16 + i + t, 15 - i)):
                if 0 <= x < SIZE:
                    p[y - 1][x - 1] = WHITE
    return p


def balloon():
    """A white speech balloon with a black outline and a tail to the lower left."""
    p = canvas()
    cx, cy, rx, ry = 16.5, 12.5, 14.0, 10.5
    inside = [[False] * SIZE for _ in range(SIZE)]
    for y in range(SIZE):
        for x in range(SIZE):
            if ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2 <= 1.0:
                inside[y][x] = True
    # The tail: a small wedge from the balloon's lower left towards the corner.
    for y in range(20, 29):
        for x in range(5, 13):
            if x - 5 >= (y - 20) * 0.2 and x <= 12 - (y - 20) * 0.9:
                inside[y][x] = True
    for y in range(SIZE):
        for x in range(SIZE):
            if not inside[y][x]:
                continue
            edge = any(
                not (0 <= x + dx < SIZE and 0 <= y + dy < SIZE and inside[y + dy][x + dx])
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            p[y][x] = BLACK if edge else WHITE
    return p


def information():
    p = balloon()
    glyph(p, ["##", "##", "..", "##", "##", "##", "##", "##", "##", "##", "##"], 15, 6, BLUE)
    glyph(p, ["###", "..", "..", "..", "..", "..", "..", "..", "..", "..", "####"], 13, 9, BLUE)
    glyph(p, ["######"], 13, 16, BLUE)
    return p


def confirmation():
    p = balloon()
    glyph(p, [
        ".####.",
        "##..##",
        "....##",
        "...##.",
        "..##..",
        "..##..",
        "......",
        "..##..",
        "..##..",
    ], 13, 7, BLUE)
    return p


def disk():
    p = canvas()
    for y in range(3, 29):
        for x in range(3, 29):
            p[y][x] = NAVY
    # The cut corner at the top right.
    for i in range(3):
        for j in range(3 - i):
            p[3 + i][28 - j] = BACKGROUND
    # The metal shutter with its window.
    for y in range(3, 12):
        for x in range(9, 23):
            p[y][x] = SILVER
    for y in range(5, 10):
        for x in range(17, 20):
            p[y][x] = NAVY
    # The label with a few lines of writing.
    for y in range(16, 29):
        for x in range(6, 26):
            p[y][x] = WHITE
    for y in (19, 22, 25):
        for x in range(8, 24):
            p[y][x] = GRAY
    return p


def application_icon():
    p = canvas()
    for y in range(2, 30):
        for x in range(2, 30):
            edge = x in (2, 29) or y in (2, 29)
            p[y][x] = NAVY if edge else BLUE
    # A white "V" over a green ground line.
    for y in range(7, 24):
        offset = (y - 7) * 7 // 17
        for w in range(3):
            p[y][7 + offset + w] = WHITE
            p[y][24 - offset - w] = WHITE
    for x in range(5, 27):
        p[26][x] = LIME
    return p


def dib(pixels, with_mask):
    """A 4-bit device-independent bitmap: header, palette, pixel rows bottom-up."""
    height = SIZE * 2 if with_mask else SIZE
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, height, 1, 4, 0, 0, 2835, 2835, 16, 0)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    rows = b""
    for y in reversed(range(SIZE)):
        row = pixels[y]
        rows += bytes((row[x] << 4) | row[x + 1] for x in range(0, SIZE, 2))
    if with_mask:
        background = pixels[SIZE - 1][0]
        for y in reversed(range(SIZE)):
            bits = 0
            for x in range(SIZE):
                bits = (bits << 1) | (1 if pixels[y][x] == background else 0)
            rows += struct.pack(">I", bits)
    return header + palette + rows


def write_bmp(path, pixels):
    body = dib(pixels, False)
    offset = 14 + 40 + 16 * 4
    with open(path, "wb") as out:
        out.write(struct.pack("<2sIHHI", b"BM", 14 + len(body), 0, 0, offset) + body)


def write_ico(path, pixels):
    body = dib(pixels, True)
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(body), 6 + 16)
    with open(path, "wb") as out:
        out.write(header + entry + body)


def write_png(path, pixels):
    """RGBA, with the background colour fully transparent, as the .ico's mask has it."""
    background = pixels[SIZE - 1][0]

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    rows = b""
    for row in pixels:
        rows += b"\0" + b"".join(bytes(PALETTE[p]) + (b"\0" if p == background else b"\xff")
                                  for p in row)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    pictures = {
        "WARNING": warning(),
        "ERROR": error(),
        "INFORMATION": information(),
        "CONFIRMATION": confirmation(),
        "DISK": disk(),
        "VORDA": application_icon(),
    }
    for name, pixels in pictures.items():
        assert pixels[SIZE - 1][0] == BACKGROUND, name
        write_bmp(os.path.join(here, name + ".bmp"), pixels)
    write_ico(os.path.join(here, "VORDA.ico"), pictures["VORDA"])
    write_png(os.path.join(here, "VORDA.png"), pictures["VORDA"])


if __name__ == "__main__":
    main()
