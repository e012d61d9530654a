/*
 * Checks the measured distance between two paths, first on squares whose answers can be worked out
 * by hand, then against an independent implementation. The middle test takes the steps on bare
 * polylines: cutting one into segments, then finding the largest distance from a set of points to
 * them. The random and glyph pairs are flattened, measured in a single Python run and matched back
 * to their results by index.
 */
#include "geometry/fit/fit_deviation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include "fit_fixtures.h"
#include "geometry/path/flatten.h"
#include "geometry/path/path_build.h"
#include "geometry/path/path_transform.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// The first corner is not repeated; the edge from (0, 1) back to (0, 0) exists only where closed
// is passed as true.
const Polyline kSquare{{0, 0}, {1, 0}, {1, 1}, {0, 1}};

TEST(PathDeviation, ExactCases) {
  Path square = pathFromPoints(kSquare, true);
  EXPECT_EQ(pathDeviation(square, square, 0.01), 0);
  Path moved = pathFromPoints(Polyline{{0.3, 0}, {1.3, 0}, {1.3, 1}, {0.3, 1}}, true);
  EXPECT_DOUBLE_EQ(pathDeviation(square, moved, 0.01), 0.3);
  EXPECT_EQ(pathDeviation(square, Path{}, 0.01), 0);
  EXPECT_EQ(pathDeviation(Path{}, square, 0.01), 0);
  // Far beyond twice the other path's extent.
  Path far = pathFromPoints(Polyline{{1000, 0}, {1001, 0}, {1001, 1}, {1000, 1}}, true);
  EXPECT_DOUBLE_EQ(pathDeviation(square, far, 0.01), 1000);
}

TEST(SegmentsOfPolyline, EdgesClosingEdgeAndSinglePoint) {
  EXPECT_EQ(segmentsOfPolyline(kSquare, true).size(), 4u);
  EXPECT_EQ(segmentsOfPolyline(kSquare, false).size(), 3u);
  EXPECT_EQ(segmentsOfPolyline(kSquare, true).back(), (Polyline{{0, 1}, {0, 0}}));
  EXPECT_EQ(segmentsOfPolyline(Polyline{{2, 3}}, false), (std::vector<Polyline>{{{2, 3}, {2, 3}}}));
  EXPECT_TRUE(segmentsOfPolyline(Polyline{}, true).empty());
  // An open polyline has no closing edge to measure to.
  const Polyline across{{-0.1, 0.5}, {0.1, 0.5}};  // the closing edge runs along x = 0
  EXPECT_NEAR(maxDistanceToSegments(across, segmentsOfPolyline(kSquare, true)), 0.1, 1e-15);
  // Without the edge on x = 0, (-0.1, 0.5) is nearest to the corners (0, 0) and (0, 1), and 0.1^2
  // + 0.5^2 = 0.26.
  EXPECT_DOUBLE_EQ(maxDistanceToSegments(across, segmentsOfPolyline(kSquare, false)),
                   std::sqrt(0.26));
  // A NaN point has no distance.
  const Polyline points{{0, 3}, {NAN, 1}, {0.5, -1}};
  // (0, 3) is 2 above the top edge and (0.5, -1) is 1 below the bottom, so the NaN between them
  // must neither become the maximum nor reset it.
  EXPECT_DOUBLE_EQ(maxDistanceToSegments(points, segmentsOfPolyline(kSquare, true)), 2);
}

// Oracle: shapely's hausdorff_distance (GEOS's discrete Hausdorff distance,
// vertex to segment both ways) of the same flattened polylines.
TEST(PathDeviation, MatchesShapelyHausdorff) {
  struct Pair {
    Path a, b;
  };
  std::vector<Pair> pairs;
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(-10, 10);
  for (int k = 0; k < 12; ++k) {
    Polyline p, q;
    for (int i = 0; i < 20 + k * 7; ++i) p.push_back({u(rng), u(rng)});
    for (int i = 0; i < 15 + k * 5; ++i) q.push_back({u(rng) * 0.5 + k, u(rng)});
    // The two remainders give every mix of open and closed: k = 0 closes both, 1 neither, 2 only
    // the first, 3 only the second.
    pairs.push_back({pathFromPoints(p, k % 2 == 0), pathFromPoints(q, k % 3 == 0)});
  }
  // Glyph outlines against the same outline moved and turned a little.
  for (const Path& g : test::glyphOutlines(U'g', 20)) {
    Affine2 nudge{std::cos(0.01), std::sin(0.01), -std::sin(0.01), std::cos(0.01), 0.05, -0.02};
    pairs.push_back({g, transformPath(g, nudge)});
  }
  // The braces copy pairs[0].a into a temporary before the vector grows, so a reallocation cannot
  // invalidate it.
  for (const Path& g : test::glyphOutlines(U'&', 20)) pairs.push_back({g, pairs[0].a});

  const double tol = 0.005;
  std::vector<std::pair<test::HausdorffSide, test::HausdorffSide>> sides;
  for (const Pair& p : pairs)
    sides.push_back({{flattenPath(p.a, tol), p.a.closed}, {flattenPath(p.b, tol), p.b.closed}});
  const std::vector<double> distances = test::shapelyHausdorff(sides);
  // A failed Python run returns no distances, so stop before indexing them.
  ASSERT_EQ(distances.size(), pairs.size());
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const double expected = distances[k];
    double ours = pathDeviation(pairs[k].a, pairs[k].b, tol);
    EXPECT_NEAR(ours, expected, 1e-9 * expected) << "pair " << k;
  }
}

}  // namespace
}  // namespace torlen
