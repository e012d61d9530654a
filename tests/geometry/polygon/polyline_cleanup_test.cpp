#include "geometry/polygon/polyline_cleanup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "geometry/polygon/polyline.h"
#include "support/test_support.h"

namespace torlen {
namespace {

TEST(DropDuplicatePoints, ExactAndTolerantRepeats) {
  struct Case {
    Polyline points;
    double tol;
    bool closed;
    Polyline expected;
  };
  const Case cases[] = {
      {{{0, 0}, {0, 0}, {1, 0}, {1, 1e-12}, {1, 1}},
       0,
       false,
       {{0, 0}, {1, 0}, {1, 1e-12}, {1, 1}}},
      {{{0, 0}, {0, 0}, {1, 0}, {1, 1e-12}, {1, 1}}, 1e-9, false, {{0, 0}, {1, 0}, {1, 1}}},
      // compared with the last kept point, not the last input point
      {{{0, 0}, {0.6, 0}, {1.2, 0}, {1.8, 0}}, 1, false, {{0, 0}, {1.2, 0}}},
      {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}, 0, true, {{0, 0}, {1, 0}, {1, 1}}},
      {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}, 0, false, {{0, 0}, {1, 0}, {1, 1}, {0, 0}}},
      {{{3, 3}, {3, 3}}, 0, true, {{3, 3}}},
      {{}, 0, true, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(dropDuplicatePoints(c.points, c.tol, c.closed), c.expected);
}

TEST(DropCollinearPoints, StraightCornersGoSpikesAndRealCornersStay) {
  struct Case {
    Polyline ring;
    double tol;
    Polyline expected;
  };
  const Case cases[] = {
      {{{0, 0}, {1, 0}, {2, 0}, {2, 2}, {1, 2}, {0, 2}, {0, 1}},
       1e-9,
       {{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
      // a reversal stays although its three points are collinear
      {{{0, 0}, {4, 0}, {2, 0}, {2, 3}}, 1e-9, {{0, 0}, {4, 0}, {2, 0}, {2, 3}}},
      // a shallow bend: kept at a fine tolerance, dropped at a coarse one
      {{{0, 0}, {1, 0.01}, {2, 0}, {1, 3}}, 1e-4, {{0, 0}, {1, 0.01}, {2, 0}, {1, 3}}},
      {{{0, 0}, {1, 0.01}, {2, 0}, {1, 3}}, 0.01, {{0, 0}, {2, 0}, {1, 3}}},
      // a repeated corner stays once; the repeat does not hide it
      {{{0, 0}, {2, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}, 1e-9, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
      {{{0, 0}, {5, 5}}, 1, {{0, 0}, {5, 5}}},
  };
  for (const Case& c : cases) EXPECT_EQ(dropCollinearPoints(c.ring, c.tol), c.expected);
}

TEST(DensifyPolyline, CutsEdgesIntoEqualPieces) {
  struct Case {
    Polyline points;
    double maxStep;
    bool closed;
    Polyline expected;
  };
  const Polyline tri{{0, 0}, {4, 0}, {4, 3}};
  const Case cases[] = {
      {{{0, 0}, {3, 0}}, 1, false, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {{{0, 0}, {3, 0}}, 1.1, false, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {tri, 2.5, true, {{0, 0}, {2, 0}, {4, 0}, {4, 1.5}, {4, 3}, {2, 1.5}}},
      {tri, 100, false, tri},
      {tri, 100, true, tri},
      {tri, 0, true, tri},
      {tri, -1, false, tri},
      {tri, NAN, false, tri},
      {{{5, 5}}, 1, false, {{5, 5}}},
      {{}, 1, false, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(densifyPolyline(c.points, c.maxStep, c.closed), c.expected);
}

TEST(DensifyPolyline, PieceCountPerEdgeIsCapped) {
  // A step far below the edge length would otherwise ask for 1e300 points.
  Polyline out = densifyPolyline(Polyline{{0, 0}, {1, 0}}, 1e-300, false);
  EXPECT_EQ(out.size(), static_cast<std::size_t>(kMaxDensifyPieces) + 1);
  EXPECT_EQ(out.back(), (Vec2{1, 0}));
}

TEST(SimplifyPolyline, LinesZigzagsAndTheStrictTolerance) {
  Polyline line;
  for (int i = 0; i < 100; ++i) line.push_back({i * 0.5, i * 0.25});
  EXPECT_EQ(simplifyPolyline(line, 1e-9), (Polyline{line.front(), line.back()}));

  Polyline zigzag;
  for (int i = 0; i <= 10; ++i) zigzag.push_back({double(i), i % 2 ? 0.5 : 0.0});
  EXPECT_EQ(simplifyPolyline(zigzag, 0.5).size(), 2u);  // peaks exactly tol away
  EXPECT_GT(simplifyPolyline(zigzag, 0.4999).size(), 2u);

  // A chord of zero length measures from its end point.
  const Polyline loop{{0, 0}, {3, 4}, {1, 0}, {0, 0}};
  EXPECT_EQ(simplifyPolyline(loop, 4.9), (Polyline{{0, 0}, {3, 4}, {0, 0}}));
  EXPECT_EQ(simplifyPolyline(loop, 5), (Polyline{{0, 0}, {0, 0}}));

  const Polyline two{{0, 0}, {1, 1}};
  EXPECT_EQ(simplifyPolyline(two, 1), two);
  EXPECT_EQ(simplifyPolyline(zigzag, NAN), (Polyline{zigzag.front(), zigzag.back()}));
}

// Oracle: GEOS's Douglas-Peucker through shapely (simplify without topology
// preservation), on random walks.
TEST(SimplifyPolyline, MatchesShapelyDouglasPeucker) {
  std::mt19937 rng(3);
  std::normal_distribution<double> step(0, 1);
  const double tols[] = {0.1, 0.5, 2, 6};
  std::vector<Polyline> walks;
  for (int w = 0; w < 8; ++w) {
    Polyline walk{{0, 0}};
    for (int i = 0; i < 300; ++i) walk.push_back(walk.back() + Vec2{step(rng) + 0.3, step(rng)});
    walks.push_back(walk);
  }

  test::TempDir dir;
  std::ofstream in(dir / "cases.txt");
  in.precision(17);
  for (const Polyline& walk : walks)
    for (double tol : tols) {
      in << tol << ' ' << walk.size() << '\n';
      for (Vec2 p : walk) in << p.x << ' ' << p.y << '\n';
    }
  in.close();
  std::ofstream script(dir / "dp.py");
  script << R"(import sys
from shapely.geometry import LineString
tokens = open(sys.argv[1]).read().split()
pos = 0
while pos < len(tokens):
    tol = float(tokens[pos]); n = int(tokens[pos + 1]); pos += 2
    pts = [(float(tokens[pos + 2 * i]), float(tokens[pos + 2 * i + 1])) for i in range(n)]
    pos += 2 * n
    out = list(LineString(pts).simplify(tol, preserve_topology=False).coords)
    print(len(out), ' '.join('%r %r' % p for p in out))
)";
  script.close();
  std::istringstream result(test::runOrFail(std::string(test::kSystemPython) + " " +
                                            test::shellQuote((dir / "dp.py").string()) + " " +
                                            test::shellQuote((dir / "cases.txt").string())));
  for (const Polyline& walk : walks)
    for (double tol : tols) {
      std::size_t n = 0;
      ASSERT_TRUE(result >> n);
      Polyline expected(n);
      for (Vec2& p : expected) result >> p.x >> p.y;
      Polyline got = simplifyPolyline(walk, tol);
      EXPECT_EQ(got, expected) << "tol " << tol;
      EXPECT_GT(got.size(), 2u);
    }
}

TEST(SimplifyRing, CornersKeptAndCollapsesRefused) {
  const Polyline square{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
  EXPECT_EQ(simplifyRing(square, 0.01), (Polyline{{0, 0}, {2, 0}, {2, 2}, {0, 2}}));
  // Starting mid-side, the start point stays (it splits the ring).
  const Polyline rotated{{1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {0, 0}};
  EXPECT_EQ(simplifyRing(rotated, 0.01), (Polyline{{1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}));

  // A thin sliver would leave two points: it comes back as it was.
  const Polyline sliver{{0, 0}, {5, 0.01}, {10, 0}, {5, -0.01}};
  EXPECT_EQ(simplifyRing(sliver, 0.1), sliver);
  EXPECT_EQ(simplifyRing(square, 0), square);
  EXPECT_EQ(simplifyRing(square, -1), square);
  EXPECT_EQ(simplifyRing(square, NAN), square);
  const Polyline tri{{0, 0}, {1, 0}, {0, 1}};
  EXPECT_EQ(simplifyRing(tri, 5), tri);
}

}  // namespace
}  // namespace torlen
