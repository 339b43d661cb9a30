#!/usr/bin/env python3
"""Reads texts off a screenshot as a person would, by their contrast.

scheme.py SHOT RECT...: for each rectangle X,Y,W,H (or X,Y,W,H,#BACK) of
the picture, one line: its background (the given one, else its commonest
colour), the ink (the colour in it that stands out most from the
background), their contrast ratio, and how many of its pixels stand out
from the background at 4.5:1 or more, WCAG's least for text:
    back=#C0C0C0 ink=#000000 ratio=11.54 readable=123 red=0 yellow=0
red and yellow count the marked cells' colours."""

import subprocess
import sys
from collections import Counter


def luminance(rgb):
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4

    r, g, b = (linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def parse_colour(text):
    return tuple(int(text.lstrip("#")[i:i + 2], 16) for i in (0, 2, 4))


def main():
    shot, rects = sys.argv[1], sys.argv[2:]
    size = subprocess.run(["identify", "-format", "%w %h", shot], capture_output=True, text=True,
                          check=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    data = subprocess.run(["convert", shot, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    for rect in rects:
        fields = rect.split(",")
        x, y, w, h = (int(f) for f in fields[:4])
        pixels = Counter()
        for row in range(max(y, 0), min(y + h, height)):
            start = (row * width + max(x, 0)) * 3
            end = (row * width + min(x + w, width)) * 3
            line = data[start:end]
            pixels.update(tuple(line[i:i + 3]) for i in range(0, len(line), 3))
        if not pixels:
            print("back=none ink=none ratio=0 readable=0 red=0 yellow=0")
            continue
        back = parse_colour(fields[4]) if len(fields) > 4 else pixels.most_common(1)[0][0]
        ink = max(pixels, key=lambda p: contrast(p, back))
        readable = sum(n for p, n in pixels.items() if contrast(p, back) >= 4.5)
        print("back=#%02X%02X%02X ink=#%02X%02X%02X ratio=%.2f readable=%d red=%d yellow=%d"
              % (*back, *ink, contrast(ink, back), readable, pixels[(255, 0, 0)], pixels[(255, 255, 0)]))


if __name__ == "__main__":
    main()
