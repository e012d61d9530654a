// Chamfer and Moulding parameters and the chamfer pass plan. Oracle for the JSON: Python's json
// module (key order and kinds).

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "support/error_text.h"
#include "toolpaths/chamfer/chamfer.h"
#include "toolpaths/json_key_kinds.h"
#include "toolpaths/moulding/moulding.h"
#include "toolpaths/toolpath_fixtures.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// The angle is the full included angle in degrees, so the plan's face angle is half of it: 90 here
// gives a 45 degree chamfer.
ToolPtr chamferVBit(double angle, double diameter) {
  ToolPtr t = newTool("V-bit", tkVBit, diameter);
  t->includedAngle = angle;
  t->fluteLength = 10;
  return t;
}

TEST(ChamferPlan, VBitOnePassAndThreePasses) {
  ToolPtr v = chamferVBit(90, 12.7);
  ChamferParams p;
  p.width = 3;
  p.overcut = 0.5;
  p.startDepth = 1;
  ChamferPlan plan = planChamfer(v.get(), p);
  EXPECT_TRUE(plan.fixedAngle);
  EXPECT_DOUBLE_EQ(plan.angle, 45);
  EXPECT_NEAR(plan.depth, 3, 1e-12);
  ASSERT_EQ(plan.passCount, 1);
  // The overcut of 0.5 carries the pass 0.5 past the vector, hence the negative offset. At 45
  // degrees the tip sinks by the same 0.5, on top of the start depth 1 and the chamfer depth 3,
  // which puts it at 4.5.
  EXPECT_NEAR(plan.passOffsets[0], -0.5, 1e-9);
  EXPECT_NEAR(plan.tipDepths[0], 1 + 3 + 0.5, 1e-9);
  EXPECT_FALSE(plan.coarse);

  // A pass depth of 1 splits the 3 mm depth into tips at 1, 2 and 3 with offsets 2, 1 and 0.
  // Offset and tip depth add up to 3 in each pass, which keeps them on one 45 degree face.
  v->passDepth = 1;
  p.overcut = 0;
  p.startDepth = 0;
  plan = planChamfer(v.get(), p);
  ASSERT_EQ(plan.passCount, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(plan.passOffsets[static_cast<std::size_t>(i)], 2 - i, 1e-9);
    EXPECT_NEAR(plan.tipDepths[static_cast<std::size_t>(i)], 1 + i, 1e-9);
  }
  EXPECT_NEAR(plan.maxDepth, 3, 1e-9);
}

TEST(ChamferPlan, AnglesSizesAndFlags) {
  ToolPtr ball = newTool("Ball", tkBallNose, 6);
  ball->stepover = 0.6;
  ChamferParams p;
  struct AngleCase {
    double angle, expected;
  };
  // Angles are held between 1 and 89, where the tangent stays finite and above zero, and NaN
  // becomes 45. A ball nose has no angle of its own, so the requested 30 comes through.
  for (AngleCase c : {AngleCase{0, 1}, {95, 89}, {kNaN, 45}, {30, 30}}) {
    p.angle = c.angle;
    EXPECT_DOUBLE_EQ(chamferAngle(ball.get(), p), c.expected) << c.angle;
  }
  p.angle = 45;
  p.keep = ckDepth;
  // With the depth as the kept value, a negative one gives a chamfer of no size instead of a
  // negative width.
  p.depth = -2;
  ChamferSize none = chamferSize(p, 45);
  EXPECT_EQ(none.width, 0);
  EXPECT_EQ(none.depth, 0);
  // Setting one size makes it the kept one and derives the other from width = depth * tan(angle).
  // At 45 degrees a width of 10 gives a depth of 10; at 30 degrees a depth of 2 gives a width of
  // about 1.155.
  setChamferWidth(p, 10, 45);
  EXPECT_EQ(p.keep, ckWidth);
  EXPECT_NEAR(p.depth, 10, 1e-9);
  setChamferDepth(p, 2, 30);
  EXPECT_EQ(p.keep, ckDepth);
  EXPECT_NEAR(p.width, std::tan(kPi / 6) * 2, 1e-12);

  // A 6 mm ball nose at 45 degrees touches the face at one point: the passes lie one stepover
  // down the face apart, and ridges are left.
  p = ChamferParams{};
  p.width = 10;
  ChamferPlan plan = planChamfer(ball.get(), p);
  EXPECT_TRUE(plan.coarse);
  EXPECT_FALSE(plan.noContact);
  EXPECT_LT(plan.contactMax - plan.contactMin, 0.01);
  ASSERT_GT(plan.passCount, 10);
  // The stepover runs along the sloping face, so the sideways step is its horizontal share: 0.6 *
  // sin 45 = 0.424.
  EXPECT_NEAR(plan.passOffsets[0] - plan.passOffsets[1], std::sin(kPi / 4) * 0.6, 0.01);

  // A pass depth of 1 at 45 degrees: steps of at most 1, the first tip at most 1 down.
  ToolPtr mill = newTool("End mill", tkEndMill, 6);
  mill->passDepth = 1;
  p.width = 5;
  plan = planChamfer(mill.get(), p);
  EXPECT_LE(plan.tipDepths.front(), 1 + 1e-9);
  // Offsets shrink from pass to pass. At 45 degrees a sideways step equals the step down, so this
  // also bounds the depth taken by each pass after the first.
  for (std::size_t i = 1; i < plan.passOffsets.size(); ++i)
    EXPECT_LE(plan.passOffsets[i - 1] - plan.passOffsets[i], 1 + 1e-9);

  // Without a tool nothing touches the face.
  plan = planChamfer(nullptr, p);
  EXPECT_TRUE(plan.noContact);
  EXPECT_EQ(plan.contactMin, 0);
  EXPECT_EQ(plan.contactMax, 0);

  // Pass counts from stored values are bounded.
  p = ChamferParams{};
  // At about 0.424 sideways per pass this width would need over two billion passes, so the plan
  // has to throw instead of filling its vectors.
  p.width = 1e9;
  EXPECT_EQ(test::valueErrorOf([&] { planChamfer(ball.get(), p); }),
            "Chamfer width: more than 10000 passes");
}

TEST(ParamsJson, ChamferAndMouldingKeysKindsAndEdgeCases) {
  ChamferParams c;
  // The position is set to show that it is left out of the JSON: the lead's keys below are only
  // kind and length.
  c.lead.positions.push_back({3, 0.25, 0.5});
  MouldingParams m;
  m.corners.push_back({1.5, 2, true});
  auto kinds = test::jsonKeyKinds(
      {{"chamfer", chamferParamsToJson(c)}, {"moulding", mouldingParamsToJson(m)}});
  // The strings pin the key order as well as the kinds, so moving a key in the writer fails here.
  EXPECT_EQ(kinds["chamfer"],
            "startDepth:f width:f depth:f keep:i angle:f side:i slope:i direction:i overcut:f "
            "allowance:f sharpCorners:b ramp:o lead:o overlap:f");
  EXPECT_EQ(kinds["chamfer.ramp"], "kind:i distance:f");
  EXPECT_EQ(kinds["chamfer.lead"], "kind:i length:f");
  EXPECT_EQ(kinds["moulding"],
            "position:i gapAbove:f gapBelow:f varyStepover:b skipFlat:b useClearance:b "
            "machineFlat:b rampPlunge:b rampDistance:f allowance:f sharpCorners:b "
            "boundaryOffset:f autoBoundary:b corners:a");

  // Round trips, but for the clearance tool and the lead's positions.
  c.ramp = {rkZigzag, 4};
  c.lead.kind = lkArc;
  c.side = csOutside;
  ChamferParams back = chamferParamsFromJson(chamferParamsToJson(c));
  // Comparing the JSON of both sides cannot notice a field that is not written, so the lead's
  // positions and the clearance tool get checks of their own.
  EXPECT_EQ(chamferParamsToJson(back), chamferParamsToJson(c));
  EXPECT_TRUE(back.lead.positions.empty());
  m.clearanceTool = newTool("Clear", tkEndMill, 12);
  MouldingParams mBack = mouldingParamsFromJson(mouldingParamsToJson(m));
  EXPECT_EQ(mouldingParamsToJson(mBack), mouldingParamsToJson(m));
  EXPECT_EQ(mBack.clearanceTool, nullptr);

  // Values out of range do not all end alike: side 2 reads as csInside, while ramp kind 7 reads as
  // rkZigzag. The ramp's missing distance takes its default of 10.
  EXPECT_EQ(chamferParamsFromJson(Json::parse(R"({"side": 2})")).side, csInside);
  ChamferParams ramped = chamferParamsFromJson(Json::parse(R"({"ramp": {"kind": 7}})"));
  EXPECT_EQ(ramped.ramp.kind, rkZigzag);
  EXPECT_EQ(ramped.ramp.distance, 10);
  EXPECT_EQ(chamferParamsFromJson(Json::parse(R"({"lead": null})")).lead.kind, lkNone);
  EXPECT_EQ(chamferParamsFromJson(Json::parse(R"({"keep": 1.0})")).keep, ckWidth);

  MouldingParams empty = mouldingParamsFromJson(Json::object());
  EXPECT_TRUE(empty.autoBoundary);
  EXPECT_EQ(empty.allowance, 0.5);
  EXPECT_EQ(empty.rampDistance, 10);
  // Moulding positions outside the range go to the nearer end, 5 to mpFromBottom and -3 to
  // mpFromTop, and a string is not converted to a number.
  EXPECT_EQ(mouldingParamsFromJson(Json::parse(R"({"position": 5})")).position, mpFromBottom);
  EXPECT_EQ(mouldingParamsFromJson(Json::parse(R"({"position": -3})")).position, mpFromTop);
  EXPECT_EQ(mouldingParamsFromJson(Json::parse(R"({"position": "1"})")).position, mpFromTop);
  // A whole number is accepted for a floating-point key, whereas an object in place of the corners
  // array leaves the list empty.
  EXPECT_EQ(mouldingParamsFromJson(Json::parse(R"({"gapAbove": 2})")).gapAbove, 2.0);
  EXPECT_TRUE(mouldingParamsFromJson(Json::parse(R"({"corners": {}})")).corners.empty());
  // A document that is not an object at all gives the defaults and does not throw.
  EXPECT_EQ(mouldingParamsFromJson(Json::parse("[1]")).allowance, 0.5);
}

}  // namespace
}  // namespace torlen
