#!/usr/bin/env python3
"""Makes the README's picture of the demo page from the end picture of a headless demo run:
the page's column, cut below its last card, scaled down and stored with a palette so that it
stays small.

  scripts/demo.sh                      (headless: writes build/demo-run/page-1-final.png)
  python3 demo/readme_picture.py build/demo-run/page-1-final.png demo/demo-page.png
"""
import sys

from PIL import Image

BACKGROUND = (0xee, 0xf1, 0xf5)  # the page's background (site.css)
COLUMN = 820                     # the page's column (780 px) and a margin either side
WIDTH = 640                      # the README picture's width


def last_content_row(image, left, right):
    pixels = image.load()
    for y in range(image.height - 1, -1, -1):
        for x in range(left, right, 4):
            if pixels[x, y][:3] != BACKGROUND:
                return y
    return image.height - 1


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: readme_picture.py PAGE_PNG OUT_PNG")
    page = Image.open(sys.argv[1]).convert("RGB")
    left = max(0, (page.width - COLUMN) // 2)
    right = min(page.width, left + COLUMN)
    bottom = min(page.height, last_content_row(page, left, right) + 12)
    column = page.crop((left, 0, right, bottom))
    height = round(column.height * WIDTH / column.width)
    small = column.resize((WIDTH, height), Image.LANCZOS)
    small.quantize(colors=256, method=Image.MEDIANCUT).save(sys.argv[2], optimize=True)


if __name__ == "__main__":
    main()
