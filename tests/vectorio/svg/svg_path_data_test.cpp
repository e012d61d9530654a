#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/constants.h"
#include "geometry/path/path.h"
#include "vectorio/svg/svg_steps.h"

namespace torlen {
namespace {

struct Subpath {
  bool closed;
  std::vector<Vec2> points;
};

std::vector<Subpath> subpathsOf(const std::vector<Path>& paths) {
  std::vector<Subpath> out;
  for (const Path& p : paths) {
    Subpath s{p.closed, {}};
    for (const Vertex& v : p.verts) s.points.push_back(v.p);
    out.push_back(s);
  }
  return out;
}

void expectSubpaths(std::string_view d, const std::vector<Subpath>& want) {
  SCOPED_TRACE(std::string(d));
  std::vector<Subpath> got = subpathsOf(parseSvgPathData(d));
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].closed, want[i].closed) << "subpath " << i;
    ASSERT_EQ(got[i].points.size(), want[i].points.size()) << "subpath " << i;
    for (std::size_t j = 0; j < want[i].points.size(); ++j) {
      EXPECT_EQ(got[i].points[j], want[i].points[j]) << "subpath " << i << " point " << j;
    }
  }
}

TEST(SvgPathData, CommandsRepeatsAndFaults) {
  struct Case {
    std::string_view d;
    std::vector<Subpath> want;
  };
  const Case cases[] = {
      {"M0 0 L10 0 10 10 Z", {{true, {{0, 0}, {10, 0}, {10, 10}}}}},
      {"M0 0 10 0 10 10", {{false, {{0, 0}, {10, 0}, {10, 10}}}}},
      {"m1 1 2 2", {{false, {{1, 1}, {3, 3}}}}},
      {"M0 0 L10 0 Z L0 10", {{true, {{0, 0}, {10, 0}}}, {false, {{0, 0}, {0, 10}}}}},
      {"M0,0L10,0zm5,5l1,1", {{true, {{0, 0}, {10, 0}}}, {false, {{5, 5}, {6, 6}}}}},
      {"L10 10", {{false, {{0, 0}, {10, 10}}}}},
      {"M0 0 L10 0 X 5", {{false, {{0, 0}, {10, 0}}}}},
      {"M0 0 L10 0 L5", {{false, {{0, 0}, {10, 0}}}}},    // missing argument
      {"M0 0 L10 0 Z 5 5", {{true, {{0, 0}, {10, 0}}}}},  // number after Z
      {"5 5 L1 1", {}},                                   // number before any command
      {"M5 5", {}},                                       // lone moveto
      {"M5 5 M1 1 L2 2", {{false, {{1, 1}, {2, 2}}}}},
      {"M1 2 3 4 m1 1 1 1", {{false, {{1, 2}, {3, 4}}}, {false, {{4, 5}, {5, 6}}}}},
      {"M0 0 H10 V10 h-5 v-5", {{false, {{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 5}}}}},
      {"M1.5.5L10-5", {{false, {{1.5, 0.5}, {10, -5}}}}},
      {"M-.5e2 0 l1e1 0", {{false, {{-50, 0}, {-40, 0}}}}},
      // A last point within 1e-6 of the first is moved onto it, then dropped.
      {"M0 0 L10 0 L10 10 L0.0000005 0 Z", {{true, {{0, 0}, {10, 0}, {10, 10}}}}},
      {"M0 0 L10 0 L10 10 L0.000002 0 Z", {{true, {{0, 0}, {10, 0}, {10, 10}, {0.000002, 0}}}}},
      {"M0 0 L0 0 Z", {{true, {{0, 0}}}}},  // the caller drops one-vertex paths
      {"M3 3 Z z L4 4", {{false, {{3, 3}, {4, 4}}}}},
      {"", {}},
      {"  \t", {}},
  };
  for (const Case& c : cases) expectSubpaths(c.d, c.want);
}

struct Curve {
  Vec2 c1, c2, end;
};

// The cubic segments of the data's single subpath.
std::vector<Curve> curvesOf(std::string_view d) {
  std::vector<Path> paths = parseSvgPathData(d);
  EXPECT_EQ(paths.size(), 1u) << d;
  std::vector<Curve> out;
  if (paths.empty()) return out;
  const std::vector<Vertex>& v = paths[0].verts;
  for (std::size_t i = 0; i + 1 < v.size(); ++i) {
    if (v[i].kind == skBezier) out.push_back({v[i].c1, v[i].c2, v[i + 1].p});
  }
  return out;
}

TEST(SvgPathData, SmoothCurvesReflectOnlyAfterTheirOwnKind) {
  struct Case {
    std::string_view d;
    Curve last;  // the last cubic segment
  };
  const Case cases[] = {
      {"M1 1 c1 1 2 2 3 3", {{2, 2}, {3, 3}, {4, 4}}},
      {"M0 0 C1 1 2 1 3 0 S5 -1 6 0", {{4, -1}, {5, -1}, {6, 0}}},
      {"M0 0 L3 0 S5 -1 6 0", {{3, 0}, {5, -1}, {6, 0}}},
      {"M0 0 C1 1 2 1 3 0 S5 -1 6 0 s1 1 2 0", {{7, 1}, {7, 1}, {8, 0}}},
      {"M0 0 Q3 3 6 0 S7 1 8 0", {{6, 0}, {7, 1}, {8, 0}}},  // S after Q: no reflection
      // Quadratics become cubics with controls 2/3 of the way to the control.
      {"M0 0 Q3 3 6 0", {{2, 2}, {4, 2}, {6, 0}}},
      {"M0 0 Q3 3 6 0 T12 0", {{8, -2}, {10, -2}, {12, 0}}},
      {"M0 0 Q3 3 6 0 T12 0 T18 0", {{14, 2}, {16, 2}, {18, 0}}},
      {"M0 0 T6 0", {{0, 0}, {2, 0}, {6, 0}}},
      {"M0 0 C1 1 2 1 3 0 T6 0", {{3, 0}, {4, 0}, {6, 0}}},  // T after C: none
      {"M0 0 q3 3 6 0 t6 0", {{8, -2}, {10, -2}, {12, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.d));
    std::vector<Curve> curves = curvesOf(c.d);
    ASSERT_FALSE(curves.empty());
    const Curve& got = curves.back();
    EXPECT_NEAR(got.c1.x, c.last.c1.x, 1e-12);
    EXPECT_NEAR(got.c1.y, c.last.c1.y, 1e-12);
    EXPECT_NEAR(got.c2.x, c.last.c2.x, 1e-12);
    EXPECT_NEAR(got.c2.y, c.last.c2.y, 1e-12);
    EXPECT_EQ(got.end, c.last.end);
  }
}

TEST(SvgPathData, Flags) {
  SvgCursor c{" 10,1 2"};
  EXPECT_EQ(scanSvgFlag(c), true);
  EXPECT_EQ(scanSvgFlag(c), false);
  EXPECT_EQ(scanSvgFlag(c), true);
  EXPECT_EQ(scanSvgFlag(c), std::nullopt);
  EXPECT_EQ(c.pos, 6u);
  // Compact flags: "1020" is large-arc 1, sweep 0, then x 20.
  std::vector<Path> compact = parseSvgPathData("M0 0 a10 10 0 1020 0");
  std::vector<Path> spaced = parseSvgPathData("M0 0 a10 10 0 1 0 20 0");
  ASSERT_EQ(compact.size(), 1u);
  ASSERT_EQ(spaced.size(), 1u);
  EXPECT_EQ(compact[0].verts.back().p, (Vec2{20, 0}));
  EXPECT_EQ(compact[0].verts[0].bulge, spaced[0].verts[0].bulge);
  // A flag other than 0 or 1 ends the data and drops the arc.
  EXPECT_TRUE(parseSvgPathData("M0 0 A10 10 0 2 1 20 0").empty());
}

Path arcFrom(Vec2 p0, double rx, double ry, double rotation, bool large, bool sweep, Vec2 p1) {
  Path path;
  addVertex(path, p0);
  svgArcToPath(path, p0, rx, ry, rotation, large, sweep, p1);
  return path;
}

TEST(SvgArcs, CircularArcsBecomeBulges) {
  // Half circle: one arc of bulge 1, the upper one on screen for sweep 1.
  Path half = arcFrom({0, 0}, 10, 10, 0, false, true, {20, 0});
  ASSERT_EQ(half.verts.size(), 2u);
  EXPECT_EQ(half.verts[0].kind, skArc);
  EXPECT_NEAR(half.verts[0].bulge, 1, 1e-12);
  EXPECT_NEAR(arcFromBulge(half.verts[0].p, half.verts[1].p, half.verts[0].bulge).center.y, 0,
              1e-12);
  Path other = arcFrom({0, 0}, 10, 10, 0, false, false, {20, 0});
  EXPECT_NEAR(other.verts[0].bulge, -1, 1e-12);

  // 270 degrees about (10, 0): two arcs of 135 degrees meeting halfway; a
  // rotation changes nothing on a circle.
  for (double rotation : {0.0, 45.0}) {
    SCOPED_TRACE(rotation);
    Path big = arcFrom({0, 0}, 10, 10, rotation, true, true, {10, 10});
    ASSERT_EQ(big.verts.size(), 3u);
    EXPECT_NEAR(big.verts[1].p.x, 17.071067811865476, 1e-12);
    EXPECT_NEAR(big.verts[1].p.y, -7.071067811865477, 1e-12);
    EXPECT_NEAR(big.verts[0].bulge, std::tan(0.75 * kPi / 4), 1e-12);
    EXPECT_EQ(big.verts[1].bulge, big.verts[0].bulge);
    EXPECT_EQ(big.verts[2].p, (Vec2{10, 10}));
  }

  // Radii too small for the chord grow to half of it; negative radii count
  // as their magnitude.
  for (double r : {5.0, -5.0}) {
    Path grown = arcFrom({0, 0}, r, r, 0, false, true, {100, 0});
    ASSERT_EQ(grown.verts.size(), 2u);
    ArcInfo arc = arcFromBulge(grown.verts[0].p, grown.verts[1].p, grown.verts[0].bulge);
    EXPECT_NEAR(arc.radius, 50, 1e-9);
  }
}

TEST(SvgArcs, EllipticalArcsBecomeCubicPieces) {
  // About 128.7 degrees: two pieces, the second ending exactly at the end.
  Path path = arcFrom({0, 0}, 10, 20, 30, false, true, {20, 0});
  ASSERT_EQ(path.verts.size(), 3u);
  EXPECT_EQ(path.verts[0].kind, skBezier);
  EXPECT_EQ(path.verts[1].kind, skBezier);
  EXPECT_EQ(path.verts[2].p, (Vec2{20, 0}));
  // Half an ellipse about (10, 0): two quarter pieces whose ends lie on it.
  std::vector<Path> whole = parseSvgPathData("M0 0 A10 20 0 1 1 20 0");
  ASSERT_EQ(whole.size(), 1u);
  for (const Vertex& v : whole[0].verts) {
    double e = (v.p.x - 10) * (v.p.x - 10) / 100 + v.p.y * v.p.y / 400;
    EXPECT_NEAR(e, 1, 1e-12) << v.p.x << " " << v.p.y;
  }
  EXPECT_EQ(whole[0].verts.size(), 3u);
}

TEST(SvgArcs, DegenerateArcs) {
  // Coinciding end points add nothing; a zero radius is a line.
  EXPECT_EQ(arcFrom({5, 5}, 10, 10, 0, false, true, {5, 5}).verts.size(), 1u);
  EXPECT_EQ(arcFrom({5, 5}, 10, 10, 0, false, true, {5 + 1e-13, 5}).verts.size(), 1u);
  std::vector<Path> zero = parseSvgPathData("M0 0 A0 10 0 0 1 20 0");
  ASSERT_EQ(zero.size(), 1u);
  EXPECT_EQ(zero[0].verts.size(), 2u);
  EXPECT_EQ(zero[0].verts[0].kind, skLine);

  // Radii, rotations and end points that leave the centre or the sweep
  // infinite or NaN give a line to the end point, never a NaN bulge or an
  // undefined piece count.
  const double huge = 1e308;
  struct Case {
    Vec2 p0, p1;
    double rx, ry, rotation;
  };
  const Case cases[] = {
      {{0, 0}, {huge, huge}, 1, 1, 0},
      {{-huge, 0}, {huge, 0}, 1, 2, 0},
      {{0, 0}, {1, 0}, 1e200, 1e200, 0},  // radii beyond what the chord can show
      {{0, 0}, {1, 0}, 1e200, 3e199, 10},
      {{0, 0}, {10, 3}, 5, 7, 1e308},  // the rotation overflows to infinity
      {{0, 0}, {10, 3}, std::numeric_limits<double>::infinity(), 7, 0},
      {{0, 0}, {10, 3}, 1e-11, 1e300, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p1.x << " " << c.rx << " " << c.ry << " " << c.rotation);
    for (bool large : {false, true}) {
      Path path = arcFrom(c.p0, c.rx, c.ry, c.rotation, large, !large, c.p1);
      ASSERT_EQ(path.verts.size(), 2u);
      EXPECT_EQ(path.verts[0].kind, skLine);
      EXPECT_EQ(path.verts[0].bulge, 0);
      EXPECT_EQ(path.verts[1].p, c.p1);
    }
  }
}

}  // namespace
}  // namespace torlen
