/*
 * Checks which points simplifyPolyline3 keeps and how mergeStraightRuns joins feed moves. Planar
 * random walks are compared with shapely, run once in Python over a single text input, so writing
 * and reading must nest walks and tolerances in the same order. Small hand-made lines then cover
 * reversals, repeated points, height and NaN, and the last test covers what splits a run of moves.
 */
#include "toolpaths/cutorder/straight_runs.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "toolpaths/toolpath_fixtures.h"

namespace torlen {
namespace {

// Needs a flag in keep for each point, as keep is indexed without a check.
std::vector<Vec3> keptPoints(const std::vector<Vec3>& points, const std::vector<bool>& keep) {
  std::vector<Vec3> out;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (keep[i]) out.push_back(points[i]);
  }
  return out;
}

// Oracle: shapely's LineString.simplify without topology preservation (GEOS's Douglas-Peucker),
// on planar random walks.
TEST(SimplifyPolyline3, PlanarRunsMatchShapely) {
  std::mt19937 rng(23);
  std::normal_distribution<double> step(0, 0.05);
  const double tolerances[] = {0.002, 0.01, 0.1, 1};
  std::vector<std::vector<Vec3>> walks;
  std::string input;
  for (int w = 0; w < 6; ++w) {
    std::vector<Vec3> walk{{0, 0, -1.5}};
    for (int i = 0; i < 200; ++i) {
      // The 0.02 added to x makes the walk drift forward, and z stays constant so that a planar
      // simplifier is a fair reference.
      walk.push_back(walk.back() + Vec3{step(rng) + 0.02, step(rng), 0});
    }
    walks.push_back(walk);
    for (double tolerance : tolerances) {
      // Full precision here and %r in the script carry the doubles through text unchanged, which
      // the exact comparison below relies on.
      input += test::fullPrecision(tolerance) + " " + std::to_string(walk.size()) + "\n";
      for (Vec3 p : walk) input += test::fullPrecision(p.x) + " " + test::fullPrecision(p.y) + "\n";
    }
  }
  std::istringstream out(test::runPythonOracle(R"(import sys
from shapely.geometry import LineString
tokens = open(sys.argv[1]).read().split()
pos = 0
while pos < len(tokens):
    tol = float(tokens[pos]); n = int(tokens[pos + 1]); pos += 2
    pts = [(float(tokens[pos + 2 * i]), float(tokens[pos + 2 * i + 1])) for i in range(n)]
    pos += 2 * n
    out = list(LineString(pts).simplify(tol, preserve_topology=False).coords)
    print(len(out), ' '.join('%r %r' % p for p in out))
)",
                                               input));
  for (const std::vector<Vec3>& walk : walks) {
    for (double tolerance : tolerances) {
      std::size_t n = 0;
      ASSERT_TRUE(out >> n);
      std::vector<Vec3> expected(n);
      for (Vec3& p : expected) {
        out >> p.x >> p.y;
        // Only x and y went to Python, so the walk's constant height is put back before comparing.
        p.z = -1.5;
      }
      EXPECT_EQ(keptPoints(walk, simplifyPolyline3(walk, tolerance, false)), expected)
          << "tolerance " << tolerance;
    }
  }
}

TEST(SimplifyPolyline3, ReversalsAndDegenerateInput) {
  // Back and forth along X, each turn within 0.001 of the line.
  const std::vector<Vec3> zigzag{{0, 0, 0}, {10, 0.001, 0}, {0, 0, 0}, {10, 0, 0}, {5, 0, 0}};
  // The three inner points are all turning points, so with the last argument true they stay
  // although each lies within the tolerance.
  EXPECT_EQ(simplifyPolyline3(zigzag, 0.002, true),
            (std::vector<bool>{true, true, true, true, true}));
  std::vector<bool> plain = simplifyPolyline3(zigzag, 0.002, false);
  EXPECT_TRUE(plain.front() && plain.back());
  // Repeated points are no turn.
  const std::vector<Vec3> still{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  EXPECT_EQ(simplifyPolyline3(still, 0.002, true), (std::vector<bool>{true, false, true}));
  // A 3D kink is measured in 3D.
  const std::vector<Vec3> dip{{0, 0, 0}, {5, 0, -1}, {10, 0, 0}};
  // Seen from above the middle point lies on the chord; only its 1 of depth, more than 0.5, keeps
  // it.
  EXPECT_EQ(simplifyPolyline3(dip, 0.5, false), (std::vector<bool>{true, true, true}));
  EXPECT_TRUE(simplifyPolyline3({}, 1, true).empty());
  EXPECT_EQ(simplifyPolyline3(std::vector<Vec3>{{1, 1, 1}}, 1, true), std::vector<bool>{true});
  const std::vector<Vec3> nan{{0, 0, 0}, {NAN, 1, 0}, {2, 0, 0}};
  EXPECT_EQ(simplifyPolyline3(nan, 0.1, false), (std::vector<bool>{true, false, true}));
}

TEST(MergeStraightRuns, CollinearFeedsBecomeOneAndDwellsSplitRuns) {
  ToolpathPtr tp = newToolpath("P", "Profile", test::endMill(3));
  // Starting at the height of the cuts keeps the first feed level, so it can join the run.
  tp->homeZ = 0;
  for (int i = 1; i <= 10; ++i) addFeed(*tp, i, 0, 0, 800);
  mergeStraightRuns(*tp);
  ASSERT_EQ(tp->moves.size(), 1u);
  EXPECT_EQ(tp->moves[0], (Move{mkFeed, 10, 0, 0, 0, 0, 800, 0, 0}));

  tp->moves.clear();
  for (int i = 1; i <= 10; ++i) addFeed(*tp, i, 0, 0, 800);
  tp->moves[4].dwell = 1;
  tp->moves[7].feed = 900;  // a new run starts at a new feed
  mergeStraightRuns(*tp);
  std::vector<double> ends;
  for (const Move& m : tp->moves) ends.push_back(m.x);
  // The dwell sits on the move to 5 and the new feed on the move to 8. So 1 to 4 merge, 5 stands
  // alone, 6 and 7 merge, 8 stands alone, and 9 and 10 merge at the old feed.
  EXPECT_EQ(ends, (std::vector<double>{4, 5, 7, 8, 10}));
  EXPECT_EQ(tp->moves[1].dwell, 1);

  // Back and forth with keepReversals keeps the turning points.
  ToolpathPtr edge = newToolpath("E", "Edge Form", test::endMill(3));
  edge->homeZ = 0;
  edge->keepReversals = true;
  for (double x : {5.0, 10.0, 5.0, 0.0, 5.0, 10.0}) addFeed(*edge, x, 0, 0, 0);
  mergeStraightRuns(*edge);
  ends.clear();
  for (const Move& m : edge->moves) ends.push_back(m.x);
  // The path turns at 10 and at 0, and the final 10 is its end; each 5 is only passed through, so
  // it goes.
  EXPECT_EQ(ends, (std::vector<double>{10, 0, 10}));
}

}  // namespace
}  // namespace torlen
