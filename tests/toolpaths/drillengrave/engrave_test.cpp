// Engrave: cuts at one depth along the vectors, read back through rs274 and measured against the
// vectors with shapely; glyph outlines of DejaVu Sans come from fontTools.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "support/error_text.h"
#include "support/ngc_writer.h"
#include "support/rs274.h"
#include "toolpaths/drillengrave/drillengrave.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/toolpath_fixtures.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

// The outlines of one glyph as lines and cubic Beziers (quadratics raised exactly), one contour
// a line: "x y" for the start, then "L x y" or "C x1 y1 x2 y2 x y" per segment.
constexpr const char* kGlyphScript = R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.pens.basePen import BasePen
font = TTFont('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf')
glyphs = font.getGlyphSet()
s = 30.0 / font['head'].unitsPerEm
class Out(BasePen):
    def __init__(self, gs):
        super().__init__(gs); self.lines = []
    def f(self, p): return '%.9f %.9f' % (p[0] * s, p[1] * s)
    def _moveTo(self, p): self.lines.append(self.f(p)); self.last = p
    def _lineTo(self, p): self.lines[-1] += ' L ' + self.f(p); self.last = p
    def _curveToOne(self, c1, c2, p):
        self.lines[-1] += ' C ' + self.f(c1) + ' ' + self.f(c2) + ' ' + self.f(p); self.last = p
    def _qCurveToOne(self, c, p):
        a = self.last
        c1 = (a[0] + 2 * (c[0] - a[0]) / 3, a[1] + 2 * (c[1] - a[1]) / 3)
        c2 = (p[0] + 2 * (c[0] - p[0]) / 3, p[1] + 2 * (c[1] - p[1]) / 3)
        self._curveToOne(c1, c2, p)
pen = Out(glyphs)
glyphs[font.getBestCmap()[ord(sys.argv[1])]].draw(pen)
print('\n'.join(pen.lines))
)";

// A vertex starting a segment of the kind.
Vertex engraveVert(Vec2 p, SegKind kind = skLine, double bulge = 0) {
  Vertex v;
  v.p = p;
  v.kind = kind;
  v.bulge = bulge;
  return v;
}

std::vector<Path> glyphPaths(char ch) {
  test::TempDir dir;
  std::ofstream(dir / "glyph.py") << kGlyphScript;
  std::istringstream out(test::runOrFail(std::string(test::kSystemPython) + " " +
                                         test::shellQuote((dir / "glyph.py").string()) + " " +
                                         std::string(1, ch)));
  std::vector<Path> paths;
  for (std::string line; std::getline(out, line);) {
    std::istringstream in(line);
    Path p;
    p.closed = true;
    Vec2 at;
    in >> at.x >> at.y;
    p.verts.push_back(engraveVert(at));
    for (std::string kind; in >> kind;) {
      Vec2 c1, c2, e;
      if (kind == "C") {
        in >> c1.x >> c1.y >> c2.x >> c2.y;
        p.verts.back().kind = skBezier;
        p.verts.back().c1 = c1;
        p.verts.back().c2 = c2;
      }
      in >> e.x >> e.y;
      p.verts.push_back(engraveVert(e));
    }
    // The contour ends on its start: that point is the closing segment's end.
    if (length(p.verts.back().p - p.verts.front().p) < 1e-9) p.verts.pop_back();
    paths.push_back(p);
  }
  return paths;
}

std::string pointsLine(const Polyline& line) {
  std::ostringstream out;
  out.precision(17);
  for (Vec2 p : line) out << ' ' << p.x << ' ' << p.y;
  return out.str();
}

CutSetup engraveSetup() {
  CutSetup s;
  s.safeZ = 5;
  s.homeX = -10;
  s.homeY = -10;
  s.homeZ = 20;
  s.tolerance = 0.01;
  return s;
}

Path arcPath(std::vector<Vertex> verts, bool closed) {
  Path p;
  p.verts = std::move(verts);
  p.closed = closed;
  return p;
}

// For each path of the first line group, the Hausdorff distance between the vector flattened at
// 0.001 mm and the cut linearised at 0.001 mm.
constexpr const char* kHausdorffScript = R"(
import sys
from shapely.geometry import LineString
lines = open(sys.argv[1]).read().split('\n')
for i in range(0, len(lines) - 1, 2):
    a = [float(v) for v in lines[i].split()]
    b = [float(v) for v in lines[i + 1].split()]
    va = LineString(list(zip(a[0::2], a[1::2])))
    vb = LineString(list(zip(b[0::2], b[1::2])))
    print('%.9f' % va.hausdorff_distance(vb))
)";

TEST(Engrave, CutsFollowEachVectorAtOneDepth) {
  std::vector<Path> paths = glyphPaths('S');
  for (Path& p : paths) {
    for (Vertex& v : p.verts) {
      v.p = v.p + Vec2{40, 0};
      v.c1 = v.c1 + Vec2{40, 0};
      v.c2 = v.c2 + Vec2{40, 0};
    }
  }
  const double flat = 20.0 / (4 * 0.001) * (1 + 1e-6);  // radius of the flat arc below
  ASSERT_GT(flat, 5000);
  // A full circle of two half arcs, an arc of 300 degrees, a flat arc of radius above 5000, two
  // open lines and a path of one vertex (skipped).
  paths.push_back(arcPath({engraveVert({0, 20}, skArc, 1), engraveVert({10, 20}, skArc, 1)}, true));
  paths.push_back(arcPath(
      {engraveVert({20, 30}, skArc, std::tan(300.0 / 4 * M_PI / 180)), engraveVert({25, 30})},
      false));
  paths.push_back(arcPath({engraveVert({0, 50}, skArc, 0.001), engraveVert({20, 50})}, false));
  paths.push_back(arcPath({engraveVert({5, 0}), engraveVert({15, 2})}, false));
  paths.push_back(
      arcPath({engraveVert({18, -4}), engraveVert({2, -2}), engraveVert({0, -8})}, false));
  paths.push_back(arcPath({engraveVert({3, 3})}, false));
  const double depth = 0.7;
  ToolpathPtr tp = calcEngrave(paths, test::endMill(1), depth, engraveSetup(), "E");
  EXPECT_EQ(tp->opKind, "Engrave");

  // Split into the cuts, one per plunge.
  struct Cut {
    Vec2 start;
    Toolpath moves;
  };
  std::vector<Cut> cuts;
  Vec3 at = toolpathHome(*tp);
  for (const Move& m : tp->moves) {
    if (m.kind == mkPlunge) {
      EXPECT_NEAR(m.x, at.x, 1e-12);
      EXPECT_NEAR(m.y, at.y, 1e-12);
      EXPECT_DOUBLE_EQ(m.z, -depth);
      cuts.push_back({{m.x, m.y}, {}});
      cuts.back().moves.homeX = m.x;
      cuts.back().moves.homeY = m.y;
      cuts.back().moves.homeZ = m.z;
    } else if (m.kind != mkRapid) {
      ASSERT_FALSE(cuts.empty());
      EXPECT_DOUBLE_EQ(m.z, -depth);
      cuts.back().moves.moves.push_back(m);
    }
    at = moveEnd(m);
  }
  std::vector<const Path*> engraved;
  std::vector<Vec2> starts;
  for (const Path& p : paths) {
    if (p.verts.size() < 2) continue;
    engraved.push_back(&p);
    starts.push_back(p.verts[0].p);
  }
  ASSERT_EQ(cuts.size(), engraved.size());
  // Nearest first from home by first points, each path from its own first vertex.
  std::vector<bool> used(starts.size(), false);
  Vec2 from{-10, -10};
  std::vector<const Path*> order;
  for (std::size_t step = 0; step < starts.size(); ++step) {
    int best = -1;
    for (std::size_t i = 0; i < starts.size(); ++i) {
      if (!used[i] &&
          (best < 0 || lengthSquared(starts[i] - from) < lengthSquared(starts[best] - from)))
        best = static_cast<int>(i);
    }
    used[best] = true;
    from = starts[best];
    order.push_back(engraved[best]);
  }
  std::string input;
  int arcs = 0;
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    const Path& p = *order[i];
    EXPECT_EQ(length(cuts[i].start - p.verts[0].p), 0) << i;
    Polyline vector = flattenPath(p, 0.001);
    if (p.closed) vector.push_back(vector.front());
    Polyline cut{cuts[i].start};
    for (const Move& m : linearizedMoves(cuts[i].moves, 0.001)) cut.push_back({m.x, m.y});
    if (p.closed) {
      EXPECT_LT(length(cut.back() - cut.front()), 1e-9) << i;
    }
    input += pointsLine(vector) + "\n" + pointsLine(cut) + "\n";
    for (std::size_t v = 0; v + (p.closed ? 0 : 1) < p.verts.size(); ++v) {
      const Vertex& vert = p.verts[v];
      if (vert.kind != skArc) continue;
      ArcInfo arc = arcFromBulge(vert.p, p.verts[(v + 1) % p.verts.size()].p, vert.bulge);
      if (std::abs(arc.sweep) <= 3 * M_PI / 2 && arc.radius <= 5000) ++arcs;
    }
  }
  std::istringstream distances(test::runPythonOracle(kHausdorffScript, input));
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    double d = -1;
    distances >> d;
    EXPECT_GE(d, 0);
    EXPECT_LE(d, 0.01 + 0.001) << "cut " << i;
  }
  EXPECT_EQ(arcs, 2);

  // rs274: the kept arcs are single arc feeds about the vectors' centres.
  test::Rs274Result rs = test::runRs274(test::movesToNgc(*tp, {}));
  ASSERT_EQ(rs.exitCode, 0) << rs.output.substr(0, 300);
  int arcFeeds = 0;
  for (const test::CanonMove& m : rs.moves) {
    if (m.kind != test::CanonKind::arc) continue;
    ++arcFeeds;
    EXPECT_NEAR(m.cx, 5, 1e-4);
    EXPECT_NEAR(m.cy, 20, 1e-4);
    EXPECT_EQ(std::abs(m.rotation), 1);
  }
  EXPECT_EQ(arcFeeds, arcs);
  EXPECT_NEAR(tp->seconds, toolpathSeconds(*tp, 3000), 1e-9);
}

TEST(Engrave, RefusedSettingsAndNothingToCut) {
  std::vector<Path> line = {arcPath({engraveVert({0, 0}), engraveVert({5, 0})}, false)};
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL}) {
    EXPECT_EQ(
        test::valueErrorOf([&] { calcEngrave(line, test::endMill(1), bad, engraveSetup(), "E"); }),
        "Engraving depth is not a finite number");
  }
  CutSetup low = engraveSetup();
  low.safeZ = -1;
  EXPECT_EQ(test::valueErrorOf([&] { calcEngrave(line, test::endMill(1), 1, low, "E"); }),
            "Safe Z must lie above the material surface");
  ToolpathPtr none = calcEngrave(std::vector<Path>{arcPath({engraveVert({1, 1})}, true)},
                                 test::endMill(1), 1, engraveSetup(), "E");
  EXPECT_TRUE(none->moves.empty());
  EXPECT_EQ(none->seconds, 0);
}

}  // namespace
}  // namespace torlen
