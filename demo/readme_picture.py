#!/usr/bin/env python3
"""Makes the README's pictures from the end pictures of a headless demo run, scaled down and
stored with a palette so that they stay small: the demo page (its column, cut below its last
card) and, with --dashboard, the log server's dashboard (its charts, cut at a fixed height).

  scripts/demo.sh                      (headless: writes build/demo-run/page-1-final.png and
                                        build/demo-run/dashboard.png)
  python3 demo/readme_picture.py build/demo-run/page-1-final.png demo/demo-page.png
  python3 demo/readme_picture.py --dashboard build/demo-run/dashboard.png demo/dashboard.png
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


DASHBOARD_HEIGHT = 990           # the dashboard's modules, their time line and the failures


def main():
    args = sys.argv[1:]
    dashboard = args[:1] == ["--dashboard"]
    if dashboard:
        args = args[1:]
    if len(args) != 2:
        sys.exit("usage: readme_picture.py [--dashboard] PAGE_PNG OUT_PNG")
    page = Image.open(args[0]).convert("RGB")
    if dashboard:
        column = page.crop((0, 0, page.width, min(page.height, DASHBOARD_HEIGHT)))
    else:
        left = max(0, (page.width - COLUMN) // 2)
        right = min(page.width, left + COLUMN)
        bottom = min(page.height, last_content_row(page, left, right) + 12)
        column = page.crop((left, 0, right, bottom))
    height = round(column.height * WIDTH / column.width)
    small = column.resize((WIDTH, height), Image.LANCZOS)
    small.quantize(colors=256, method=Image.MEDIANCUT).save(args[1], optimize=True)


if __name__ == "__main__":
    main()
