#include "toolpaths/pocket/pocket.h"

#include <gtest/gtest.h>

#include <vector>

#include "toolpaths/toolpath_fixtures.h"

namespace torlen {
namespace {

const Polyline kRampSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}};

ToolpathPtr startAbove(Vec2 p, double z) {
  ToolpathPtr tp = newToolpath("Pocket", "Pocket", test::endMill(6));
  addRapid(*tp, p.x, p.y, z);
  return tp;
}

TEST(RampInto, LinearRingRampEndsOnAnEdge) {
  ToolpathPtr tp = startAbove({0, 0}, 5);
  EXPECT_EQ(rampInto(*tp, kRampSquare, true, 5, 0, {rkLinear, 15}, 900), 2);
  std::vector<Move> feeds(tp->moves.begin() + 1, tp->moves.end());
  ASSERT_EQ(feeds.size(), 4u);
  const double expected[][3] = {{0, 0, 5}, {10, 0, 5 - 5.0 * 10 / 15}, {10, 5, 0}, {10, 10, 0}};
  for (std::size_t i = 0; i < feeds.size(); ++i) {
    EXPECT_EQ(feeds[i].kind, mkFeed) << i;
    EXPECT_NEAR(feeds[i].x, expected[i][0], 1e-12) << i;
    EXPECT_NEAR(feeds[i].y, expected[i][1], 1e-12) << i;
    EXPECT_NEAR(feeds[i].z, expected[i][2], 1e-12) << i;
  }
}

// No ramp, a ramp of length 0 or nothing to descend: a plunge at the first point.
TEST(RampInto, PlungesWithoutARamp) {
  struct Case {
    RampSettings ramp;
    double fromZ;
  } cases[] = {{{rkNone, 10}, 5}, {{rkLinear, 0}, 5}, {{rkZigzag, 1e-7}, 5}, {{rkLinear, 10}, 0}};
  for (const Case& c : cases) {
    ToolpathPtr tp = startAbove({0, 0}, c.fromZ);
    EXPECT_EQ(rampInto(*tp, kRampSquare, true, c.fromZ, 0, c.ramp, 900), 0);
    ASSERT_EQ(tp->moves.size(), 2u);
    EXPECT_EQ(tp->moves[1].kind, mkPlunge);
    EXPECT_EQ(tp->moves[1].z, 0);
  }
}

// A linear ramp on an open pass (a raster segment) zigzags over the pass and ends at its start.
TEST(RampInto, LinearOnAnOpenPassZigzags) {
  ToolpathPtr tp = startAbove({0, 0}, 3);
  const Polyline row{{0, 0}, {4, 0}};
  EXPECT_EQ(rampInto(*tp, row, false, 3, 0, {rkLinear, 10}, 900), 0);
  ASSERT_GE(tp->moves.size(), 3u);  // out to the far end and back at least
  EXPECT_NEAR(tp->moves[1].x, 4, 1e-12);
  double lastZ = 3;
  for (std::size_t i = 1; i < tp->moves.size(); ++i) {
    const Move& m = tp->moves[i];
    EXPECT_EQ(m.kind, mkFeed);
    EXPECT_LE(m.z, lastZ + 1e-12);
    EXPECT_GE(m.x, -1e-12);
    EXPECT_LE(m.x, 4 + 1e-12);
    lastZ = m.z;
  }
  EXPECT_NEAR(tp->moves.back().x, 0, 1e-12);
  EXPECT_NEAR(tp->moves.back().z, 0, 1e-12);
}

}  // namespace
}  // namespace torlen
