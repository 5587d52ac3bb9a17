#!/usr/bin/env python3
"""Draws the product's artwork into Resources/: the product logo (R1.svg), the maker's logo
(VXL_Logo_white.svg) and the icon (1vicon-3.png).

The marks are simple geometric shapes, so one description serves both the vector files and the
icon, which is rasterised here with supersampling and written as an RGBA PNG (standard library
only). Run it from anywhere; it rewrites the three files.
"""

import math
import pathlib
import struct
import zlib

OUT_DIR = pathlib.Path(__file__).resolve().parent.parent / "Resources"

LIGHT_GREY = "#f1f2f2"
WHITE = "#ffffff"


def fmt(v):
    text = "%.2f" % v
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


# ---------------------------------------------------------------------------------------------
# Shapes: each knows its SVG path and whether it covers a point.

class RoundedRect:
    def __init__(self, x, y, w, h, r):
        self.x, self.y, self.w, self.h = x, y, w, h
        self.r = min(r, w / 2, h / 2)

    def svg(self):
        x, y, w, h, r = self.x, self.y, self.w, self.h, self.r
        return ("M%s,%s H%s A%s,%s 0 0 1 %s,%s V%s A%s,%s 0 0 1 %s,%s H%s A%s,%s 0 0 1 %s,%s V%s "
                "A%s,%s 0 0 1 %s,%s Z") % tuple(fmt(v) for v in (
                    x + r, y, x + w - r, r, r, x + w, y + r, y + h - r, r, r, x + w - r, y + h,
                    x + r, r, r, x, y + h - r, y + r, r, r, x + r, y))

    def contains(self, px, py):
        if px < self.x or px > self.x + self.w or py < self.y or py > self.y + self.h:
            return False
        cx = min(max(px, self.x + self.r), self.x + self.w - self.r)
        cy = min(max(py, self.y + self.r), self.y + self.h - self.r)
        return (px - cx) ** 2 + (py - cy) ** 2 <= self.r ** 2


class Ring:
    def __init__(self, cx, cy, outer, inner):
        self.cx, self.cy, self.outer, self.inner = cx, cy, outer, inner

    def svg(self):
        def circle(r):
            return "M%s,%s A%s,%s 0 1 1 %s,%s A%s,%s 0 1 1 %s,%s Z" % tuple(fmt(v) for v in (
                self.cx - r, self.cy, r, r, self.cx + r, self.cy, r, r, self.cx - r, self.cy))
        return circle(self.outer) + " " + circle(self.inner)

    def contains(self, px, py):
        d2 = (px - self.cx) ** 2 + (py - self.cy) ** 2
        return self.inner ** 2 <= d2 <= self.outer ** 2


class Polygon:
    """A polygon with optional holes, filled by the even-odd rule."""

    def __init__(self, *loops):
        self.loops = loops

    def svg(self):
        parts = []
        for loop in self.loops:
            parts.append("M" + " L".join("%s,%s" % (fmt(x), fmt(y)) for x, y in loop) + " Z")
        return " ".join(parts)

    def contains(self, px, py):
        inside = False
        for loop in self.loops:
            n = len(loop)
            for i in range(n):
                x1, y1 = loop[i]
                x2, y2 = loop[(i + 1) % n]
                if (y1 > py) != (y2 > py):
                    if px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
                        inside = not inside
        return inside


# ---------------------------------------------------------------------------------------------
# The emblem: a ring holding five bars that rise and then hold level, the picture of a
# programme brought up to its loudness target and kept there.

def emblem(cx, cy, radius):
    shapes = [Ring(cx, cy, radius, radius * 0.84)]
    bar_width = radius * 0.17
    gap = radius * 0.08
    heights = [0.55, 0.85, 1.1, 1.1, 1.1]
    total = len(heights) * bar_width + (len(heights) - 1) * gap
    x = cx - total / 2
    base = cy + radius * 0.5
    for h in heights:
        height = radius * h * 0.9
        shapes.append(RoundedRect(x, base - height, bar_width, height, bar_width / 2))
        x += bar_width + gap
    return shapes


def product_logo():
    width, height = 644.39, 210.72
    cy = height / 2
    shapes = emblem(105.36, cy, 95.0)

    # A levelled waveform: quiet programme on the left is brought up and then held evenly under
    # a ceiling.
    left, right = 232.0, width - 10.0
    count = 36
    pitch = (right - left) / count
    bar = pitch * 0.56
    ceiling = 84.0
    for i in range(count):
        t = i / (count - 1)
        rise = 0.5 - 0.5 * math.cos(math.pi * min(1.0, t * 1.8))
        raw = 16.0 + 150.0 * rise
        ripple = 0.9 + 0.1 * math.sin(i * 1.9)
        half = max(6.0, min(ceiling, raw) * ripple)
        x = left + i * pitch + (pitch - bar) / 2
        shapes.append(RoundedRect(x, cy - half, bar, 2 * half, bar / 2))
    return width, height, shapes


def maker_logo():
    width, height = 237.18, 255.87
    mid = width / 2
    shield = [(0.0, 0.0), (width, 0.0), (width, 150.0), (mid, height), (0.0, 150.0)]
    v_mark = [(46.0, 40.0), (88.0, 40.0), (mid, 138.0), (149.18, 40.0), (191.18, 40.0),
              (mid + 22.0, 200.0), (mid - 22.0, 200.0)]
    return width, height, [Polygon(shield, v_mark)]


def write_svg(path, width, height, shapes, colour):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 %s %s" width="%s" height="%s">'
             % (fmt(width), fmt(height), fmt(width), fmt(height))]
    for shape in shapes:
        rule = ' fill-rule="evenodd"' if not isinstance(shape, RoundedRect) else ""
        lines.append('  <path fill="%s"%s d="%s"/>' % (colour, rule, shape.svg()))
    lines.append("</svg>")
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")


# ---------------------------------------------------------------------------------------------
# The icon: the emblem in light grey on a dark rounded square.

def write_icon(path, size=512, oversample=3):
    background = RoundedRect(0, 0, size, size, size * 0.18)
    marks = emblem(size / 2, size / 2, size * 0.36)
    dark = (0x1d, 0x20, 0x24)
    light = (0xf1, 0xf2, 0xf2)
    n = oversample * oversample
    offsets = [((i + 0.5) / oversample, (j + 0.5) / oversample)
               for i in range(oversample) for j in range(oversample)]

    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            covered = 0
            marked = 0
            for ox, oy in offsets:
                px, py = x + ox, y + oy
                if background.contains(px, py):
                    covered += 1
                    if any(s.contains(px, py) for s in marks):
                        marked += 1
            if covered == 0:
                row += bytes((0, 0, 0, 0))
                continue
            share = marked / covered
            colour = [round(d + (l - d) * share) for d, l in zip(dark, light)]
            row += bytes(colour + [round(255 * covered / n)])
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
    png += chunk(b"IEND", b"")
    path.write_bytes(png)


def main():
    OUT_DIR.mkdir(parents=True, exist_ok=True)
    width, height, shapes = product_logo()
    write_svg(OUT_DIR / "R1.svg", width, height, shapes, LIGHT_GREY)
    width, height, shapes = maker_logo()
    write_svg(OUT_DIR / "VXL_Logo_white.svg", width, height, shapes, WHITE)
    write_icon(OUT_DIR / "1vicon-3.png")
    for name in ("R1.svg", "VXL_Logo_white.svg", "1vicon-3.png"):
        print("%s (%d bytes)" % (name, (OUT_DIR / name).stat().st_size))


if __name__ == "__main__":
    main()
