#include "tools/tool_profile.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/constants.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

void expectPoints(const std::vector<Vec2>& got, const std::vector<Vec2>& want, double tolerance) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, tolerance) << "point " << i;
    EXPECT_NEAR(got[i].y, want[i].y, tolerance) << "point " << i;
  }
}

TEST(ToolProfile, NormalizeProfile) {
  struct Case {
    std::vector<Vec2> in, out;
  };
  const Case cases[] = {
      {{}, {}},
      {{{5, 3}}, {{5, 0}}},
      {{{-1, 2}, {4, 2}, {4, 7}}, {{0, 0}, {4, 0}, {4, 5}}},
      {{{3, 10}, {3, 5}, {0, 5}}, {{0, 0}, {3, 0}, {3, 5}}},  // runs down: reversed
      {{{0, 0}, {3, 0}, {3, 1e-7}, {3, 5}}, {{0, 0}, {3, 0}, {3, 5}}},
      {{{kNaN, 1}, {2, kNaN}, {2, 3}}, {{0, 0}, {2, 2}}},         // no distance to a NaN: dropped
      {{{0, 0.0}, {1, -0.0}, {1, 2}}, {{0, 0}, {1, 0}, {1, 2}}},  // -0 - +0 written as +0
      // The lowest point lies within 1e-6 of the one before and is dropped:
      // the rest is shifted down again so the lowest kept point is at 0.
      {{{0, 5e-7}, {0, 0}, {3, 1}, {3, 5}}, {{0, 0}, {3, 1 - 5e-7}, {3, 5 - 5e-7}}},
  };
  for (const Case& c : cases) {
    std::vector<Vec2> got = normalizeProfile(c.in);
    ASSERT_EQ(got.size(), c.out.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(got[i].x), std::bit_cast<std::uint64_t>(c.out[i].x));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(got[i].y), std::bit_cast<std::uint64_t>(c.out[i].y));
    }
    EXPECT_EQ(normalizeProfile(got), got);  // its own normal form
  }
}

TEST(ToolProfile, FormProfilesOfEveryKind) {
  expectPoints(formProfile(fpTSlot, 20, 5, 8, 14), {{0, 0}, {10, 0}, {10, 5}, {4, 5}}, 0);
  expectPoints(formProfile(fpKeyhole, 9.5, 3.5, 4.8, 14),
               {{0, 0}, {4.75, 0}, {4.75, 3.5}, {2.4, 3.5}}, 0);
  // The dovetail narrows by tan 14° per mm of height, down to the neck at most.
  std::vector<Vec2> dovetail = formProfile(fpDovetail, 12.7, 12.7, 6.35, 14);
  ASSERT_EQ(dovetail.size(), 3u);
  EXPECT_NEAR(dovetail[2].x, 6.35 - 12.7 * std::tan(14 * kPi / 180), 1e-12);
  EXPECT_NEAR(dovetail[2].x, 3.1835, 1e-4);
  EXPECT_EQ(dovetail[2].y, 12.7);
  EXPECT_EQ(formProfile(fpDovetail, 12.7, 12.7, 10, 14)[2].x, 5);

  std::vector<Vec2> barrel = formProfile(fpBarrel, 16, 16, 6, 45);
  EXPECT_EQ(barrel.size(), 30u);
  EXPECT_EQ(barrel.back().x, 3);
  EXPECT_NEAR(barrel.back().y, 8 * std::sin(12 * kPi / 32) + 8 + 0.01, 1e-12);
  EXPECT_NEAR(barrel.back().y, 15.401, 1e-3);

  std::vector<Vec2> bullnose = formProfile(fpBullnose, 19, 12.7, 8, 0);
  ASSERT_EQ(bullnose.size(), 21u);
  expectPoints({bullnose.end() - 2, bullnose.end()}, {{9.5, 15.55}, {4, 15.55}}, 1e-12);
  EXPECT_NEAR(bullnose[10].x, 9.5 - 6.35, 1e-12);  // the bottom of the groove

  std::vector<Vec2> round = formProfile(fpEdgeRound, 25.4, 6.35, 0, 0);
  ASSERT_EQ(round.size(), 15u);
  expectPoints({round.begin(), round.begin() + 2}, {{0, 0}, {6.35, 0}}, 1e-12);
  expectPoints({round.end() - 2, round.end()}, {{12.7, 6.35}, {12.7, 10.16}}, 1e-12);
  for (std::size_t i = 2; i + 1 < round.size(); ++i) {  // on the cove about (12.7, 0)
    EXPECT_NEAR(std::hypot(round[i].x - 12.7, round[i].y), 6.35, 1e-12);
  }

  // Width and height count as at least 0.1 (NaN too); the neck stays within.
  expectPoints(formProfile(fpTSlot, 0, kNaN, 50, 0), {{0, 0}, {0.1, 0}, {0.1, 0.1}}, 0);
  expectPoints(formProfile(fpTSlot, 4, 2, kNaN, 0), {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, 0);
  EXPECT_TRUE(formProfile(static_cast<FormProfileKind>(6), 10, 10, 2, 0).empty());
}

TEST(ToolProfile, FormProfileKindNames) {
  const char* names[] = {"T-slot cutter",
                         "Keyhole cutter",
                         "Dovetail",
                         "Undercut cove (barrel)",
                         "Half-round edge (bullnose)",
                         "Round-over"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(formProfileKindName(static_cast<FormProfileKind>(i)), names[i]);
  }
  EXPECT_EQ(formProfileKindName(static_cast<FormProfileKind>(6)), "");
}

TEST(ToolProfile, SetProfileFitsDiameterAndFluteLength) {
  ToolPtr tool = newTool("T-Slot", tkFormTool, 3);
  setProfile(*tool, formProfile(fpTSlot, 20, 5, 8, 14));
  EXPECT_EQ(tool->diameter, 20);
  EXPECT_EQ(tool->fluteLength, 5);
  EXPECT_TRUE(hasFormProfile(*tool) && hasShapeProfile(*tool));
  EXPECT_EQ(profileMaxRadius(*tool), 10);
  EXPECT_EQ(profileHeight(*tool), 5);
  EXPECT_EQ(profileTopRadius(*tool), 4);

  // One point is no profile: nothing is fitted.
  ToolPtr single = newTool("S", tkFormTool, 3);
  setProfile(*single, std::vector<Vec2>{{5, 3}});
  EXPECT_EQ(single->diameter, 3);
  EXPECT_FALSE(hasShapeProfile(*single));
  EXPECT_EQ(profileTopRadius(*single), 5);
  ToolPtr none = newTool("N", tkFormTool, 3);
  EXPECT_EQ(profileTopRadius(*none), 1.5);
  EXPECT_EQ(profileMaxRadius(*none) + profileHeight(*none), 0);
}

TEST(ToolProfile, ThreadProfileOfTheM6ThreadMill) {
  ToolPtr tool = newTool("M6", tkThreadMill, 4.8);
  tool->threadPitch = 1;
  tool->threadTeeth = 12;
  tool->includedAngle = 60;
  tool->fluteLength = 12;
  std::vector<Vec2> points = threadProfile(*tool);
  ASSERT_EQ(points.size(), 38u);
  double depth = 0.6134, root = 2.4 - depth, half = depth * std::tan(kPi / 6);
  EXPECT_NEAR(half, 0.35415, 1e-5);
  EXPECT_NEAR(points[0].x, root, 1e-12);
  EXPECT_EQ(points[0].y, 0);
  for (int i = 0; i < 12; ++i) {
    double centre = (i + 0.5) * 1;
    expectPoints({points.begin() + 1 + 3 * i, points.begin() + 4 + 3 * i},
                 {{root, centre - half}, {2.4, centre}, {root, centre + half}}, 1e-12);
  }
  EXPECT_NEAR(points.back().x, root, 1e-12);
  EXPECT_EQ(points.back().y, 12);
  EXPECT_EQ(toolProfile(*tool).size(), 38u);
  EXPECT_TRUE(hasShapeProfile(*tool));
  EXPECT_NEAR(profileTopRadius(*tool), root, 1e-12);
  EXPECT_EQ(profileMaxRadius(*tool), 2.4);

  // Without a pitch: pitch max(R / 2, 0.5) and one tooth.
  tool->threadPitch = 0;
  points = threadProfile(*tool);
  ASSERT_EQ(points.size(), 5u);
  EXPECT_EQ(points[2].y, 0.6);
  EXPECT_EQ(points.back().y, 12);  // the flute length is taller than the tooth
}

TEST(ToolProfile, ToothCountIsCapped) {
  struct Case {
    double flute, pitch;
    std::int64_t teeth;
    std::int64_t want;
  };
  const Case cases[] = {
      {12, 1, std::numeric_limits<std::int64_t>::max(), kMaxThreadTeeth},
      {12, 1, 1001, kMaxThreadTeeth},
      {12, 1, 1000, 1000},
      {12, 1e-9, 0, kMaxThreadTeeth},  // 1.2e10 rows from the flute length
      {kInf, 1, 0, kMaxThreadTeeth},
      {1e308, 1e-308, 0, kMaxThreadTeeth},  // the quotient overflows to +inf
      {15, 1.25, 0, 12},
      {14.99999999, 1.25, 0, 12},  // within the 1e-6 allowance
      {999.9999999, 1, 0, 1000},
      {kNaN, 1, 0, 1},
      {12, kNaN, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flute << " / " << c.pitch << " teeth " << c.teeth);
    ToolPtr tool = newTool("T", tkThreadMill, 4.8);
    tool->fluteLength = c.flute;
    tool->threadPitch = c.pitch;
    tool->threadTeeth = c.teeth;
    EXPECT_EQ(threadMillTeeth(*tool), c.want);
    EXPECT_EQ(threadProfile(*tool).size(), static_cast<std::size_t>(3 * c.want + 2));
  }
}

TEST(ToolProfile, ProfileFromSection) {
  // Axis at the right end (u = 10).
  expectPoints(profileFromSection(std::vector<Vec2>{{10, 0}, {4, 0}, {4, 5}, {10, 5}}),
               {{0, 0}, {6, 0}, {6, 5}, {0, 5}}, 0);
  // Axis at the left end; points beyond the axis are held at radius 0.
  expectPoints(profileFromSection(std::vector<Vec2>{{2, 8}, {7, 8}, {7, 3}, {1, 3}, {2, 0}}),
               {{0, 0}, {0, 3}, {5, 3}, {5, 8}, {0, 8}}, 0);
  EXPECT_TRUE(profileFromSection(std::vector<Vec2>{{1, 1}}).empty());
}

TEST(ToolProfile, ScaleProfile) {
  ToolPtr tool = newTool("T-Slot", tkFormTool, 20);
  setProfile(*tool, formProfile(fpTSlot, 20, 5, 8, 14));
  tool->neckLength = 20;
  tool->shankDiameter = 8;
  scaleProfile(*tool, 10);
  expectPoints(tool->profile, {{0, 0}, {5, 0}, {5, 2.5}, {2, 2.5}}, 0);
  EXPECT_EQ(tool->neckLength, 10);
  EXPECT_EQ(tool->shankDiameter, 4);
  EXPECT_EQ(tool->diameter, 10);
  EXPECT_EQ(tool->fluteLength, 2.5);
  // Nothing changes for a diameter that is not a positive number.
  for (double d : {0.0, -4.0, kNaN, kInf}) {
    scaleProfile(*tool, d);
    EXPECT_EQ(tool->diameter, 10) << d;
    EXPECT_EQ(tool->neckLength, 10) << d;
  }
  // A tool without width keeps its neck.
  ToolPtr flat = newTool("F", tkFormTool, 0);
  flat->neckLength = 3;
  scaleProfile(*flat, 10);
  EXPECT_EQ(flat->neckLength, 3);
}

}  // namespace
}  // namespace torlen
