"""The Contents entries of a manual's PDF and where their links go, read with qpdf and poppler.

Usage: contents_links.py PDF FIRST END. Prints one line per link annotation with a /Dest on the
pages FIRST to END - 1 (0-based): the entry's title as pdftotext finds it inside the link's
rectangle (without the dot leaders and the page number), a tab, and the 0-based page the /Dest
names (-1 for a page that is not in the document).
"""

import html
import json
import re
import subprocess
import sys

pdf, first, end = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
doc = json.loads(subprocess.run(["qpdf", "--json", pdf], capture_output=True, check=True,
                                text=True).stdout)
objects = doc["qpdf"][1]
page_of = {page["object"]: index for index, page in enumerate(doc["pages"])}
word = re.compile(r'<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" '
                  r'yMax="([0-9.]+)">([^<]*)</word>')
for index, page in enumerate(doc["pages"]):
    if index < first or index >= end:
        continue
    value = objects["obj:" + page["object"]]["value"]
    height = value["/MediaBox"][3]
    boxes = subprocess.run(["pdftotext", "-bbox", "-f", str(index + 1), "-l", str(index + 1), pdf,
                            "-"], capture_output=True, check=True, text=True).stdout
    words = [(float(m[1]), float(m[2]), float(m[3]), float(m[4]), html.unescape(m[5]))
             for m in word.finditer(boxes)]
    for ref in value.get("/Annots", []):
        annot = objects["obj:" + ref]["value"]
        if "/Dest" not in annot:
            continue
        x0, y0, x1, y1 = annot["/Rect"]
        shown = [w[4] for w in words
                 if x0 <= (w[0] + w[2]) / 2 <= x1 and y0 <= height - (w[1] + w[3]) / 2 <= y1]
        shown = [w for w in shown if w.strip(".")]
        if shown and shown[-1].isdigit():
            shown.pop()
        print(" ".join(shown) + "\t" + str(page_of.get(annot["/Dest"][0], -1)))
