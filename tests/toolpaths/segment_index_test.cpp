/*
 * Checks the segment index of a toolpath's feed moves: how it is built, and its nearest-segment,
 * clearance and run-sample queries. Small hand-built paths pin down limits, folds, run ends, empty
 * and non-finite input with numbers that can be worked out by hand. Random paths are then compared
 * with two plain searches that walk every segment and ignore the grid cells. Those searches read
 * the segments stored in the index itself, so they check the queries, while the hand-built cases
 * check the building.
 */
#include "toolpaths/segment_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "toolpaths/toolpath_fixtures.h"

namespace torlen {
namespace {

// The rapid and the plunge leave no segments, so n points at one height give n - 1 segments, all
// in run 0. At least one point is needed, since the first is read unconditionally.
ToolpathPtr level(std::initializer_list<Vec2> points, double z = -1) {
  ToolpathPtr tp = newToolpath("P", "Profile", test::endMill(3));
  auto it = points.begin();
  addRapid(*tp, it->x, it->y, 5);
  addPlunge(*tp, it->x, it->y, z, 0);
  for (++it; it != points.end(); ++it) addFeed(*tp, it->x, it->y, z, 0);
  return tp;
}

// Brute force over every segment with the index's own distance.
NearestSegment bruteNearest(const SegmentIndex& index, Vec3 p, double maxDistance, bool use3D) {
  // Starting from the limit makes it exclusive, and a miss returns segment -1 with the limit as
  // its distance.
  NearestSegment best{-1, 0, maxDistance};
  for (std::size_t i = 0; i < index.segments.size(); ++i) {
    const IndexSegment& s = index.segments[i];
    Vec3 a = s.a, d = s.b - s.a, q = p;
    // For a plan distance all three heights are cleared, so that height affects neither the
    // parameter nor the length.
    if (!use3D) a.z = d.z = q.z = 0;
    // The floor of 1e-18 keeps a zero-length segment from dividing by zero; its parameter becomes
    // 0.
    double t = std::clamp(dot(q - a, d) / std::max(dot(d, d), 1e-18), 0.0, 1.0);
    double dist = length(q - (a + d * t));
    // Strict comparison keeps the lowest segment number on a tie, and a NaN distance never wins.
    if (dist < best.distance) best = {static_cast<std::int64_t>(i), t, dist};
  }
  return best;
}

// Gathers each segment's nearest point within the limit, then takes the smallest distance that
// does not belong to the pass at the query point. A candidate is on that pass if its position
// along the run is within 1.5 times its distance plus 0.05 of the caller's position, or of any
// candidate that touches the point.
double bruteClearance(const SegmentIndex& index, Vec2 p, std::int64_t run, double along,
                      double maxDistance) {
  struct C {
    std::int64_t run;
    double m, pos;
  };
  std::vector<C> cs;
  for (const IndexSegment& s : index.segments) {
    Vec2 a{s.a.x, s.a.y}, d{s.b.x - s.a.x, s.b.y - s.a.y};
    double t = std::clamp(dot(p - a, d) / std::max(dot(d, d), 1e-18), 0.0, 1.0);
    double m = length(p - (a + d * t));
    if (m < maxDistance) cs.push_back({s.run, m, t * s.length + s.along});
  }
  double result = maxDistance;
  for (const C& c : cs) {
    // Anything nearer than 0.05 counts as the pass under the point itself, not as a neighbour.
    if (c.m < 0.05 || c.m >= result) continue;
    bool same = c.run == run && std::abs(along - c.pos) <= 1.5 * c.m + 0.05;
    for (const C& e : cs)
      same = same || (e.m < 0.05 && e.run == c.run && std::abs(e.pos - c.pos) <= 1.5 * c.m + 0.05);
    if (!same) result = c.m;
  }
  return result;
}

TEST(SegmentIndex, BuildsRunsAndGrid) {
  ToolpathPtr square = level({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}});
  SegmentIndexPtr index = buildSegmentIndex(*square);
  ASSERT_EQ(index->segments.size(), 4u);
  // The longer side, 100, is split into 256 cells; the far edge at 100 falls at index 256, which
  // makes 257 columns.
  EXPECT_NEAR(index->cell, 100.0 / 256, 1e-15);
  EXPECT_EQ(index->cols, 257);
  EXPECT_EQ(index->rows, 257);
  EXPECT_EQ(index->segments[2].along, 200);
  EXPECT_EQ(index->segments[3].run, 0);
  // A segment may cross many cells but must be listed at most once in each.
  for (const std::vector<std::int32_t>& cell : index->cells) {
    EXPECT_EQ(std::set<std::int32_t>(cell.begin(), cell.end()).size(), cell.size());
  }

  ToolpathPtr plunges = newToolpath("P", "Drill", test::endMill(3));
  addRapid(*plunges, 1, 1, 5);
  addPlunge(*plunges, 1, 1, -3, 0);
  addRapid(*plunges, 1, 1, 5);
  SegmentIndexPtr none = buildSegmentIndex(*plunges);
  EXPECT_TRUE(none->segments.empty());
  EXPECT_TRUE(none->cells.empty());
  // With no segments, or no index at all, the queries hand back the limit as the distance.
  EXPECT_EQ(nearestSegment(none.get(), {1, 1, 0}, 5, false).segment, -1);
  EXPECT_EQ(nearestSegment(nullptr, {1, 1, 0}, 5, false).distance, 5);
  EXPECT_EQ(clearanceToOtherPasses(none.get(), {1, 1}, 0, 0, 10), 10);
  EXPECT_TRUE(runSamples(none.get(), 0, 0, 1, 1).empty());
}

TEST(SegmentIndex, NearestIsStrictlyCloserThanTheLimit) {
  ToolpathPtr tp = level({{0, 0}, {10, 0}});
  SegmentIndexPtr index = buildSegmentIndex(*tp);
  NearestSegment hit = nearestSegment(index.get(), {4, 2, 0}, 3, false);
  EXPECT_EQ(hit.segment, 0);
  EXPECT_DOUBLE_EQ(hit.t, 0.4);
  EXPECT_DOUBLE_EQ(hit.distance, 2);
  NearestSegment edge = nearestSegment(index.get(), {4, 2, 0}, 2, false);
  EXPECT_EQ(edge.segment, -1);
  EXPECT_EQ(edge.t, 0);
  EXPECT_EQ(edge.distance, 2);
  // The point is 2 away in plan and 2 above the cut at z -1.
  EXPECT_NEAR(nearestSegment(index.get(), {4, 2, 1}, 5, true).distance, std::hypot(2, 2), 1e-12);
}

TEST(SegmentIndex, ClearanceToParallelAndFoldedPasses) {
  ToolpathPtr two = level({{0, 0}, {50, 0}});
  addRapid(*two, 0, 3, 5);
  addPlunge(*two, 0, 3, -1, 0);
  addFeed(*two, 50, 3, -1, 0);
  SegmentIndexPtr index = buildSegmentIndex(*two);
  EXPECT_EQ(index->segments[1].run, 1);
  EXPECT_DOUBLE_EQ(clearanceToOtherPasses(index.get(), {20, 0}, 0, 20, 10), 3);

  // One run folding back 2 apart: the far leg counts, the neighbours along the run do not.
  ToolpathPtr fold = level({{0, 0}, {50, 0}, {50, 2}, {0, 2}});
  SegmentIndexPtr folded = buildSegmentIndex(*fold);
  // The far leg's nearest point lies 50 + 2 + 40 = 92 along the run, 82 from the query and far
  // more than 1.5 * 2 + 0.05.
  EXPECT_DOUBLE_EQ(clearanceToOtherPasses(folded.get(), {10, 0}, 0, 10, 10), 2);
  // Near the fold the other leg is along the run within 1.5 M + 0.05: it is the same pass.
  EXPECT_DOUBLE_EQ(clearanceToOtherPasses(folded.get(), {49.9, 0}, 0, 49.9, 10), 10);
}

TEST(SegmentIndex, RunSamplesAtWholeSpacings) {
  ToolpathPtr tp = level({{0, 0}, {8, 0}, {8, 30}});
  SegmentIndexPtr index = buildSegmentIndex(*tp);
  // Segment 1 starts 8 along the run and is 30 long, so the position is 8 + 4 = 12. A reach of 10
  // covers 2 to 22, and samples fall on multiples of 5 from the run's start, not from the query.
  std::vector<RunSample> samples = runSamples(index.get(), 1, 0.4 / 3 * 1, 5, 10);  // pos 12
  std::vector<double> at;
  for (const RunSample& s : samples) at.push_back(s.distance);
  EXPECT_EQ(at, (std::vector<double>{5, 10, 15, 20}));
  EXPECT_EQ(samples[0].point, (Vec3{5, 0, -1}));
  EXPECT_EQ(samples[0].direction, (Vec3{1, 0, 0}));
  EXPECT_EQ(samples[2].point, (Vec3{8, 7, -1}));
  EXPECT_EQ(samples[2].direction, (Vec3{0, 1, 0}));
  EXPECT_TRUE(runSamples(index.get(), 1, 0.5, 0, 10).empty());
  EXPECT_TRUE(runSamples(index.get(), 2, 0.5, 1, 10).empty());
  EXPECT_TRUE(runSamples(index.get(), -1, 0.5, 1, 10).empty());
  // The run ends at 38.
  EXPECT_EQ(runSamples(index.get(), 1, 1, 5, 100).back().distance, 35);
}

TEST(SegmentIndex, FarAndNonFiniteInputIsSafe) {
  ToolpathPtr tp = level({{0, 0}, {10, 0}, {NAN, 5}, {10, 5}, {1e300, 5}, {-1e300, 6}});
  SegmentIndexPtr index = buildSegmentIndex(*tp);
  ASSERT_EQ(index->segments.size(), 3u);  // the two NaN segments are left out
  // A huge extent must enlarge the cells, not their number.
  EXPECT_LE(index->cols, 257);
  NearestSegment far = nearestSegment(index.get(), {1e100, 1e100, 0}, INFINITY, false);
  EXPECT_GE(far.segment, 0);
  EXPECT_EQ(nearestSegment(index.get(), {NAN, 0, 0}, INFINITY, false).segment, -1);
  EXPECT_EQ(nearestSegment(index.get(), {5, 1, 0}, NAN, false).segment, -1);
  EXPECT_EQ(clearanceToOtherPasses(index.get(), {1e250, 0}, 0, 0, 1e300),
            bruteClearance(*index, {1e250, 0}, 0, 0, 1e300));

  ToolpathPtr small = level({{0, 0}, {10, 0}, {10, 10}});
  SegmentIndexPtr near = buildSegmentIndex(*small);
  NearestSegment hit = nearestSegment(near.get(), {5, 1, 0}, 1e308, false);
  EXPECT_EQ(hit.segment, 0);
  EXPECT_DOUBLE_EQ(hit.distance, 1);
  // Run 3 does not exist here, so the leg 1 away counts; with run 0 its position, 5, would match
  // and exclude it.
  EXPECT_DOUBLE_EQ(clearanceToOtherPasses(near.get(), {5, 1}, 3, 5, INFINITY), 1);
}

// Random toolpaths against a search of every segment: the same segment, parameter and distance;
// queries on whole numbers and two copies of each pass give ties.
TEST(SegmentIndex, QueriesMatchBruteForce) {
  std::mt19937 rng(29);
  std::uniform_real_distribution<double> coord(-60, 60);
  std::uniform_int_distribution<int> whole(-60, 60);
  std::uniform_real_distribution<double> reach(0.1, 40);
  int ties = 0;
  for (int round = 0; round < 8; ++round) {
    ToolpathPtr tp = test::randomToolpath(rng, 150);
    if (round % 3 == 0) {
      std::vector<Move> again = tp->moves;  // every pass twice
      tp->moves.insert(tp->moves.end(), again.begin(), again.end());
    }
    SegmentIndexPtr index = buildSegmentIndex(*tp);
    ASSERT_FALSE(index->segments.empty());
    for (int q = 0; q < 120; ++q) {
      // Even queries use whole coordinates, height included through the integer division, to
      // provoke ties.
      bool onGrid = q % 2 == 0;
      Vec3 p = onGrid ? Vec3{double(whole(rng)), double(whole(rng)), double(whole(rng) / 10)}
                      : Vec3{coord(rng), coord(rng), coord(rng) / 10};
      double maxDistance = reach(rng);
      for (bool use3D : {false, true}) {
        NearestSegment got = nearestSegment(index.get(), p, maxDistance, use3D);
        NearestSegment want = bruteNearest(*index, p, maxDistance, use3D);
        // Exact equality is intended: the query and the search must do the same arithmetic.
        EXPECT_EQ(got.distance, want.distance);
        if (got.segment != want.segment) {
          // A tie: the ring search met an equally near segment first.
          ++ties;
          ASSERT_GE(got.segment, 0);
          // The copy's cells still refer to the old numbering, so only the brute-force search may
          // be used on it.
          SegmentIndex only = *index;
          only.segments = {index->segments[static_cast<std::size_t>(got.segment)]};
          EXPECT_EQ(bruteNearest(only, p, maxDistance, use3D).distance, want.distance);
        } else {
          EXPECT_EQ(got.t, want.t);
        }
      }
      // Run and position are drawn independently of the point, so passes through the point are
      // often recognised only by touching it.
      std::int64_t run = q % 5;
      double along = coord(rng) + 60;
      EXPECT_EQ(clearanceToOtherPasses(index.get(), {p.x, p.y}, run, along, maxDistance),
                bruteClearance(*index, {p.x, p.y}, run, along, maxDistance));
    }
  }
  // Proves that the tie branch above was really exercised.
  EXPECT_GT(ties, 0);
}

}  // namespace
}  // namespace torlen
