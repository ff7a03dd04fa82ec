#!/usr/bin/env python3
"""Prints how many pixels of a PNG have each of the given colours, one "#rrggbb N" a line."""
import sys

from PIL import Image

image = Image.open(sys.argv[1]).convert("RGB")
wanted = {tuple(int(c[i:i + 2], 16) for i in (1, 3, 5)): c for c in sys.argv[2:]}
counts = dict.fromkeys(wanted.values(), 0)
for number, colour in image.getcolors(maxcolors=1 << 24):
    if colour in wanted:
        counts[wanted[colour]] += number
for colour, number in counts.items():
    print(colour, number)
