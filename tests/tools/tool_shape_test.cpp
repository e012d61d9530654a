// Oracle: shapely (the crossings of a horizontal line with the profile, its
// neck and shank) for profileRadiusAt; closed-form identities for the rest.
#include "tools/tool_shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>

#include "base/constants.h"
#include "python_oracle.h"
#include "tool_fixtures.h"
#include "tools/tool_profile.h"

namespace torlen {
namespace {

// Fields not passed here keep newTool's defaults until a test sets them. The angle is the full
// included angle in degrees: at 90 the half angle is 45, so a pointed V-bit's height equals its
// radius.
ToolPtr makeTool(ToolKind kind, double diameter, double tip, double angle) {
  ToolPtr tool = newTool("T", kind, diameter);
  tool->tipDiameter = tip;
  tool->includedAngle = angle;
  return tool;
}

// Heights count up from the tip at 0, and a radius outside the cutter gives kInf. The tools need
// named pointers because the cases below hold plain references to them.
TEST(ToolShape, HeightAtARadiusByKind) {
  ToolPtr ball = makeTool(tkBallNose, 6, 0, 90);
  ToolPtr vbit = makeTool(tkVBit, 12.7, 0, 90);
  ToolPtr vbitUnlimited = makeTool(tkVBit, 0, 0, 90);
  ToolPtr vbitFlat = makeTool(tkVBit, 12.7, 1, 0);
  ToolPtr engraving = makeTool(tkEngraving, 3.175, 0.2, 20);
  ToolPtr radiused = makeTool(tkRadiusedEndMill, 6, 0, 90);
  radiused->cornerRadius = 1;
  ToolPtr overRadiused = makeTool(tkRadiusedEndMill, 6, 0, 90);
  overRadiused->cornerRadius = 5;  // more than the radius: a ball nose of radius 3
  ToolPtr thread = makeTool(tkThreadMill, 4.8, 0, 60);
  thread->threadPitch = 1;
  ToolPtr laser = makeTool(tkLaser, 0.1, 0, 90);
  ToolPtr endMill = test::builtinEndMill6();
  double tan10 = std::tan(10 * kPi / 180);
  struct Case {
    const Tool& tool;
    double r, want;
  };
  // The rounded wants come from the circle: a ball of radius 3 at r 2 gives 3 - sqrt(9 - 4), and
  // the sign of r changes nothing. The radiused mill is flat up to 3 - 1 = 2, so r 2.5 lies 0.5
  // into the corner and gives 1 - sqrt(1 - 0.25). The engraving cone starts at its flat of radius
  // 0.1, hence (1 - 0.1) / tan 10.
  const Case cases[] = {
      {*ball, 0, 0},
      {*ball, 3, 3},
      {*ball, -2, 3 - std::sqrt(5.0)},
      {*ball, 2, 3 - std::sqrt(5.0)},
      {*ball, 3.01, kInf},
      {*vbit, 2, 2},
      {*vbit, -6.35, 6.35},
      {*vbit, 6.4, kInf},
      {*vbitUnlimited, 100, 100},
      {*vbitFlat, 0.5, 0},
      {*vbitFlat, 0.51, kInf},  // no angle: nothing outside the flat tip
      {*engraving, 0.1, 0},
      {*engraving, 1, 0.9 / tan10},
      {*radiused, 2, 0},
      {*radiused, 2.5, 1 - std::sqrt(0.75)},
      {*radiused, 3, 1},
      {*radiused, 3.1, kInf},
      {*overRadiused, 2, 3 - std::sqrt(5.0)},
      {*thread, 2.4, 0},
      {*thread, 2.5, kInf},
      {*laser, 0.05, 0},
      {*laser, 0.06, kInf},
      {*endMill, 3, 0},
      {*endMill, 3.000001, kInf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << toolKindName(c.tool.kind) << " r " << c.r);
    if (std::isinf(c.want)) {
      EXPECT_EQ(toolHeightAt(c.tool, c.r), c.want);
    } else {
      EXPECT_NEAR(toolHeightAt(c.tool, c.r), c.want, 1e-12);
    }
  }
  // A NaN radius lies outside every tool.
  for (const ToolPtr& tool : {ball, vbit, vbitUnlimited, engraving, radiused, thread, laser,
                              endMill, makeTool(tkTaperedBallNose, 6, 1, 10.8),
                              makeTool(tkDrill, 3, 0, 118), test::builtinFormTools()[0]}) {
    // Ordered comparisons with NaN are false, so a bare test for r beyond the radius would let it
    // through to the formulas.
    EXPECT_EQ(toolHeightAt(*tool, kNaN), kInf) << toolKindName(tool->kind);
  }
}

TEST(ToolShape, CutterRadiusUndoesTheHeightOfConesAndBalls) {
  // Beyond the flat tip, the radius at the height of radius r is r again.
  const ToolPtr tools[] = {
      makeTool(tkVBit, 12.7, 0, 90),           makeTool(tkVBit, 6.35, 0.5, 30),
      makeTool(tkEngraving, 3.175, 0.2, 20),   makeTool(tkDrill, 3, 0, 118),
      makeTool(tkTaperedBallNose, 6, 1, 10.8), makeTool(tkTaperedBallNose, 10, 3, 40)};
  for (const ToolPtr& tool : tools) {
    // On a flat tip the height is 0 at every radius, so there is no way back to r and the sweep
    // starts at the flat's edge. A tapered ball nose keeps its ball's diameter in tipDiameter and
    // has no flat, so it starts on the axis.
    double radius = tool->diameter / 2,
           tip = tool->kind == tkTaperedBallNose ? 0 : tool->tipDiameter / 2;
    for (int i = 0; i <= 1000; ++i) {
      double r = tip + (radius - tip) * i / 1000;
      double z = toolHeightAt(*tool, r);
      ASSERT_TRUE(std::isfinite(z));
      EXPECT_NEAR(cutterRadiusAt(*tool, z), r, 1e-9) << toolKindName(tool->kind) << " r " << r;
    }
  }
}

TEST(ToolShape, TaperedBallNoseIsContinuousAtTheJoint) {
  ToolPtr tool = makeTool(tkTaperedBallNose, 6, 1, 10.8);
  // The ball of radius 0.5 passes into the cone where both have the same tangent. With a half
  // angle of 5.4 degrees that is at radius 0.5 cos a, about 0.498, and height 0.5 (1 - sin a),
  // about 0.453.
  double a = 5.4 * kPi / 180, joint = std::cos(a) * 0.5;
  // Neighbouring doubles on either side of the joint, so that a jump between the two formulas
  // would show.
  double onBall = toolHeightAt(*tool, std::nextafter(joint, 0));
  double onCone = toolHeightAt(*tool, std::nextafter(joint, 1));
  EXPECT_NEAR(onBall, (1 - std::sin(a)) * 0.5, 1e-12);
  EXPECT_NEAR(onCone, onBall, 1e-12);
  // The ball's height below the joint, the cone's above it.
  EXPECT_NEAR(toolHeightAt(*tool, 0.3), 0.5 - std::sqrt(0.25 - 0.09), 1e-12);
  EXPECT_NEAR(toolHeightAt(*tool, 2), (2 - joint) / std::tan(a) + (1 - std::sin(a)) * 0.5, 1e-12);
  EXPECT_NEAR(cutterRadiusAt(*tool, (1 - std::sin(a)) * 0.5), joint, 1e-12);
  EXPECT_EQ(cutterRadiusAt(*tool, 1000), 3);
}

TEST(ToolShape, CutterRadiusAtAHeight) {
  ToolPtr vbit = makeTool(tkVBit, 12.7, 0, 90);
  EXPECT_NEAR(cutterRadiusAt(*vbit, 3), 3, 1e-12);
  // The cone would give 10 here, but the 12.7 diameter caps it at 6.35; the diameter of 0 in the
  // next check means no cap.
  EXPECT_EQ(cutterRadiusAt(*vbit, 10), 6.35);
  EXPECT_NEAR(cutterRadiusAt(*makeTool(tkVBit, 0, 0, 90), 10), 10, 1e-12);
  EXPECT_EQ(cutterRadiusAt(*test::builtinEndMill6(), 5), 3);
  // With a NaN angle there is no cone to follow, so the answer falls back to the full radius.
  EXPECT_EQ(cutterRadiusAt(*makeTool(tkTaperedBallNose, 6, 1, kNaN), 5), 3);
}

TEST(ToolShape, ReachShankAndOverallLength) {
  ToolPtr endMill = test::builtinEndMill6();
  EXPECT_EQ(toolReach(*endMill), 22);
  EXPECT_TRUE(shankRubsWalls(*endMill));
  EXPECT_EQ(overallLengthEstimate(*endMill), 57);
  // Only a positive neck adds to the reach, 22 + 4 = 26; a negative or NaN one counts as none.
  endMill->neckLength = -1;
  EXPECT_EQ(toolReach(*endMill), 22);
  endMill->neckLength = 4;
  EXPECT_EQ(toolReach(*endMill), 26);
  endMill->neckLength = kNaN;
  EXPECT_EQ(toolReach(*endMill), 22);
  endMill->neckLength = 0;
  endMill->overallLength = 0;
  EXPECT_EQ(overallLengthEstimate(*endMill), 47);  // 22 + max(25, 18)
  endMill->shankDiameter = 3.175;
  EXPECT_FALSE(shankRubsWalls(*endMill));
  EXPECT_EQ(shankRadius(*endMill), 3.175 / 2);
  endMill->shankDiameter = 0;
  EXPECT_EQ(shankRadius(*endMill), 3);  // half the diameter without a profile

  ToolPtr laser = makeTool(tkLaser, 0.1, 0, 90);
  laser->fluteLength = 22;
  EXPECT_EQ(toolReach(*laser), kInf);
  EXPECT_FALSE(shankRubsWalls(*laser));
  ToolPtr noFlutes = test::builtinEndMill6();
  // A flute length of 0 is taken as no limit, not as a reach of 0.
  noFlutes->fluteLength = 0;
  EXPECT_EQ(toolReach(*noFlutes), kInf);
  EXPECT_FALSE(shankRubsWalls(*noFlutes));
  EXPECT_EQ(toolRadius(*noFlutes), 3);
  EXPECT_DOUBLE_EQ(halfAngle(*noFlutes), kPi / 4);
}

TEST(ToolShape, SideOutlineOfTheEndMill) {
  std::vector<Vec2> outline = toolSideOutline(*test::builtinEndMill6(), 10);
  std::vector<Vec2> want;
  // The bottom is sampled at steps + 1 radii. The vectors are compared exactly, so the order i *
  // 3.0 / 10 matters: i * 0.3 can differ in the last bit.
  for (int i = 0; i <= 10; ++i) want.push_back({i * 3.0 / 10, 0});
  // Without a neck the flute top and the foot of the shank coincide at (3, 22), and both points
  // stay in the outline.
  for (Vec2 p : {Vec2{3, 22}, Vec2{3, 22}, Vec2{3, 57}, Vec2{0, 57}}) want.push_back(p);
  EXPECT_EQ(outline, want);
  // No steps is one step.
  EXPECT_EQ(toolSideOutline(*test::builtinEndMill6(), 0).size(), 6u);
}

TEST(ToolShape, SideOutlineWithANeckAndOfAProfile) {
  ToolPtr ball = makeTool(tkBallNose, 6, 0, 90);
  ball->fluteLength = 10;
  ball->neckLength = 5;
  ball->shankDiameter = 6;
  ball->overallLength = 50;
  std::vector<Vec2> outline = toolSideOutline(*ball, 4);
  // Five bottom points for 4 steps, then the flute top, two neck points, two shank points and the
  // closing point on the axis.
  ASSERT_EQ(outline.size(), 11u);
  EXPECT_NEAR(outline[2].y, 3 - std::sqrt(9 - 2.25), 1e-12);
  std::vector<Vec2> tail(outline.end() - 6, outline.end());
  // The neck runs from 10 to 15 at 2.55, which is 0.85 of the cutter radius.
  EXPECT_EQ(tail, (std::vector<Vec2>{{3, 10}, {2.55, 10}, {2.55, 15}, {3, 15}, {3, 50}, {0, 50}}));

  ToolPtr tslot = test::builtinFormTools()[0];
  // The profile brings its own corners, so the 10 steps add no samples. Points repeated where one
  // section ends and the next starts are kept: neck and shank share the radius 4 at height 25.
  EXPECT_EQ(toolSideOutline(*tslot, 10),
            (std::vector<Vec2>{
                {0, 0}, {0, 0}, {10, 0}, {10, 5}, {4, 5}, {4, 25}, {4, 25}, {4, 65}, {0, 65}}));
}

// The widest crossing of the line at each height with the solid's
// half-section (profile, neck and shank), or -1 where there is none.
constexpr const char* kCrossingsScript = R"(
from shapely.geometry import LineString
for ring, heights in cases:
    outline = LineString(ring)
    out = []
    for z in heights:
        cut = outline.intersection(LineString([(-1, z), (1e4, z)]))
        out.append(repr(cut.bounds[2]) if not cut.is_empty else '-1')
    print(' '.join(out))
)";

TEST(ToolShape, ProfileRadiusIsTheWidestCrossingOfTheSolid) {
  std::vector<ToolPtr> tools = test::builtinProfileTools();
  std::vector<test::SolidCase> cases;
  for (const ToolPtr& tool : tools) {
    double top = profileHeight(*tool) + std::max(tool->neckLength, 0.0) + 10;
    std::vector<Vec2> corners = test::solidSection(*tool);
    // Heights away from every corner, where the 1e-9 tolerance of the query
    // and the exact crossing could take different segments; from below the
    // tip, where neither finds solid, into the shank.
    std::vector<double> heights;
    for (int k = 0; k < 400; ++k) {
      double z = -0.5 + top * (k + 0.37) / 400;
      bool nearCorner = false;
      for (Vec2 p : corners) nearCorner = nearCorner || std::fabs(p.y - z) < 1e-6;
      if (!nearCorner) heights.push_back(z);
    }
    cases.push_back({tool.get(), heights});
  }
  std::istringstream out(test::runPythonOn(std::string(test::kReadSolidCases) + kCrossingsScript,
                                           test::solidCasesText(cases)));
  for (const test::SolidCase& c : cases) {
    std::string row;
    // Rows come back in the order of the cases and numbers in the order of the heights; a short
    // reply stops the test before anything is compared with a missing value.
    ASSERT_TRUE(std::getline(out, row));
    std::istringstream values(row);
    for (double z : c.values) {
      double want;
      ASSERT_TRUE(values >> want);
      // Where shapely finds no crossing the script prints -1, and profileRadiusAt must return the
      // same -1.
      EXPECT_NEAR(profileRadiusAt(*c.tool, z), want, 1e-9) << c.tool->name << " z " << z;
    }
  }
}

}  // namespace
}  // namespace torlen
