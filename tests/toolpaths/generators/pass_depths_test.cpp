/*
 * Checks how a cut is divided into passes and in which order points are visited. Levels are
 * positive depths, listed from shallow to deep and ending at the full depth. Bad step sizes,
 * counts or depths must raise a value error with an exact message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/errors.h"
#include "support/error_text.h"
#include "toolpaths/generators/generators.h"

namespace torlen {
namespace {

// The size check returns early from this helper, so the loop never indexes past the end of got.
void expectLevels(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
}

TEST(NearestOrder, VisitsNearestFirstLowestIndexOnTies) {
  EXPECT_TRUE(nearestOrder({}, {0, 0}).empty());
  std::vector<Vec2> pts = {{5, 0}, {-5, 0}, {1, 0}, {20, 0}};
  EXPECT_EQ(nearestOrder(pts, {0, 0}), (std::vector<int>{2, 0, 1, 3}));
  std::vector<Vec2> ties = {{0, 3}, {3, 0}};
  EXPECT_EQ(nearestOrder(ties, {0, 0}), (std::vector<int>{0, 1}));
}

TEST(PassDepths, PlansByEveryMode) {
  expectLevels(depthLevels(0, 9, 3), {3, 6, 9});
  expectLevels(depthLevels(0, 10, 0), {10});
  expectLevels(depthLevels(2, 2, 3), {2});
  // 18.5 / 6 is a little over 3, so four equal passes of 4.625 are used.
  expectLevels(depthLevels(0, 18.5, 6), {4.625, 9.25, 13.875, 18.5});
  expectLevels(evenLevels(0, 6, 1), {6});
  expectLevels(evenLevels(0, 6, 3), {2, 4, 6});
  PassPlan thin{pmFromPassDepth, 1, 0.5, {}};
  // The last pass of 0.5 is set aside first: 11.5 in steps of at most 3 gives four of 2.875.
  expectLevels(passDepths(0, 12, 3, thin), {2.875, 5.75, 8.625, 11.5, 12});
  PassPlan tooThick{pmFromPassDepth, 1, 12, {}};
  // A last pass as thick as the whole cut is ignored.
  expectLevels(passDepths(0, 12, 6, tooThick), {6, 12});
  PassPlan evenThin{pmEvenCount, 3, 1, {}};
  expectLevels(passDepths(0, 9, 0, evenThin), {4, 8, 9});
  PassPlan evenThinOne{pmEvenCount, 1, 1, {}};
  expectLevels(passDepths(0, 9, 0, evenThinOne), {9});
  PassPlan hand{pmByHand, 0, 0, {5, 2, 2.00005, 0, 12}};
  // Depths by hand are sorted, 0 is dropped and 2.00005 merges with 2.
  expectLevels(passDepths(0, 12, 3, hand), {2, 5, 12});
  PassPlan handNone{pmByHand, 0, 0, {}};
  expectLevels(passDepths(0, 12, 3, handNone), {12});
  for (const PassPlan& plan : {thin, evenThin, hand}) expectLevels(passDepths(4, 4, 1, plan), {4});
}

TEST(PassDepths, RefusesRunawayAndNaNCounts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(test::valueErrorOf([] { depthLevels(0, 10, 1e-9); }),
            "Pass depth: more than 10000 passes");
  EXPECT_EQ(test::valueErrorOf([] { evenLevels(0, 10, 1000000000); }),
            "Number of passes: more than 10000 passes");
  EXPECT_EQ(test::valueErrorOf([&] { passDepths(0, 10, nan, PassPlan{}); }),
            "Pass depth: not a number");
  EXPECT_EQ(test::valueErrorOf([&] { passDepths(0, nan, 1, PassPlan{}); }),
            "Cut depth: not a number");
  // 10000 levels are allowed.
  EXPECT_EQ(depthLevels(0, 5000, 0.5).size(), 10000u);
}

}  // namespace
}  // namespace torlen
