#!/usr/bin/python3
"""PIL's bounding box of the pixels that are not near white (some channel at most 249), grown
by 30 pixels and clipped to the image: crop_oracle.py IMAGE.png prints "x0 y0 x1 y1" (inclusive)
or "none"."""
import sys

from PIL import Image, ImageChops

image = Image.open(sys.argv[1]).convert("RGB")
# A pixel is content when its least channel is at most 249: the inverted image's largest channel
# is then at least 6.
inverted = ImageChops.invert(image)
r, g, b = inverted.split()
mask = ImageChops.lighter(ImageChops.lighter(r, g), b).point(lambda v: 255 if v >= 6 else 0)
box = mask.getbbox()
if box is None:
    print("none")
else:
    x0, y0, x1, y1 = box
    w, h = image.size
    print(max(0, x0 - 30), max(0, y0 - 30), min(w - 1, x1 - 1 + 30), min(h - 1, y1 - 1 + 30))
