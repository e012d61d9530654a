#include <gtest/gtest.h>

#include <cmath>

#include "geometry/polygon/polygon.h"
#include "support/error_text.h"
#include "toolpaths/generators/generators.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

Polyline squareLoop(double side) { return {{0, 0}, {side, 0}, {side, side}, {0, side}}; }

TEST(Leads, StraightAndArcLeadsMeetTheCut) {
  LeadSettings straight{lkStraight, 4, {}};
  auto in = leadInPoints({0, 0}, {1, 0}, {0, 1}, straight);
  auto out = leadOutPoints({0, 0}, {1, 0}, {0, 1}, straight);
  ASSERT_EQ(in.size(), 1u);
  EXPECT_NEAR(in[0].x, -4, 1e-12);
  EXPECT_NEAR(in[0].y, 2, 1e-12);
  EXPECT_NEAR(out[0].x, 4, 1e-12);
  EXPECT_NEAR(out[0].y, 2, 1e-12);
  EXPECT_NEAR(length(in[0]), 4 * std::sqrt(1.25), 1e-12);
  LeadSettings arc{lkArc, 5, {}};
  in = leadInPoints({0, 0}, {1, 0}, {0, 1}, arc);
  out = leadOutPoints({0, 0}, {1, 0}, {0, 1}, arc);
  ASSERT_EQ(in.size(), 12u);
  ASSERT_EQ(out.size(), 12u);
  EXPECT_NEAR(in[0].x, -5, 1e-12);
  EXPECT_NEAR(in[0].y, 5, 1e-12);
  EXPECT_NEAR(out[11].x, 5, 1e-12);
  EXPECT_NEAR(out[11].y, 5, 1e-12);
  for (Vec2 p : in) EXPECT_NEAR(length(p - Vec2{0, 5}), 5, 1e-12);
  // Tangent at the cut: the last lead-in point lies ahead of it in x by less than its height.
  EXPECT_LT(in[11].x, 0);
  EXPECT_GT(in[11].y, 0);
  EXPECT_TRUE(leadInPoints({0, 0}, {1, 0}, {0, 1}, LeadSettings{}).empty());
}

TEST(CutStretches, SlicesWrapAndPrefixesInterpolate) {
  Polyline loop = squareLoop(25);  // length 100
  std::vector<double> z(4, -1);
  auto slice = pathSlice(loop, z, true, 90, 130);
  ASSERT_FALSE(slice.empty());
  EXPECT_NEAR(slice.back().distance, 40, 1e-12);
  EXPECT_NEAR(slice.back().x, 25, 1e-12);  // distance 30: 5 up the second side
  EXPECT_NEAR(slice.back().y, 5, 1e-12);
  EXPECT_EQ(slice[0].x, 0);  // through the start
  EXPECT_EQ(slice[0].y, 0);
  auto back = pathSlice(loop, z, true, 30, 10);
  EXPECT_EQ(back[0].x, 25);
  EXPECT_NEAR(back.back().x, 10, 1e-12);
  CutPrefix pre = pathPrefix(loop, z, 30);
  ASSERT_EQ(pre.points.size(), 2u);
  EXPECT_NEAR(pre.points[1].y, 5, 1e-12);
  EXPECT_NEAR(pre.direction.y, 1, 1e-12);
}

TEST(Ramps, ZigzagLegsAndLinearRampOverTabs) {
  Polyline line = {{0, 0}, {10, 0}};
  std::vector<double> z = {-3, -3};
  ToolpathPtr tp = newToolpath("t", "Profile", nullptr);
  zigzagRamp(*tp, line, z, false, 0, 10, 0, -3);
  ASSERT_EQ(tp->moves.size(), 2u);
  EXPECT_EQ(tp->moves[0].x, 10);
  EXPECT_NEAR(tp->moves[0].z, -1.5, 1e-12);
  EXPECT_EQ(tp->moves[1].x, 0);
  EXPECT_NEAR(tp->moves[1].z, -3, 1e-12);
  tp->moves.clear();
  zigzagRamp(*tp, line, std::vector<double>{-0.05, -0.05}, false, 0, 10, 0, -0.05);
  ASSERT_EQ(tp->moves.size(), 2u);
  EXPECT_EQ(tp->moves[0].x, 10);
  EXPECT_NEAR(tp->moves[0].z, -0.05, 1e-12);
  EXPECT_EQ(tp->moves[1].x, 0);
  EXPECT_NEAR(tp->moves[1].z, -0.05, 1e-12);
  // A tab top above the ramp height holds the ramp up.
  Polyline three = {{0, 0}, {5, 0}, {10, 0}};
  tp->moves.clear();
  rampAlong(*tp, three, {-4, -1, -4}, false, 0, 10, 0, -4);
  ASSERT_EQ(tp->moves.size(), 2u);
  EXPECT_EQ(tp->moves[0].z, -1);
  EXPECT_EQ(tp->moves[1].z, -4);
}

// The tool's height at each distance of a tabbed pass, from its points.
double heightAt(const TabbedPass& pass, double s) {
  double walked = 0;
  for (std::size_t i = 1; i < pass.points.size(); ++i) {
    double len = length(pass.points[i] - pass.points[i - 1]);
    if (s <= walked + len && len > 0)
      return pass.heights[i - 1] + (s - walked) / len * (pass.heights[i] - pass.heights[i - 1]);
    walked += len;
  }
  return pass.heights.back();
}

TEST(Tabs, SquareAndRampedTabsLiftOverTheirLength) {
  Polyline loop = squareLoop(100);  // length 400
  TabSettings tabs;
  tabs.enabled = true;
  tabs.length = 10;
  tabs.height = 2;
  tabs.ramped = false;
  TabbedPass sq = applyTabs(loop, true, -6, -4, tabs, {}, false, 0, 3);
  // Centres at 50, 150, 250, 350, with vertical steps 5 either side.
  for (double centre : {50.0, 150.0, 250.0, 350.0}) {
    EXPECT_NEAR(heightAt(sq, centre), -4, 1e-9) << centre;
    EXPECT_NEAR(heightAt(sq, centre - 5.01), -6, 1e-9) << centre;
    EXPECT_NEAR(heightAt(sq, centre + 5.01), -6, 1e-9) << centre;
    EXPECT_NEAR(heightAt(sq, centre + 4.99), -4, 1e-9) << centre;
  }
  // No tabs at or above the tab top.
  TabbedPass high = applyTabs(loop, true, -4, -4, tabs, {}, false, 0, 3);
  EXPECT_EQ(high.points, loop);
  // A ramped tab reaches a pass 1 below its top at 3 + 5 x 0.5 from its centre.
  tabs.ramped = true;
  TabbedPass ramp = applyTabs(loop, true, -5, -4, tabs, {}, false, 0, 3);
  EXPECT_NEAR(heightAt(ramp, 50), -4, 1e-9);
  EXPECT_NEAR(heightAt(ramp, 53), -4, 1e-9);
  EXPECT_NEAR(heightAt(ramp, 55.5), -5, 1e-9);
  EXPECT_NEAR(heightAt(ramp, 54.25), -4.5, 1e-9);
  // A loop of length 30 with three tabs of length 10 gets none.
  tabs.count = 3;
  TabbedPass none = applyTabs(squareLoop(7.5), true, -6, -4, tabs, {}, false, 0, 3);
  EXPECT_EQ(none.points.size(), 4u);
  // A hand tab 1 mm after the start also lifts the end of the loop.
  tabs.ramped = false;
  TabbedPass wrap = applyTabs(loop, true, -6, -4, tabs, {1.0 / 400}, false, 0, 3);
  EXPECT_NEAR(heightAt(wrap, 398), -4, 1e-9);
  EXPECT_NEAR(heightAt(wrap, 394), -6, 1e-9);
  // Runaway counts are refused.
  tabs.count = 1000000000;
  tabs.length = 1e-12;
  EXPECT_EQ(test::valueErrorOf([&] { applyTabs(loop, true, -6, -4, tabs, {}, false, 0, 3); }),
            "Tabs: more than 10000 tabs on one loop");
}

}  // namespace
}  // namespace torlen
