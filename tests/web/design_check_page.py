#!/usr/bin/env python3
# The page's window held to the windows' design by the very check that holds the desktops'
# (tests/e2e/design_check.py): usage: design_check_page.py DESIGN WINDOW RGB WIDTH HEIGHT PICTURES
# [MOVING...], RGB being the client area's pixels at 1×, three bytes each, row after row.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import design_check  # noqa: E402
from checks import Failure  # noqa: E402
from screen import Sprite, View  # noqa: E402


def main():
    design, window, rgb, width, height, pictures, *moving = sys.argv[1:]
    with open(rgb, "rb") as f:
        view = View(f.read(), int(width), int(height))
    sprites = {name: Sprite(os.path.join(pictures, name + ".bmp")) for name in ("image1", "image2", "image3", "image4")}
    try:
        design_check.check_window(view, design_check.load(design), window, sprites, moving=tuple(moving))
    except Failure as failure:
        print(failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
