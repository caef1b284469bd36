#!/usr/bin/env python3
"""Draws MAINICON, the program's icon: a display bezel with one red
seven-segment digit "8" and its decimal point.

Writes, from one drawing laid out on a 32x32 grid:
- mainicon.xpm: the 32x32 picture, the Qt port's MAINICON and the source of
  the Linux icons (packaging/icons/make-icons.sh);
- mainicon.ico: the Windows MAINICON with the same drawing at 16, 24, 32 and
  48 pixels (32-bit with alpha and the AND mask) and at 256 (stored as PNG),
  the sizes the task bar, Alt+Tab and Explorer ask for at 100 % to 150 %.

Each size draws the grid's rectangles scaled to it (edges rounded outwards),
so a line one grid pixel wide stays at least one pixel wide; below 32 pixels
the segments' inner highlight is left out, as it would fill them. Only the
standard library is used and nothing depends on the time, so a run makes
the same bytes. Run it from this folder after a change of the picture."""

import struct
import zlib

GRID = 32
SIZES = (16, 24, 32, 48, 256)
COLOURS = {  # None: transparent
    "g": (0xC0, 0xC0, 0xC0), "w": (0xFF, 0xFF, 0xFF), "k": (0x40, 0x40, 0x40),
    "b": (0x10, 0x10, 0x10), "R": (0xFF, 0x00, 0x00), "r": (0xFF, 0x80, 0x80),
}
XPM_ORDER = "gwkbRr"


def draw(size):
    px = [["." for _ in range(size)] for _ in range(size)]

    def rect(x0, y0, x1, y1, c):
        # Grid pixels x0..x1 cover [x0, x1 + 1) of 32; scaled and rounded out.
        sx0, sy0 = x0 * size // GRID, y0 * size // GRID
        sx1, sy1 = -(-(x1 + 1) * size // GRID) - 1, -(-(y1 + 1) * size // GRID) - 1
        for y in range(sy0, sy1 + 1):
            for x in range(sx0, sx1 + 1):
                px[y][x] = c

    highlight = size >= GRID
    # Bezel: grey frame with a light top-left edge and a dark bottom-right edge.
    rect(1, 1, 30, 30, "g")
    rect(1, 1, 30, 1, "w"); rect(1, 1, 1, 30, "w")
    rect(1, 30, 30, 30, "k"); rect(30, 1, 30, 30, "k")
    # Display glass.
    rect(4, 3, 27, 28, "b")

    # Seven segments of an "8", bright red, with a lighter line for depth.
    def hseg(x0, x1, y):
        rect(x0, y, x1, y + 2, "R")
        if highlight:
            rect(x0 + 1, y + 1, x1 - 1, y + 1, "r")

    def vseg(x, y0, y1):
        rect(x, y0, x + 2, y1, "R")
        if highlight:
            rect(x + 1, y0 + 1, x + 1, y1 - 1, "r")

    hseg(10, 19, 5)    # a
    vseg(19, 8, 14)    # b
    vseg(19, 17, 23)   # c
    hseg(10, 19, 24)   # d
    vseg(7, 17, 23)    # e
    vseg(7, 8, 14)     # f
    hseg(10, 19, 14)   # g, shares its rows with the joints of b/c and e/f
    rect(23, 24, 25, 26, "R")  # decimal point
    return px


def xpm(px):
    lines = ['/* XPM */', 'static const char *mainicon[] = {',
             '"32 32 7 1",', '". c None",']
    lines += ['"%s c #%02X%02X%02X",' % ((c,) + COLOURS[c]) for c in XPM_ORDER]
    lines += ['"%s",' % "".join(row) for row in px]
    lines[-1] = lines[-1].rstrip(",")
    lines.append("};")
    return "\n".join(lines) + "\n"


def rgba(c):
    return COLOURS[c] + (0xFF,) if c in COLOURS else (0, 0, 0, 0)


def bmp_entry(px):
    """A 32-bit icon image: BITMAPINFOHEADER (height doubled for the mask),
    the BGRA rows bottom up, then the AND mask (1 = transparent), rows padded
    to 32 bits."""
    size = len(px)
    mask_stride = (size + 31) // 32 * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         size * size * 4 + mask_stride * size, 0, 0, 0, 0)
    colour = bytearray()
    mask = bytearray()
    for row in reversed(px):
        for c in row:
            r, g, b, a = rgba(c)
            colour += bytes((b, g, r, a))
        bits = bytearray(mask_stride)
        for x, c in enumerate(row):
            if c not in COLOURS:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(colour) + bytes(mask)


def png_entry(px):
    size = len(px)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = bytearray()
    for row in px:
        raw.append(0)  # filter: none
        for c in row:
            raw += bytes(rgba(c))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def ico(images):
    """ICONDIR, one ICONDIRENTRY per image (a width or height of 256 is
    written as 0), then the images."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b""
    for size, image in images:
        side = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
        data += image
    return out + data


def main():
    with open("mainicon.xpm", "w") as f:
        f.write(xpm(draw(GRID)))
    images = [(size, png_entry(draw(size)) if size >= 256 else bmp_entry(draw(size))) for size in SIZES]
    with open("mainicon.ico", "wb") as f:
        f.write(ico(images))


if __name__ == "__main__":
    main()
