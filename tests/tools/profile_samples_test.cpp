/*
 * Checks how far a tool cuts under what lies above it, as sampled from its profile: a T-slot
 * cutter and a thread mill against known dimensions, and tools without an undercut, or no tool at
 * all, for empty results. The built-in tools are fetched by index, so the cases depend on the
 * order of the fixture lists.
 */
#include "tools/profile_samples.h"

#include <gtest/gtest.h>

#include "tool_fixtures.h"
#include "tools/tool_outline.h"

namespace torlen {
namespace {

TEST(ProfileSamples, ToolsThatDoNotUndercutGiveNothing) {
  std::vector<ToolPtr> tools = test::builtinFormTools();
  ToolPtr roundOver = tools[5];
  ASSERT_EQ(roundOver->name, "Round-Over 6.35mm radius");
  ToolPtr endMill = test::builtinEndMill6();
  for (const Tool* tool : std::vector<const Tool*>{roundOver.get(), endMill.get(), nullptr}) {
    ProfileSamples samples = profileSamples(tool);
    EXPECT_EQ(samples.height + samples.maxDepth + samples.toothRadius, 0);
    EXPECT_TRUE(samples.outer.empty() && samples.inner.empty() && samples.toothTips.empty());
  }
}

TEST(ProfileSamples, TSlotCutterReachesUnderByBladeLessNeck) {
  ToolPtr tool = test::builtinFormTools()[0];
  ProfileSamples samples = profileSamples(tool.get());
  EXPECT_EQ(samples.height, 5);
  ASSERT_EQ(samples.outer.size(), 512u);
  ASSERT_EQ(samples.inner.size(), 512u);
  double half = 0.5 * 10 / 255;  // the bands reach half a level beyond their radii
  for (int i = 0; i < 512; ++i) {
    EXPECT_DOUBLE_EQ(samples.outer[i], 10 + half) << i;
    EXPECT_DOUBLE_EQ(samples.inner[i], 4 + half) << i;
  }
  // The half level is in both radii and cancels: 10 - 4 = 6.
  EXPECT_NEAR(samples.maxDepth, 6, 1e-9);
  EXPECT_TRUE(samples.toothTips.empty());
}

TEST(ProfileSamples, ThreadMillToothTips) {
  ToolPtr tool = test::builtinThreadMills()[1];  // M8 x 1.25, 12 teeth
  ProfileSamples samples = profileSamples(tool.get());
  EXPECT_EQ(samples.toothRadius, 3);
  ASSERT_EQ(samples.toothTips.size(), 12u);
  // The first tip lies half a pitch up, at 0.625, and the last at 14.375, so the teeth fill 12 *
  // 1.25 = 15.
  for (int i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(samples.toothTips[i], (i + 0.5) * 1.25);
  EXPECT_EQ(samples.height, 15);
  // The teeth stand out from the root by their depth, min(0.45 R, 0.6134 p).
  EXPECT_NEAR(samples.maxDepth, 0.6134 * 1.25, 2 * 3.0 / 255);
}

}  // namespace
}  // namespace torlen
