// The inlay halves' depths and a V-carve's deepest cut for cone and flat tools.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "toolpaths/inlay/inlay_depths.h"
#include "tools/tool.h"

namespace torlen {
namespace {

ToolPtr tool(ToolKind kind, double diameter, double angle, double tip = 0) {
  ToolPtr t = newTool("t", kind, diameter);
  t->includedAngle = angle;
  t->tipDiameter = tip;
  return t;
}

TEST(InlayDepths, ConeAndFlatTools) {
  InlayParams p = defaultInlayParams();  // depth 4, bottom gap 0.5, side gap 0.1, surface gap 2
  struct Case {
    ToolPtr tool;
    bool cone;
    double contact, male;
  };
  const std::vector<Case> cases = {
      {tool(tkVBit, 12, 90), true, 3.4, 5.5},
      {tool(tkEndMill, 6, 90), false, 3.5, 3.5},  // stepHeight 0
      {tool(tkEngraving, 3, 0), false, 3.5, 3.5},
      {tool(tkVBit, 12, 180), false, 3.5, 3.5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isConeTool(c.tool.get()), c.cone) << c.tool->kind << " " << c.tool->includedAngle;
    EXPECT_NEAR(inlayContactDepth(c.tool.get(), p), c.contact, 1e-12);
    EXPECT_NEAR(inlayMaleDepth(c.tool.get(), p), c.male, 1e-12);
  }
  EXPECT_FALSE(isConeTool(nullptr));
  p.stepHeight = 1.5;
  EXPECT_NEAR(inlayMaleDepth(cases[1].tool.get(), p), 5, 1e-12);
  // Gaps larger than the pocket: the walls meet at the surface, never above it.
  p.depth = 0.3;
  EXPECT_EQ(inlayContactDepth(cases[0].tool.get(), p), 0);
  p.depth = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(inlayContactDepth(cases[0].tool.get(), p), 0);
}

TEST(InlayDepths, ConeEndAndVCarveLimit) {
  const ToolPtr vbit = tool(tkVBit, 12, 90, 1);
  EXPECT_NEAR(coneDepthAtFullWidth(*vbit), 5.5, 1e-12);
  EXPECT_TRUE(std::isinf(coneDepthAtFullWidth(*tool(tkVBit, 12, 0))));
  EXPECT_TRUE(std::isinf(coneDepthAtFullWidth(*tool(tkVBit, 2, 90, 2))));

  VCarveParams p;
  p.startDepth = 1;
  p.useFlatDepth = true;
  p.flatDepth = 2;
  VCarveDepth d = vCarveDepthLimit(*vbit, p);
  EXPECT_NEAR(d.depth, 3, 1e-12);
  EXPECT_TRUE(d.flat);
  p.flatDepth = 6;  // past the cone's end
  d = vCarveDepthLimit(*vbit, p);
  EXPECT_NEAR(d.depth, 6.5, 1e-12);
  EXPECT_FALSE(d.flat);
  p.useFlatDepth = false;
  p.flatDepth = 2;
  EXPECT_FALSE(vCarveDepthLimit(*vbit, p).flat);
  EXPECT_TRUE(std::isinf(vCarveDepthLimit(*tool(tkVBit, 12, 0), p).depth));
}

}  // namespace
}  // namespace torlen
