#include "geometry/polygon/polygon_offset.h"
#include "geometry/polygon/polygon_offset_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "base/constants.h"
#include "geometry/path/path.h"
#include "geometry/polygon/clipper_offset_oracle.h"
#include "geometry/polygon/polygon_check.h"
#include "geometry/polygon/polygon_ops.h"
#include "geometry/polygon/polyline.h"
#include "support/test_support.h"

namespace torlen {
namespace {

Polyline square(double x0, double y0, double size) {
  return {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
}
Polyline reversedRing(Polyline r) { return Polyline(r.rbegin(), r.rend()); }
bool contains(const PolygonSet& set, Vec2 p) {
  for (const Polyline& r : set)
    for (Vec2 q : r)
      if (length(q - p) < 1e-9) return true;
  return false;
}
double maxX(const PolygonSet& set) {
  double m = -INFINITY;
  for (const Polyline& r : set)
    for (Vec2 q : r) m = std::max(m, q.x);
  return m;
}

TEST(AddArcPoints, PiecesWithinTheToleranceEndingOnTheEnd) {
  struct Case {
    double radius, tol, start, end;
    bool ccw;
    std::size_t pieces;
  };
  const auto piecesFor = [](double sweep, double r, double tol) {
    return std::size_t(std::ceil(sweep / (2 * std::acos(1 - tol / r))));
  };
  const Case cases[] = {
      {1, 0.006, 0, kPi / 2, true, piecesFor(kPi / 2, 1, 0.006)},
      {1, 0.006, kPi / 2, 0, true, piecesFor(3 * kPi / 2, 1, 0.006)},  // wraps the long way
      {1, 0.006, kPi / 2, 0, false, piecesFor(kPi / 2, 1, 0.006)},
      {50, 0.0001, -kPi, kPi - 0.001, true, 720},  // capped
      {2, 0, 0, 1, true, 720},                     // no tolerance: steps of 0.001 rad, capped
      {2, 0, 0, 0.5, true, 500},
      {0.5, 0.5, 0, 3, true, 1},  // radius at most the tolerance
      {1, 0.01, 1, 1 + 1e-10, true, 0},
      {1, 0.01, 1, 1, false, 0},
      {3, 1e-3, 0, 1e6, true, piecesFor(std::fmod(1e6, 2 * kPi), 3, 1e-3)},
  };
  for (const Case& c : cases) {
    Polyline out{{7, 7}};
    addArcPoints({1, 2}, c.radius, c.start, c.end, c.ccw, c.tol, out);
    ASSERT_EQ(out.size() - 1, c.pieces) << c.radius << " " << c.tol << " " << c.start;
    if (c.pieces == 0) continue;
    for (std::size_t i = 1; i < out.size(); ++i)
      EXPECT_NEAR(length(out[i] - Vec2{1, 2}), c.radius, 1e-12);
    Vec2 endPoint{1 + c.radius * std::cos(c.end), 2 + c.radius * std::sin(c.end)};
    EXPECT_NEAR(length(out.back() - endPoint), 0, 1e-9);
    if (c.tol > 0 && c.pieces > 1 && c.pieces < 720) {
      double chord = length(out[2] - out[1]);
      double sagitta = c.radius - std::sqrt(c.radius * c.radius - chord * chord / 4);
      EXPECT_LE(sagitta, c.tol * (1 + 1e-9));
    }
  }
}

TEST(CornerJoinKind, FirstEntryWithin0001Wins) {
  const CornerJoin overrides[] = {
      {{5, 5}, jkBevel}, {{5.00005, 5}, jkMiter}, {{1, 1.0001}, jkMiter}, {{2, 2.001}, jkBevel}};
  EXPECT_EQ(cornerJoinKind({5, 5}, jkRound, overrides), jkBevel);
  EXPECT_EQ(cornerJoinKind({5.00007, 5}, jkRound, overrides), jkBevel);
  EXPECT_EQ(cornerJoinKind({5.00011, 5}, jkRound, overrides), jkMiter);
  EXPECT_EQ(cornerJoinKind({1, 1}, jkRound, overrides), jkMiter);
  EXPECT_EQ(cornerJoinKind({2, 2}, jkRound, overrides), jkRound);
  EXPECT_EQ(cornerJoinKind({2, 2}, jkMiter, {}), jkMiter);
}

TEST(OffsetPolygons, SquareWithEachJoin) {
  const double tol = 0.01;
  struct Case {
    JoinKind kind;
    double area;
    std::size_t points;  // 0: not checked
  };
  const Case cases[] = {
      {jkMiter, 144, 4}, {jkBevel, 142, 8}, {jkRound, 140 + kPi, 0}, {JoinKind(7), 140 + kPi, 0}};
  for (const Case& c : cases) {
    PolygonSet out = offsetPolygons({square(0, 0, 10)}, 1, tol, c.kind, {});
    ASSERT_EQ(out.size(), 1u) << int(c.kind);
    test::expectValid(out, kClipScale, "square");
    EXPECT_NEAR(polygonsArea(out), c.area, 4 * (kPi / 2) * tol) << int(c.kind);
    EXPECT_LE(polygonsArea(out), c.area + 1e-9);
    if (c.points) {
      EXPECT_EQ(out[0].size(), c.points) << int(c.kind);
    }
    for (Vec2 p : out[0]) {
      double d = test::edgeDistance({square(0, 0, 10)}, p);
      if (c.kind == jkMiter) {
        EXPECT_TRUE(std::abs(d - 1) < 1e-9 || std::abs(d - std::sqrt(2)) < 1e-9);
      } else {
        EXPECT_NEAR(d, 1, tol);
      }
    }
  }
  EXPECT_TRUE(contains(offsetPolygons({square(0, 0, 10)}, 1, tol, jkMiter, {}), {11, 11}));
}

TEST(OffsetPolygons, SharpCornersAndOverrides) {
  // A 20 degree tip: its miter point would lie 5.8 away, so it is bevelled;
  // the 80 degree corners keep their miter points, 1 / sin(40 deg) away.
  const double h = 20 * std::tan(10 * kPi / 180);
  const Polyline dart{{0, 0}, {20, -h}, {20, h}};
  PolygonSet out = offsetPolygons({dart}, 1, 0.01, jkMiter, {});
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].size(), 4u);
  double minX = INFINITY;
  for (Vec2 p : out[0]) minX = std::min(minX, p.x);
  EXPECT_NEAR(minX, -std::sin(10 * kPi / 180), 1e-4);
  for (Vec2 corner : {dart[1], dart[2]}) {
    double nearest = INFINITY;
    for (Vec2 p : out[0]) nearest = std::min(nearest, length(p - corner));
    EXPECT_NEAR(nearest, 1 / std::sin(40 * kPi / 180), 1e-4);
  }

  // One corner of a round-joined square overridden to a miter.
  const Vec2 near{10.00005, 10};
  const CornerJoin within[] = {{near, jkMiter}};
  PolygonSet o1 = offsetPolygons({square(0, 0, 10)}, 1, 0.01, jkRound, within);
  EXPECT_TRUE(contains(o1, {11, 11}));
  EXPECT_FALSE(contains(o1, {-1, -1}));
  EXPECT_NEAR(polygonsArea(o1), 140 + 0.75 * kPi + 1, 0.03);
  const CornerJoin away[] = {{{10.001, 10}, jkMiter}};
  PolygonSet o2 = offsetPolygons({square(0, 0, 10)}, 1, 0.01, jkRound, away);
  EXPECT_FALSE(contains(o2, {11, 11}));
  EXPECT_NEAR(polygonsArea(o2), 140 + kPi, 0.03);
  // A miter override widens the distance test's reach: the corner is kept.
  EXPECT_EQ(o1.size(), 1u);
}

TEST(OffsetPolygons, InwardHolesMergesAndSpikes) {
  struct Case {
    const char* name;
    PolygonSet set;
    double distance;
    JoinKind kind;
    std::size_t rings;
    double area;
  };
  const Polyline spiked{{0, 0}, {10, 0}, {10, 5}, {15, 5}, {10, 5}, {10, 10}, {0, 10}};
  const Case cases[] = {
      {"square -6 vanishes", {square(0, 0, 10)}, -6, jkRound, 0, 0},
      {"square -4", {square(0, 0, 10)}, -4, jkRound, 1, 4},
      {"hole shrinks",
       {square(0, 0, 20), reversedRing(square(6, 6, 8))},
       1,
       jkMiter,
       2,
       22 * 22 - 36},
      {"small hole vanishes",
       {square(0, 0, 20), reversedRing(square(9, 9, 2))},
       1.5,
       jkMiter,
       1,
       23 * 23},
      {"rings 1 apart merge", {square(0, 0, 4), square(5, 0, 4)}, 1, jkMiter, 1, 11 * 6},
      {"clockwise ring shrinks", {reversedRing(square(0, 0, 10))}, 1, jkRound, 0, 0},
      // The square grown, a strip 2 wide from x = 11 to 15, and its end.
      {"spike, round tip", {spiked}, 1, jkRound, 1, 140 + kPi + 2 * 4 + kPi / 2},
      {"spike, flat tip (miter)", {spiked}, 1, jkMiter, 1, 144 + 2 * 4},
      {"spike, flat tip (bevel)", {spiked}, 1, jkBevel, 1, 142 + 2 * 4},
  };
  for (const Case& c : cases) {
    PolygonSet out = offsetPolygons(c.set, c.distance, 0.001, c.kind, {});
    EXPECT_EQ(out.size(), c.rings) << c.name;
    EXPECT_NEAR(polygonsArea(out), c.area, 0.02) << c.name;
    test::expectValid(out, kClipScale, c.name);
  }
  EXPECT_NEAR(maxX(offsetPolygons({spiked}, 1, 0.001, jkRound, {})), 16, 1e-3);
  EXPECT_NEAR(maxX(offsetPolygons({spiked}, 1, 0.001, jkBevel, {})), 15, 1e-9);
}

// A clockwise ring with nothing round it shrinks to nothing, also where its
// corners' detours would leave loops of their own.
TEST(OffsetPolygons, LoneClockwiseRingLeavesNoSlivers) {
  Polyline circle = flattenPath(circlePath({0, 0}, 5), 0.002);
  Polyline cw(circle.rbegin(), circle.rend());
  for (double d : {0.3, 1.0}) {
    EXPECT_TRUE(offsetPolygons({cw}, d, 0.01, jkRound, {}).empty()) << d;
    EXPECT_TRUE(offsetPolygons({cw}, -d, 0.01, jkRound, {}).empty()) << d;
  }
}

TEST(OffsetPolygons, ZeroDistanceGivesTheMergedClean) {
  const PolygonSet messy{square(0, 0, 2),
                         square(1, 1, 2),
                         reversedRing(square(10, 0, 1)),
                         {{20, 0}, {21, 0}, {22, 0}, {22, 1}, {20, 1}}};
  for (double d : {0.0, 1e-13, -1e-13}) {
    PolygonSet out = offsetPolygons(messy, d, 0.01, jkRound, {});
    EXPECT_EQ(out, unionPolygons(messy, frPositive, kClipScale));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_DOUBLE_EQ(polygonsArea(out), 7 + 2);
    test::expectValid(out, kClipScale, "zero");
  }
  EXPECT_TRUE(offsetPolygons({}, 1, 0.01, jkRound, {}).empty());
  EXPECT_TRUE(offsetPolygons({{{0, 0}, {1, 1}}}, 1, 0.01, jkRound, {}).empty());
}

// Outlines with curves, sharp corners, holes and narrow waists.
std::vector<std::pair<std::string, PolygonSet>> oracleShapes() {
  auto ring = [](const Path& p) { return flattenPath(p, 0.01); };
  std::vector<std::pair<std::string, PolygonSet>> shapes;
  shapes.push_back({"star", {ring(starPath({0, 0}, 10, 6, 7, 0.3))}});
  shapes.push_back(
      {"rounded rect with holes",
       {ring(roundedRectPath(0, 0, 30, 20, 4)), reversedRing(ring(circlePath({8, 10}, 4))),
        reversedRing(ring(roundedRectPath(16, 4, 10, 12, 2)))}});
  shapes.push_back({"ellipse", {ring(ellipsePath({0, 0}, 12, 5))}});
  // Two 6 x 6 squares joined by a bridge 2 wide: inward offsets split it.
  shapes.push_back({"dumbbell",
                    {{{0, 0},
                      {6, 0},
                      {6, 2},
                      {10, 2},
                      {10, 0},
                      {16, 0},
                      {16, 6},
                      {10, 6},
                      {10, 4},
                      {6, 4},
                      {6, 6},
                      {0, 6}}}});
  shapes.push_back({"comb",
                    {{{0, 0},
                      {14, 0},
                      {14, 8},
                      {11, 8},
                      {11, 3},
                      {10, 3},
                      {10, 8},
                      {4, 8},
                      {4, 3},
                      {3, 3},
                      {3, 8},
                      {0, 8}}}});
  return shapes;
}

// Oracles: Clipper's offset (round and miter) and shapely's buffer (round,
// mitre and bevel): areas agree within what the tolerance allows along the
// boundary; rings are valid and oriented, and for round joins every sample
// point away from the boundary is inside exactly when it lies within the
// distance of the input region.
TEST(OffsetPolygons, AgreesWithClipperAndShapely) {
  const double tol = 0.01;
  const double distances[] = {0.5, 2, -0.3, -1.2, -3.5};
  const JoinKind kinds[] = {jkRound, jkMiter, jkBevel};
  const auto shapes = oracleShapes();
  test::TempDir dir;
  std::ofstream input(dir / "cases.txt");
  for (const auto& [name, set] : shapes) {
    for (double d : distances)
      for (JoinKind k : kinds) {
        input << d << ' ' << int(k) << ' ' << set.size();
        for (const Polyline& r : set) {
          input << ' ' << r.size();
          for (Vec2 p : r) input << ' ' << p.x << ' ' << p.y;
        }
        input << '\n';
      }
  }
  input.close();
  std::ofstream script(dir / "buffer.py");
  script << R"(import sys
from shapely.geometry import Polygon
for line in open(sys.argv[1]):
    w = line.split()
    d, kind, rings = float(w[0]), int(w[1]), int(w[2])
    pos, pts = 3, []
    for _ in range(rings):
        n = int(w[pos]); pos += 1
        pts.append([(float(w[pos + 2 * i]), float(w[pos + 2 * i + 1])) for i in range(n)])
        pos += 2 * n
    poly = Polygon(pts[0], pts[1:]).buffer(0)
    style = {0: 1, 1: 2, 2: 3}[kind]  # round, mitre, bevel
    out = poly.buffer(d, resolution=256, join_style=style, mitre_limit=4.0)
    print(repr(out.area))
)";
  script.close();
  std::istringstream shapely(test::runOrFail(std::string(test::kSystemPython) + " " +
                                             test::shellQuote((dir / "buffer.py").string()) + " " +
                                             test::shellQuote((dir / "cases.txt").string())));
  for (const auto& [name, set] : shapes) {
    double perimeter = 0;
    for (const Polyline& r : set) perimeter += polylineLength(r, true);
    for (double d : distances)
      for (JoinKind k : kinds) {
        std::string what = name + " d " + std::to_string(d) + " kind " + std::to_string(int(k));
        double expected = 0;
        ASSERT_TRUE(shapely >> expected);
        PolygonSet out = offsetPolygons(set, d, tol, k, {});
        test::expectValid(out, kClipScale, what);
        // The boundary moves by at most a tolerance: arcs inside their
        // circles, simplification, rounding to the grid.
        double allowance = (perimeter + 2 * kPi * std::abs(d)) * tol + 1e-3;
        double area = polygonsArea(out);
        EXPECT_NEAR(area, expected, allowance) << what << " (shapely)";
        // The raw rings exactly as offsetPolygon makes them, merged: the same
        // region (offsetPolygons meets inner corners without the detour), up to
        // the simplification within 0.4 tolerance.
        PolygonSet raw;
        for (const Polyline& r : set) raw.push_back(offsetPolygon(r, d, 0.6 * tol, k, {}));
        PolygonSet literal = unionPolygons(raw, frPositive, kClipScale);
        double outline = 0;
        for (const Polyline& r : out) outline += polylineLength(r, true);
        EXPECT_NEAR(polygonsArea(xorPolygons(out, literal)), 0, outline * 0.4 * tol + 1e-3)
            << what << " (raw rings)";
        if (k != jkBevel) {
          double clipper = test::clipperOffsetArea(
              set, d, 0.6 * tol, k == jkMiter ? ClipperLib::jtMiter : ClipperLib::jtRound,
              ClipperLib::etClosedPolygon);
          EXPECT_NEAR(area, clipper, allowance) << what << " (Clipper)";
        }
        if (k == jkRound) {
          Rect box = polylinesBounds(set);
          for (int i = 0; i <= 30; ++i)
            for (int j = 0; j <= 30; ++j) {
              Vec2 p{box.minX - 4 + (box.maxX - box.minX + 8) * (i + 0.31) / 30,
                     box.minY - 4 + (box.maxY - box.minY + 8) * (j + 0.57) / 30};
              double e = test::edgeDistance(set, p);
              if (std::abs(e - std::abs(d)) < 2 * tol) continue;
              bool in = test::windingOf(set, p) != 0;
              bool want = d > 0 ? (in || e < d) : (in && e > -d);
              ASSERT_EQ(test::windingOf(out, p), want ? 1 : 0)
                  << what << " at " << p.x << ", " << p.y;
            }
        }
      }
  }
}

}  // namespace
}  // namespace torlen
