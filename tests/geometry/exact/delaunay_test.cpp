// Oracles: scipy.spatial.Delaunay (Qhull) for points in general position, and
// structural checks by the exact predicates for degenerate sets.
#include "geometry/exact/delaunay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <vector>

#include "geometry/exact/delaunay_steps.h"
#include "geometry/exact/predicates.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using Index = std::int64_t;
using Triple = std::array<Index, 3>;

double orient(Vec2 a, Vec2 b, Vec2 c) { return orient2d(a.x, a.y, b.x, b.y, c.x, c.y); }

std::set<Triple> triangleSet(const Triangulation& t) {
  std::set<Triple> s;
  for (std::size_t k = 0; k < t.triangles.size(); k += 3) {
    Triple tr{t.triangles[k], t.triangles[k + 1], t.triangles[k + 2]};
    std::sort(tr.begin(), tr.end());
    s.insert(tr);
  }
  return s;
}

// Points of the input that belong to no triangle.
std::set<Index> leftOut(const Triangulation& t) {
  std::vector<bool> used(t.points.size());
  for (Index v : t.triangles) used[v] = true;
  std::set<Index> out;
  for (std::size_t i = 0; i < used.size(); ++i)
    if (!used[i]) out.insert(static_cast<Index>(i));
  return out;
}

// Every triangle clockwise, half-edges symmetric and matching, every interior
// edge locally Delaunay, the hull convex, clockwise and exactly the edges
// without a twin, and 2n - h - 2 triangles for the n points that took part.
void expectValid(const Triangulation& t) {
  const std::vector<Vec2>& p = t.points;
  const auto& tri = t.triangles;
  const auto& half = t.halfedges;
  ASSERT_EQ(tri.size(), half.size());
  ASSERT_EQ(tri.size() % 3, 0u);
  for (std::size_t k = 0; k < tri.size(); k += 3)
    if (!(orient(p[tri[k]], p[tri[k + 1]], p[tri[k + 2]]) < 0)) FAIL() << "triangle " << k / 3;
  std::vector<std::pair<Index, Index>> open;
  for (Index e = 0; e < static_cast<Index>(half.size()); ++e) {
    Index f = half[e];
    if (f == -1) {
      open.push_back({tri[e], tri[nextHalfedge(e)]});
      continue;
    }
    if (half[f] != e || tri[e] != tri[nextHalfedge(f)] || tri[f] != tri[nextHalfedge(e)]) {
      FAIL() << "half-edges " << e << " and " << f << " do not match";
    }
    Vec2 a = p[tri[e]], b = p[tri[nextHalfedge(e)]], c = p[tri[prevHalfedge(e)]];
    Vec2 d = p[tri[prevHalfedge(f)]];
    // Clockwise triangle: a point inside its circle gives a negative sign.
    if (incircle(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y) < 0) FAIL() << "half-edge " << e;
  }
  const auto& hull = t.hull;
  std::vector<std::pair<Index, Index>> hullEdges;
  for (std::size_t k = 0; k < hull.size(); ++k) {
    Index a = hull[k], b = hull[(k + 1) % hull.size()], c = hull[(k + 2) % hull.size()];
    EXPECT_LE(orient(p[a], p[b], p[c]), 0) << "hull turn at " << b;
    hullEdges.push_back({a, b});
  }
  std::sort(open.begin(), open.end());
  std::sort(hullEdges.begin(), hullEdges.end());
  EXPECT_EQ(hullEdges, open);
  auto n = static_cast<Index>(p.size() - leftOut(t).size());
  if (!tri.empty()) {
    EXPECT_EQ(triangleCount(t), 2 * n - static_cast<Index>(hull.size()) - 2);
  }
}

bool isEmpty(const Triangulation& t) {
  return t.triangles.empty() && t.halfedges.empty() && t.hull.empty();
}

// The sweep laid out by place gives the very same arrays, ties included.
void expectSameByPlace(const Triangulation& t, std::span<const Vec2> points) {
  Triangulation p = delaunayByPlace(points);
  EXPECT_EQ(p.triangles, t.triangles) << points.size();
  EXPECT_EQ(p.halfedges, t.halfedges) << points.size();
  EXPECT_EQ(p.hull, t.hull) << points.size();
}

TEST(Delaunay, SmallSets) {
  EXPECT_TRUE(isEmpty(delaunay(std::vector<Vec2>{})));
  EXPECT_TRUE(isEmpty(delaunay(std::vector<Vec2>{{0, 0}, {1, 1}})));
  EXPECT_TRUE(isEmpty(delaunay(std::vector<Vec2>{{0, 0}, {1, 1}, {2, 2}})));
  EXPECT_TRUE(isEmpty(delaunay(std::vector<Vec2>{{3, 3}, {3, 3}, {3, 3}, {3, 3}})));
  EXPECT_EQ(delaunay(std::vector<Vec2>{{0, 0}, {1, 1}}).points.size(), 2u);

  Triangulation square = delaunay(std::vector<Vec2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  expectValid(square);
  EXPECT_EQ(triangleCount(square), 2);
  EXPECT_EQ(std::count(square.halfedges.begin(), square.halfedges.end(), -1), 4);
  EXPECT_EQ(square.hull.size(), 4u);

  // Cocircular: incircle is exactly 0, so no flip and no endless cycle.
  Triangulation round = delaunay(std::vector<Vec2>{{1, 0}, {0, 1}, {-1, 0}, {0, -1}});
  expectValid(round);
  EXPECT_EQ(triangleCount(round), 2);
}

TEST(Delaunay, DuplicatesAndNonFinitePointsAreLeftOut) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::vector<Vec2> points;
    std::set<Index> out;
  };
  const Case cases[] = {
      {{{0, 0}, {4, 0}, {0, 4}, {4, 4}, {4, 4}}, {4}},
      {{{0, 0}, {4, 0}, {nan, 1}, {0, 4}, {1, inf}, {4, 4}, {-inf, nan}}, {2, 4, 6}},
      // The box and the seeds ignore the infinite point.
      {{{inf, 0}, {0, 0}, {1, 0}, {0, 1}}, {0}},
  };
  for (const Case& c : cases) {
    Triangulation t = delaunay(c.points);
    expectValid(t);
    EXPECT_EQ(t.points.size(), c.points.size());
    EXPECT_EQ(leftOut(t), c.out);
  }
  // Of a near pair whichever comes second in insertion order is left out.
  Triangulation t = delaunay(std::vector<Vec2>{{0, 0}, {4, 0}, {0, 4}, {5, 6}, {5 + 1e-13, 6}});
  expectValid(t);
  EXPECT_EQ(leftOut(t).size(), 1u);
  EXPECT_TRUE(leftOut(t).count(3) || leftOut(t).count(4));
}

TEST(Delaunay, ExactlyCollinearSeedsGiveNoFlatTriangle) {
  // On y = 0.75 x exactly, yet their rounded circumradius is finite (2.6e37).
  const std::vector<Vec2> line{{0x1.2245bd5fbb684p-3, 0x1.b3689c0f991c6p-4},
                               {0x1.22eb92502319p+5, 0x1.b4615b7834a58p+4},
                               {0x1.7382d1e77ae64p+9, 0x1.16a21d6d9c2cbp+9}};
  ASSERT_TRUE(std::isfinite(circumradius2(line[0], line[1], line[2])));
  EXPECT_TRUE(isEmpty(delaunay(line)));
  std::vector<Vec2> withApex = line;
  withApex.push_back({3, 40});
  Triangulation t = delaunay(withApex);
  expectValid(t);
  EXPECT_EQ(triangleCount(t), 2);
}

TEST(Delaunay, HullHashKeys) {
  EXPECT_EQ(pseudoAngle(-1, 0), 0);
  EXPECT_EQ(pseudoAngle(0, -1), 0.25);
  EXPECT_EQ(pseudoAngle(1, 0), 0.5);
  EXPECT_EQ(pseudoAngle(0, 1), 0.75);
  EXPECT_TRUE(std::isnan(pseudoAngle(0, 0)));
  const Vec2 centre{2, 3};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(hullHashKey(centre, centre, 7), 0);  // 0/0
  EXPECT_EQ(hullHashKey({nan, 3}, centre, 7), 0);
  EXPECT_EQ(hullHashKey({2, 1e308}, {2, -1e308}, 7), 5);
  EXPECT_EQ(hullHashKey({1, 3}, centre, 7), 0);
  EXPECT_EQ(hullHashKey({3, 3}, centre, 8), 4);
  // Just below (-1, 0) the angle is within rounding of 1 and wraps to bucket 0.
  EXPECT_EQ(hullHashKey({1, 3 - 1e-300}, centre, 7), 0);
  for (double a = 0; a < 6.3; a += 0.01) {
    Index k = hullHashKey({2 + std::cos(a), 3 + std::sin(a)}, centre, 13);
    EXPECT_GE(k, 0);
    EXPECT_LT(k, 13);
  }
}

// scipy's triangles as sorted index triples, one line per point set.
std::vector<std::set<Triple>> scipyTriangles(const std::vector<std::vector<Vec2>>& sets) {
  test::TempDir dir;
  std::ofstream in(dir / "points.txt");
  in.precision(17);
  for (const auto& set : sets) {
    in << set.size() << '\n';
    for (Vec2 p : set) in << p.x << ' ' << p.y << '\n';
  }
  in.close();
  std::ofstream script(dir / "tri.py");
  script << R"(import sys
import numpy as np
from scipy.spatial import Delaunay
tokens = open(sys.argv[1]).read().split()
pos = 0
while pos < len(tokens):
    n = int(tokens[pos]); pos += 1
    pts = np.array(tokens[pos:pos + 2 * n], dtype=float).reshape(n, 2); pos += 2 * n
    s = np.sort(Delaunay(pts).simplices, axis=1)
    print(len(s), ' '.join(str(v) for v in s.ravel()))
)";
  script.close();
  std::istringstream result(test::runOrFail(std::string(test::kSystemPython) + " " +
                                            test::shellQuote((dir / "tri.py").string()) + " " +
                                            test::shellQuote((dir / "points.txt").string())));
  std::vector<std::set<Triple>> out;
  for (std::size_t k = 0; k < sets.size(); ++k) {
    std::size_t count = 0;
    result >> count;
    std::set<Triple> s;
    for (std::size_t i = 0; i < count; ++i) {
      Triple tr;
      result >> tr[0] >> tr[1] >> tr[2];
      s.insert(tr);
    }
    out.push_back(s);
  }
  return out;
}

TEST(Delaunay, GeneralPositionMatchesScipy) {
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<std::vector<Vec2>> sets;
  for (int n : {5, 50, 1000, 20000, 100000}) {
    std::vector<Vec2> pts(n);
    for (Vec2& p : pts) p = {unit(rng) * 100, unit(rng) * 60};
    sets.push_back(pts);
  }
  // Boundary samples of nested rings, jittered a little as the medial axis does.
  std::vector<Vec2> rings;
  for (int ring = 1; ring <= 4; ++ring)
    for (int k = 0; k < 400 * ring; ++k) {
      double a = 2 * M_PI * k / (400 * ring);
      rings.push_back({ring * std::cos(a) + 1e-6 * (unit(rng) - 0.5),
                       0.6 * ring * std::sin(a) + 1e-6 * (unit(rng) - 0.5)});
    }
  sets.push_back(rings);
  std::vector<std::set<Triple>> expected = scipyTriangles(sets);
  for (std::size_t k = 0; k < sets.size(); ++k) {
    Triangulation t = delaunay(sets[k]);
    EXPECT_TRUE(leftOut(t).empty());
    EXPECT_EQ(triangleSet(t), expected[k]) << "set " << k << " of " << sets[k].size();
    if (sets[k].size() <= 20000) expectValid(t);
    expectSameByPlace(t, sets[k]);
  }
}

TEST(Delaunay, DegenerateSetsAreValid) {
  std::vector<std::vector<Vec2>> sets;
  // An integer grid: every cell is a cocircular quad.
  std::vector<Vec2> grid;
  for (int y = 0; y < 316; ++y)
    for (int x = 0; x < 316; ++x) grid.push_back({static_cast<double>(x), static_cast<double>(y)});
  sets.push_back(grid);
  // A small grid at a scale whose coordinates are not exact in binary.
  std::vector<Vec2> tenths;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) tenths.push_back({x * 0.1, y * 0.1});
  sets.push_back(tenths);
  // Collinear runs along the axes and a diagonal, with a few points off them.
  std::vector<Vec2> runs;
  for (int k = 1; k <= 500; ++k) {
    runs.push_back({static_cast<double>(k), 0});
    runs.push_back({0, static_cast<double>(k)});
    runs.push_back({k * 0.5, k * 0.5});
  }
  runs.push_back({100, -3});
  runs.push_back({-7, 250});
  sets.push_back(runs);
  // Every integer point of one circle (radius 5525 has many), then with its
  // centre.
  std::vector<Vec2> circle;
  const long long r = 5525;
  for (long long x = -r; x <= r; ++x) {
    auto y = static_cast<long long>(std::llround(std::sqrt(static_cast<double>(r * r - x * x))));
    if (x * x + y * y != r * r) continue;
    circle.push_back({static_cast<double>(x), static_cast<double>(y)});
    if (y != 0) circle.push_back({static_cast<double>(x), static_cast<double>(-y)});
  }
  ASSERT_GT(circle.size(), 50u);
  sets.push_back(circle);
  circle.push_back({0, 0});
  sets.push_back(circle);
  for (const auto& set : sets) {
    Triangulation t = delaunay(set);
    EXPECT_TRUE(leftOut(t).empty()) << set.size();
    expectValid(t);
    expectSameByPlace(t, set);
  }

  // Exact duplicates on a grid, where a copy may follow another point of the
  // same distance and then sees no hull edge, and near duplicates (1e-13
  // apart) at random points, which follow their twin: one of each cluster
  // takes part. The last point puts the box centre on a grid point, so the
  // seeds are grid points (a seed skips the points after it in insertion
  // order, but its near twin may come first).
  std::mt19937_64 rng(4);
  std::uniform_real_distribution<double> unitX(30, 50), unitY(0, 50);
  std::vector<Vec2> dupes;
  std::vector<int> cluster;
  for (int k = 0; k < 1800; ++k) {
    Vec2 at = k < 900 ? Vec2{static_cast<double>(k % 30), static_cast<double>(k / 30)}
                      : Vec2{unitX(rng), unitY(rng)};
    int copies = 1 + k % 3;
    for (int c = 0; c < copies; ++c) {
      double off = k < 900 || c == 0 ? 0 : c * 1e-13;
      dupes.push_back({at.x + off, at.y - off});
      cluster.push_back(k);
    }
  }
  dupes.push_back({50, 50});
  cluster.push_back(1800);
  Triangulation t = delaunay(dupes);
  expectValid(t);
  std::set<Index> out = leftOut(t);
  std::map<int, int> taking;
  for (std::size_t i = 0; i < dupes.size(); ++i)
    if (!out.count(static_cast<Index>(i))) ++taking[cluster[i]];
  EXPECT_EQ(taking.size(), 1801u);
  for (auto [c, count] : taking) EXPECT_EQ(count, 1) << "cluster " << c;
}

}  // namespace
}  // namespace torlen
