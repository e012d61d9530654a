// Oracles: Pillow rasterises the burns at the beam width and shapely measures the vectors
// (areas, inward buffers, distances to the ramp edges); LinuxCNC's rs274 reads back a fill
// traced round an outline of arcs.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

#include "base/constants.h"
#include "support/error_text.h"
#include "toolpaths/glyph_fixtures.h"
#include "toolpaths/laser/laser.h"
#include "toolpaths/laser/laser_fixtures.h"
#include "toolpaths/operation_checks.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace torlen {
namespace {

// Checks laserFillToolpath by turning its moves into burn segments and comparing them with
// independent geometry. The larger checks write shapes and burns as text lines, run an embedded
// Python script through test::runPython and parse the few numbers it prints, so keywords and their
// order must agree on both sides. Row spacing, flood sections, passes, empty input and the move
// limit are checked directly in C++. Lengths are in millimetres, powers in percent.
constexpr double kFillFocal = 3;

// The 0.1 is the beam width that expectFillCovers repeats on its "beam" line, so the two must
// change together.
ToolPtr fillLaser(double interval, double power = 80) {
  ToolPtr t = newTool("Laser", tkLaser, 0.1);
  t->stepover = interval;
  t->power = power;
  t->focalLength = kFillFocal;
  return t;
}

// Rapids at the burn height, so that rs274's traverse check holds.
CutSetup fillSetup() {
  CutSetup s;
  s.safeZ = kFillFocal;
  s.homeX = -5;
  s.homeY = -5;
  s.topZ = 0;
  return s;
}

Path fillRect(double x, double y, double w, double h) {
  return pathFromPoints(std::vector<Vec2>{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, true);
}

// A circle of four anticlockwise quarter arcs about c from its rightmost point.
Path arcCircle(Vec2 c, double r) {
  // Each bulge is the tangent of a quarter of the arc's sweep: 90 / 4 = 22.5 degrees gives about
  // 0.414. With closed set, the fourth arc runs from (0, -r) back to (r, 0), so no vertex is
  // repeated.
  Path p;
  p.closed = true;
  for (Vec2 v : {Vec2{r, 0}, Vec2{0, r}, Vec2{-r, 0}, Vec2{0, -r}})
    p.verts.push_back({c + v, skArc, std::tan(std::numbers::pi / 8), {}, {}});
  return p;
}

// Seventeen significant digits let Python read back the same doubles. Arcs are flattened to within
// 0.001, well below the 0.02 pixel and the 0.01 limit that the scripts' results are held to.
std::string ringsText(const std::vector<Path>& paths) {
  std::ostringstream out;
  out.precision(17);
  for (const Path& p : paths) {
    if (!p.closed) continue;
    out << "ring";
    for (Vec2 v : flattenPath(p, 0.001)) out << ' ' << v.x << ' ' << v.y;
    out << '\n';
  }
  return out.str();
}

struct BurnSeg {
  Vec2 a, b;
  double power;
};

std::vector<BurnSeg> burnSegments(const Toolpath& tp) {
  std::vector<BurnSeg> out;
  // A move stores where it ends, so the start of each burn is carried along from home. Rapids
  // yield no segment but still have to update the position.
  Vec3 at = toolpathHome(tp);
  for (const Move& m : linearizedMoves(tp, 0.001)) {
    if (m.kind != mkRapid) out.push_back({{at.x, at.y}, {m.x, m.y}, m.power});
    at = moveEnd(m);
  }
  return out;
}

// The rings are joined by symmetric difference, so a ring inside another cuts a hole and a third
// inside that is solid again. With pixels of 0.02, a 0.1 beam is drawn 5 pixels wide. The mask is
// the region grown by one interval; burnt pixels off it count as outside. The outline length times
// the interval is printed as the tolerance for the area. The script uses np without importing
// numpy, so its caller has to prepend that import.
constexpr const char* kCoverageScript = R"(
import sys
from PIL import Image, ImageDraw
from shapely.geometry import Polygon
px = 0.02
region = None
burns = []
for line in open(sys.argv[1]):
    w = line.split()
    if w[0] == 'beam':
        beam, step = float(w[1]), float(w[2])
    elif w[0] == 'ring':
        v = list(map(float, w[1:]))
        ring = Polygon(list(zip(v[0::2], v[1::2]))).buffer(0)
        region = ring if region is None else region.symmetric_difference(ring)
    else:
        burns.append(list(map(float, w[1:])))
minx, miny, maxx, maxy = region.bounds
ox, oy = minx - 3 * step, miny - 3 * step
W, H = int((maxx - minx + 6 * step) / px) + 1, int((maxy - miny + 6 * step) / px) + 1
def pix(x, y): return ((x - ox) / px, (y - oy) / px)
img = Image.new('1', (W, H), 0)
d = ImageDraw.Draw(img)
for b in burns:
    d.line([pix(b[0], b[1]), pix(b[2], b[3])], fill=1, width=max(1, round(beam / px)))
mask = Image.new('1', (W, H), 0)
m = ImageDraw.Draw(mask)
grown = region.buffer(step)
for poly in getattr(grown, 'geoms', [grown]):
    m.polygon([pix(*p) for p in poly.exterior.coords], fill=1)
    for hole in poly.interiors:
        m.polygon([pix(*p) for p in hole.coords], fill=0)
a = np.asarray(img, dtype=bool)
k = np.asarray(mask, dtype=bool)
print('area', a.sum() * px * px, region.area, region.length * step)
print('outside', int((a & ~k).sum()))
)";

// The burnt area matches shapely's within one line interval along the outline, and nothing burns
// beyond one interval outside the vectors.
void expectFillCovers(const std::vector<Path>& paths, const LaserFillParams& p, double interval,
                      const char* what) {
  ToolpathPtr tp = laserFillToolpath(paths, fillLaser(interval), p, fillSetup(), what);
  test::expectLaserMoveConvention(*tp, kFillFocal, false);
  std::ostringstream in;
  in.precision(17);
  in << "beam 0.1 " << interval << '\n' << ringsText(paths);
  for (const BurnSeg& s : burnSegments(*tp))
    in << "burn " << s.a.x << ' ' << s.a.y << ' ' << s.b.x << ' ' << s.b.y << '\n';
  std::istringstream out(
      test::runPython(std::string("import numpy as np\n") + kCoverageScript, in.str()));
  std::string word;
  // outside starts at -1 because empty output leaves these values untouched: 0 against 0 within 0
  // would pass the area check, while -1 fails the one after it.
  double burnt = 0, area = 0, band = 0, outside = -1;
  out >> word >> burnt >> area >> band >> word >> outside;
  EXPECT_NEAR(burnt, area, band) << what;
  EXPECT_EQ(outside, 0) << what;
}

TEST(LaserFill, BurnsTheAreaShapelyMeasuresAndNothingOutsideIt) {
  // An outline, a hole and an island in the hole: 96 - 24 + 4 = 76 in area. The outlines measure
  // 40 + 20 + 8 = 68, so at interval 0.1 the burnt area may differ by 6.8.
  std::vector<Path> islands = {fillRect(0, 0, 12, 8), fillRect(3, 2, 6, 4), fillRect(5, 3, 2, 2)};
  std::vector<Path> letter = test::glyphPaths("O");
  LaserFillParams lines, cross, rings, flood, shapes;
  lines.angle = 30;
  cross.crosshatch = true;
  cross.angle = 15;
  rings.pattern = lfRings;
  flood.floodFill = true;
  flood.angle = 90;
  shapes.eachShape = true;
  shapes.bidirectional = false;
  expectFillCovers(islands, lines, 0.1, "islands at 30 degrees");
  expectFillCovers(islands, cross, 0.1, "islands crosshatched");
  expectFillCovers(letter, rings, 0.1, "O in rings");
  expectFillCovers(letter, flood, 0.1, "O flooded");
  expectFillCovers(letter, shapes, 0.1, "O shape by shape");
}

TEST(LaserFill, HatchRowsRunOneIntervalApartAtTheAngleAndCrosshatchAtRightAngles) {
  std::vector<Path> paths = {fillRect(0, 0, 10, 6), fillRect(2, 2, 3, 2)};
  for (double angle : {0.0, 30.0, 135.0}) {
    LaserFillParams p;
    p.angle = angle;
    p.crosshatch = true;
    ToolpathPtr tp = laserFillToolpath(paths, fillLaser(0.4), p, fillSetup(), "");
    // Rows are counted from the middle of the 10 by 6 outline: each must lie a whole number of
    // intervals from it, measured across the hatch.
    Vec2 centre{5, 3};
    int along[2] = {0, 0};
    for (const BurnSeg& s : burnSegments(*tp)) {
      Vec2 d = s.b - s.a;
      double len = length(d);
      ASSERT_GT(len, 1e-9);
      d = (1 / len) * d;
      bool matched = false;
      for (int set = 0; set < 2; ++set) {
        double rad = (angle + 90 * set) * std::numbers::pi / 180;
        Vec2 u{std::cos(rad), std::sin(rad)}, n{-u.y, u.x};
        if (std::abs(std::abs(dot(d, u)) - 1) > 1e-9) continue;
        // k is the signed row number. At angle 0 a row 1.2 above the centre gives 1.2 / 0.4 = 3,
        // and its far end has to give the same number, so a row may not drift sideways.
        double k = dot(s.a - centre, n) / 0.4;
        EXPECT_NEAR(k, std::round(k), 1e-6) << angle;
        EXPECT_NEAR(dot(s.b - centre, n) / 0.4, std::round(k), 1e-6);
        ++along[set];
        matched = true;
      }
      EXPECT_TRUE(matched) << angle << ": a burn off both hatch directions";
    }
    EXPECT_GT(along[0], 10);
    EXPECT_GT(along[1], 10);
    // The first set burns before the second.
    std::vector<BurnSeg> segs = burnSegments(*tp);
    double rad = angle * std::numbers::pi / 180;
    Vec2 u{std::cos(rad), std::sin(rad)};
    Vec2 d0 = segs.front().b - segs.front().a;
    EXPECT_NEAR(std::abs(dot(d0, u)), length(d0), 1e-9);
  }
}

// The distance of a ring's first point from the region's boundary gives its level: at interval 1 a
// point 2.5 inside gives round((2.5 - 0.5) / 1) = 2. Rings of one level are joined before the
// comparison, because an inward buffer can have several outlines. The Hausdorff distance looks
// both ways, so it can also show a ring missing from a level that has others. Blank lines are
// skipped since the caller writes a newline before each burn.
constexpr const char* kRingsScript = R"(
import sys
from shapely.geometry import Polygon, LineString, MultiLineString, Point
region = None
rings = []
for line in open(sys.argv[1]):
    w = line.split()
    if not w:
        continue
    if w[0] == 'step':
        step = float(w[1])
    elif w[0] == 'ring':
        v = list(map(float, w[1:]))
        ring = Polygon(list(zip(v[0::2], v[1::2]))).buffer(0)
        region = ring if region is None else region.symmetric_difference(ring)
    else:
        v = list(map(float, w[1:]))
        rings.append(LineString(list(zip(v[0::2], v[1::2]))))
levels = {}
for r in rings:
    d = region.boundary.distance(Point(r.coords[0]))
    levels.setdefault(int(round((d - step / 2) / step)), []).append(r)
print('levels', len(levels))
worst = 0
for k, rs in levels.items():
    want = region.buffer(-(step / 2 + k * step)).boundary
    worst = max(worst, MultiLineString(rs).hausdorff_distance(want))
print('worst', worst)
)";

TEST(LaserFill, OffsetRingsFollowShapelysInwardBuffers) {
  struct Case {
    std::vector<Path> paths;
    double interval;
    // -1 leaves the count unchecked. The 10 by 10 square at interval 1 has rings 0.5, 1.5, 2.5,
    // 3.5 and 4.5 inside its edge; a sixth at 5.5 would lie past the centre.
    int levels;
  } cases[] = {{{fillRect(0, 0, 10, 10)}, 1, 5},
               {{fillRect(0, 0, 9, 5), arcCircle({3, 2.5}, 1.2)}, 0.5, -1},
               {test::glyphPaths("O"), 0.3, -1}};
  for (const Case& c : cases) {
    LaserFillParams p;
    p.pattern = lfRings;
    CutSetup fine = fillSetup();
    fine.tolerance = 0.002;  // arcs flattened closer than the oracle's bound
    ToolpathPtr tp = laserFillToolpath(c.paths, fillLaser(c.interval), p, fine, "");
    std::ostringstream in;
    in.precision(17);
    in << "step " << c.interval << '\n' << ringsText(c.paths);
    int rings = 0;
    // A rapid goes to the start of a ring, so it opens a new "burn" line and the moves after it
    // append their end points. An arc would be reduced to its chord here.
    for (const Move& m : tp->moves) {
      if (m.kind == mkRapid) {
        in << "\nburn " << m.x << ' ' << m.y;
        ++rings;
      } else {
        in << ' ' << m.x << ' ' << m.y;
      }
    }
    in << '\n';
    EXPECT_TRUE(c.levels < 0 || rings == c.levels) << rings;
    std::istringstream out(test::runPython(kRingsScript, in.str()));
    std::string word;
    // worst starts above the limit of 0.01, so empty output fails.
    double levels = 0, worst = 1;
    out >> word >> levels >> word >> worst;
    EXPECT_TRUE(c.levels < 0 || levels == c.levels) << levels;
    EXPECT_LT(worst, 0.01) << c.interval;
  }
}

TEST(LaserFill, FloodFillFinishesOneSquareBeforeTheOther) {
  std::vector<Path> squares = {fillRect(0, 0, 5, 5), fillRect(8, 0, 5, 5)};
  for (bool flood : {true, false}) {
    LaserFillParams p;
    p.floodFill = flood;
    ToolpathPtr tp = laserFillToolpath(squares, fillLaser(0.5), p, fillSetup(), "");
    int switches = 0;
    bool inRight = false;
    for (const BurnSeg& s : burnSegments(*tp)) {
      bool right = s.a.x > 6.5;
      if (right != inRight) ++switches;
      inRight = right;
    }
    // inRight starts false, so one switch means the left square was finished before the right one
    // began; starting on the right would already count 2. Without flood fill the ten rows cross
    // both squares, so the side keeps changing.
    EXPECT_TRUE(flood ? switches == 1 : switches > 5) << flood << " " << switches;
  }
  // Sections: a gap in the rows or a split of the area starts a new one.
  std::vector<RasterRow> rows = {{{{0, 0}, {4, 0}}},
                                 {{{0, 1}, {1, 1}}, {{3, 1}, {4, 1}}},
                                 {{{0, 2}, {4, 2}}},
                                 {{{0, 4}, {4, 4}}}};
  std::vector<std::vector<RasterRow>> sections = floodSections(rows, {1, 0}, 1);
  // The most recent section that follows on takes a segment: the right piece of row 1 and
  // then row 2; row 4 follows no row.
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0].size(), 2u);
  EXPECT_EQ(sections[1].size(), 2u);
  EXPECT_DOUBLE_EQ(sections[1][0][0].a.x, 3);
  EXPECT_DOUBLE_EQ(sections[1][1][0].a.y, 2);
  EXPECT_DOUBLE_EQ(sections[2][0][0].a.y, 4);
}

// The edges are closed lines rather than polygons, because a polygon's distance is 0 for points
// inside it. The "mids" line has to follow the edges, as distances are measured to those read so
// far.
constexpr const char* kRampScript = R"(
import sys
from shapely.geometry import Polygon, Point, MultiLineString
edges = []
out = []
for line in open(sys.argv[1]):
    w = line.split()
    if w[0] == 'edge':
        v = list(map(float, w[1:]))
        pts = list(zip(v[0::2], v[1::2]))
        edges.append(pts + [pts[0]])
    else:
        e = MultiLineString(edges)
        v = list(map(float, w[1:]))
        out = [e.distance(Point(v[i], v[i + 1])) for i in range(0, len(v), 2)]
print(' '.join(repr(d) for d in out))
)";

// Piece by piece, the power burnt at the middle of every ramp piece against the power from
// shapely's distance to the ramp edges, rounded to half percents; a mismatch is allowed only
// next to a change of the expected power.
void expectRampPowers(const std::vector<Path>& paths, const std::vector<Path>& edges,
                      const LaserFillParams& p, double toolPower) {
  ToolpathPtr tp = laserFillToolpath(paths, fillLaser(0.25, toolPower), p, fillSetup(), "");
  // A tenth of the ramp, but no less than 0.02: a ramp of 1 gives 0.1, one of 0.6 gives 0.06. The
  // check assumes that the fill divides its lines the same way.
  double piece = std::max(p.rampLength / 10, 0.02);
  struct Piece {
    Vec2 mid;
    double power;
    bool lineStart;
  };
  std::vector<Piece> pieces;
  // Each burn line of a hatch starts after a rapid and runs straight through merged pieces.
  Vec3 at = toolpathHome(*tp);
  for (std::size_t i = 0; i < tp->moves.size();) {
    if (tp->moves[i].kind == mkRapid) {
      at = moveEnd(tp->moves[i++]);
      continue;
    }
    Vec2 a{at.x, at.y};
    std::size_t j = i;
    while (j < tp->moves.size() && tp->moves[j].kind == mkFeed) ++j;
    Vec2 b{tp->moves[j - 1].x, tp->moves[j - 1].y};
    double n = std::max(1.0, std::ceil(length(b - a) / piece));
    std::size_t k = i;
    for (double q = 0; q < n; ++q) {
      double t = (q + 0.5) / n;
      auto endT = [&](std::size_t m) {
        Vec2 e{tp->moves[m].x, tp->moves[m].y};
        return dot(e - a, b - a) / dot(b - a, b - a);
      };
      while (k + 1 < j && endT(k) < t) ++k;
      // k has moved on to the feed that covers the middle of this piece. It need not restart,
      // since t grows with q; neighbouring pieces of equal power can share one feed.
      pieces.push_back({a + t * (b - a), tp->moves[k].power, q == 0});
    }
    at = moveEnd(tp->moves[j - 1]);
    i = j;
  }
  ASSERT_GT(pieces.size(), 100u);
  std::ostringstream in;
  in.precision(17);
  in << ringsText(edges);
  std::string text = in.str();
  // ringsText writes "ring" but this script knows "edge". The replaced word no longer matches, so
  // the search moves on and the loop ends.
  for (std::size_t pos = 0; (pos = text.find("ring", pos)) != std::string::npos;)
    text.replace(pos, 4, "edge");
  in.str(text);
  // Setting the text puts the write position back at the start; without this seek "mids" would
  // overwrite the first edge.
  in.seekp(0, std::ios::end);
  in << "mids";
  for (const Piece& pc : pieces) in << ' ' << pc.mid.x << ' ' << pc.mid.y;
  in << '\n';
  std::istringstream out(test::runPython(kRampScript, in.str()));
  double full = std::min(toolPower, 100.0);
  double edge = std::clamp(std::min(full, std::isnan(p.minPower) ? 0 : p.minPower), 0.0, 100.0);
  std::vector<double> want;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    double d = 0;
    // With 80 at full, 20 at the edge and a ramp of 1, a distance of 0.33 gives 39.8; doubled,
    // rounded and halved this is 40. From the ramp length on, full power applies.
    out >> d;
    want.push_back(
        d >= p.rampLength ? full : std::round(2 * ((full - edge) * d / p.rampLength + edge)) / 2);
  }
  int wrong = 0, sloped = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    sloped += want[i] < full;
    if (pieces[i].power == want[i]) continue;
    // Where the expected power steps, a distance near a rounding boundary may fall to either side.
    // lineStart keeps the comparison within one burn line, as the neighbour in the list can lie on
    // another row.
    bool nearChange = (i > 0 && want[i - 1] != want[i] && !pieces[i].lineStart) ||
                      (i + 1 < pieces.size() && want[i + 1] != want[i] && !pieces[i + 1].lineStart);
    if (!nearChange && ++wrong < 5)
      ADD_FAILURE() << "piece at " << pieces[i].mid.x << "," << pieces[i].mid.y << " burns "
                    << pieces[i].power << " for " << want[i];
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(edge == full || sloped > 10) << sloped;
}

TEST(LaserFill, RampPowersFollowShapelysDistanceToTheRampEdges) {
  Path outer = fillRect(0, 0, 10, 8), hole = fillRect(3, 2, 4, 3);
  std::vector<Path> paths = {outer, hole};
  LaserFillParams p;
  p.rampLength = 1;
  p.minPower = 20;
  expectRampPowers(paths, {hole}, p, 80);  // the outermost edge drops straight at full power
  p.rampOuter = true;
  expectRampPowers(paths, {outer, hole}, p, 80);
  p.minPower = kNaN;  // counts as 0
  p.rampLength = 0.6;
  expectRampPowers(paths, {outer, hole}, p, 150);
  // A ramp longer than any distance keeps every piece near the edge power.
  for (double length : {1e300, kInf}) {
    LaserFillParams huge;
    huge.rampLength = length;
    huge.rampOuter = true;
    huge.minPower = 30;
    ToolpathPtr tp = laserFillToolpath(paths, fillLaser(0.5, 80), huge, fillSetup(), "");
    ASSERT_FALSE(tp->moves.empty());
    for (const Move& m : tp->moves) EXPECT_TRUE(m.kind == mkRapid || m.power == 30) << m.power;
  }
  p.minPower = 90;  // above the tool's power: no slope
  ToolpathPtr flat = laserFillToolpath(paths, fillLaser(0.25, 80), p, fillSetup(), "");
  for (const Move& m : flat->moves) EXPECT_TRUE(m.kind == mkRapid || m.power == 80);
}

TEST(LaserFill, PassesDirectionsOutlineAndEmptyInput) {
  std::vector<Path> square = {fillRect(0, 0, 4, 4)};
  auto directions = [](const Toolpath& tp) {
    std::vector<Vec2> out;
    for (const BurnSeg& s : burnSegments(tp)) out.push_back((1 / length(s.b - s.a)) * (s.b - s.a));
    return out;
  };
  LaserFillParams twice;
  twice.passes = 2;
  twice.angleStep = 90;
  std::vector<Vec2> d =
      directions(*laserFillToolpath(square, fillLaser(1), twice, fillSetup(), ""));
  // The 4 by 4 square holds four rows at interval 1, so two passes give eight, and index 4 is the
  // first row of the second pass.
  ASSERT_EQ(d.size(), 8u);
  EXPECT_NEAR(std::abs(d[0].x), 1, 1e-12);
  EXPECT_NEAR(std::abs(d[4].y), 1, 1e-12);  // the second pass at 90 degrees

  LaserFillParams oneWay;
  oneWay.bidirectional = false;
  ToolpathPtr tp = laserFillToolpath(square, fillLaser(1), oneWay, fillSetup(), "");
  for (Vec2 v : directions(*tp)) {
    EXPECT_NEAR(v.x, 1, 1e-12);
  }
  int rapids = 0;
  for (const Move& m : tp->moves) rapids += m.kind == mkRapid;
  EXPECT_EQ(rapids, 4);  // back to the start of every row

  // An open vector fills nothing; with outline it is traced at the tool's power.
  Path open = pathFromPoints(std::vector<Vec2>{{0, 0}, {5, 1}, {7, 4}}, false);
  LaserFillParams traced;
  traced.outline = true;
  traced.simDepth = 0;
  std::vector<Path> opens = {open};
  EXPECT_TRUE(laserFillToolpath(opens, fillLaser(1), {}, fillSetup(), "")->moves.empty());
  ToolpathPtr outline = laserFillToolpath(opens, fillLaser(1), traced, fillSetup(), "");
  ASSERT_EQ(outline->moves.size(), 3u);
  EXPECT_EQ(outline->moves[2].power, 80);
  EXPECT_EQ(outline->burnDepth, 0);

  // A stepover of 0 fills at 0.01 mm.
  std::vector<Path> tiny = {fillRect(0, 0, 0.1, 0.1)};
  ToolpathPtr fine = laserFillToolpath(tiny, fillLaser(0), {}, fillSetup(), "");
  // Ten rows of 0.01 across 0.1, each a rapid and a burn.
  EXPECT_EQ(fine->moves.size(), 20u);
}

TEST(LaserFill, RunawayPassesAreRefusedAndArcOutlinesReadBackByRs274) {
  LaserFillParams many;
  // With this many passes, multiplying by more than one move per pass overflows 64 bits, and a
  // loop over the passes would not finish, so the limit has to act up front.
  many.passes = std::numeric_limits<std::int64_t>::max();
  std::vector<Path> square = {fillRect(0, 0, 4, 4)};
  EXPECT_EQ(
      test::valueErrorOf([&] { laserFillToolpath(square, fillLaser(1), many, fillSetup(), ""); }),
      "Laser Fill: passes asks for more than 20000000 moves");
  many.angleStep = 0;
  // An empty path gives nothing to burn, so the same huge count has to return with no moves
  // instead of an error.
  std::vector<Path> none = {Path{}};
  EXPECT_TRUE(laserFillToolpath(none, fillLaser(1), many, fillSetup(), "")->moves.empty());

  LaserFillParams traced;
  traced.outline = true;
  traced.rampLength = 0.5;
  traced.rampOuter = true;
  std::vector<Path> paths = {arcCircle({0, 0}, 4), arcCircle({0, 0}, 1.5)};
  ToolpathPtr tp = laserFillToolpath(paths, fillLaser(0.3), traced, fillSetup(), "");
  test::expectLaserMoveConvention(*tp, kFillFocal, false);
  int arcs = 0;
  for (const Move& m : tp->moves) arcs += m.kind == mkArcCCW;
  // Two circles of four arcs each: the ramp must not split the outline's arcs.
  EXPECT_EQ(arcs, 8);
  test::expectRs274MatchesMoves(*tp);
}

}  // namespace
}  // namespace torlen
