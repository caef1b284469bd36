#!/usr/bin/env python3
"""Draws MAINICON, the program's 32x32 16-colour icon, as mainicon.xpm.

A display bezel with one red seven-segment digit "8" and its decimal point.
Run it from this folder after a change of the picture; the XPM it writes is
the resource the build uses."""

W = H = 32
px = [["." for _ in range(W)] for _ in range(H)]

def rect(x0, y0, x1, y1, c):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            px[y][x] = c

# Bezel: grey frame with a light top-left edge and a dark bottom-right edge.
rect(1, 1, 30, 30, "g")
rect(1, 1, 30, 1, "w"); rect(1, 1, 1, 30, "w")
rect(1, 30, 30, 30, "k"); rect(30, 1, 30, 30, "k")
# Display glass.
rect(4, 3, 27, 28, "b")

# Seven segments of an "8", bright red, with a darker outline for depth.
def hseg(x0, x1, y):
    rect(x0, y, x1, y + 2, "R")
    rect(x0 + 1, y + 1, x1 - 1, y + 1, "r")

def vseg(x, y0, y1):
    rect(x, y0, x + 2, y1, "R")
    rect(x + 1, y0 + 1, x + 1, y1 - 1, "r")

hseg(10, 19, 5)    # a
vseg(19, 8, 14)    # b
vseg(19, 17, 23)   # c
hseg(10, 19, 24)   # d
vseg(7, 17, 23)    # e
vseg(7, 8, 14)     # f
hseg(10, 19, 14)   # g, shares its rows with the joints of b/c and e/f
rect(23, 24, 25, 26, "R")  # decimal point

xpm = ['/* XPM */', 'static const char *mainicon[] = {',
       '"32 32 7 1",',
       '". c None",', '"g c #C0C0C0",', '"w c #FFFFFF",', '"k c #404040",',
       '"b c #101010",', '"R c #FF0000",', '"r c #FF8080",']
xpm += ['"%s",' % "".join(row) for row in px]
xpm[-1] = xpm[-1].rstrip(",")
xpm.append("};")
with open("mainicon.xpm", "w") as f:
    f.write("\n".join(xpm) + "\n")
