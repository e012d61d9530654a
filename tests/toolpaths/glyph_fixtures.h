/*
 * Turns text into closed paths by running a Python script that flattens font outlines. The script
 * prints one ring per line as alternating x and y values, and each line is parsed into its own
 * path. A letter with a hole therefore gives several paths, with nothing marking which is the
 * hole. Running it needs Python with fontTools and the font at the path written in the script.
 */
#pragma once

// DejaVu Sans letters as closed vectors, read by fontTools (an independent font reader): each
// quadratic or cubic piece sampled at 16 points, 14 mm per em.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/path/path.h"
#include "support/test_support.h"

namespace torlen::test {

// Curve sampling starts at i = 1 because the previous point is already in the ring, and closing
// drops a last point equal to the first. A character missing from the font's map raises an error
// and ends the script. Letters advance by their width plus 300 font units.
inline constexpr const char* kGlyphScript = R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.pens.basePen import BasePen
font = TTFont('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf')
glyphs = font.getGlyphSet()
cmap = font.getBestCmap()
scale = 10.0 / font['head'].unitsPerEm * 1.4
class Flat(BasePen):
    def __init__(self, gs, dx):
        super().__init__(gs); self.rings = []; self.dx = dx
    def pt(self, p): return ((p[0] + self.dx) * scale, p[1] * scale)
    def _moveTo(self, p): self.rings.append([self.pt(p)]); self.last = p
    def _lineTo(self, p): self.rings[-1].append(self.pt(p)); self.last = p
    def _qCurveToOne(self, c, p):
        a = self.last
        for i in range(1, 17):
            t = i / 16
            self.rings[-1].append(self.pt(((1-t)**2*a[0] + 2*(1-t)*t*c[0] + t*t*p[0], (1-t)**2*a[1] + 2*(1-t)*t*c[1] + t*t*p[1])))
        self.last = p
    def _curveToOne(self, c1, c2, p):
        a = self.last
        for i in range(1, 17):
            t = i / 16; u = 1 - t
            self.rings[-1].append(self.pt((u**3*a[0] + 3*u*u*t*c1[0] + 3*u*t*t*c2[0] + t**3*p[0], u**3*a[1] + 3*u*u*t*c1[1] + 3*u*t*t*c2[1] + t**3*p[1])))
        self.last = p
    def _closePath(self):
        r = self.rings[-1]
        if len(r) > 1 and r[0] == r[-1]: r.pop()
x = 0
for ch in sys.argv[1]:
    name = cmap[ord(ch)]
    pen = Flat(glyphs, x)
    glyphs[name].draw(pen)
    for r in pen.rings:
        print(' '.join('%.6f %.6f' % p for p in r))
    x += glyphs[name].width + 300
)";

inline Path ringPath(const Polyline& ring) { return pathFromPoints(ring, true); }

inline std::vector<Path> glyphPaths(const std::string& text) {
  TempDir dir;
  // The temporary stream closes at the end of this statement, so the script is fully written
  // before Python opens it.
  std::ofstream(dir / "glyphs.py") << kGlyphScript;
  // Quoting keeps text with spaces together as the single argument the script reads.
  std::istringstream out(runOrFail(std::string(kSystemPython) + " " +
                                   shellQuote((dir / "glyphs.py").string()) + " " +
                                   shellQuote(text)));
  std::vector<Path> paths;
  for (std::string line; std::getline(out, line);) {
    std::istringstream in(line);
    Polyline ring;
    // Reading pairs stops when the line runs out.
    for (double x, y; in >> x >> y;) ring.push_back({x, y});
    paths.push_back(ringPath(ring));
  }
  return paths;
}

}  // namespace torlen::test
