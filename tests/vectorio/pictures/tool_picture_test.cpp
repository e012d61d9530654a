// The holder bar, the pick of tools and the edge cases of the tool picture by
// probe pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "imaging/png/png.h"
#include "tools/tool.h"
#include "tools/tool_shape.h"
#include "vectorio/pictures/pictures.h"
#include "vectorio/pictures/pictures_steps.h"

namespace torlen {
namespace {

int alphaAt(const Image& image, double fx, double fy) {
  const auto x = static_cast<std::int64_t>(fx * static_cast<double>(image.width));
  const auto y = static_cast<std::int64_t>(fy * static_cast<double>(image.height));
  return image.pixels[static_cast<std::size_t>((y * image.width + x) * 4 + 3)];
}

// The inked columns of a row, as a width in pixels (alpha summed).
double rowInk(const Image& image, std::int64_t y) {
  double sum = 0;
  for (std::int64_t x = 0; x < image.width; ++x) {
    sum += image.pixels[static_cast<std::size_t>((y * image.width + x) * 4 + 3)] / 255.0;
  }
  return sum;
}

std::vector<ToolPtr> toolsOf(const std::vector<ToolKind>& kinds) {
  std::vector<ToolPtr> tools;
  for (ToolKind kind : kinds) tools.push_back(newTool(std::string(toolKindName(kind)), kind, 6));
  return tools;
}

TEST(ToolPicture, HolderBarOutline) {
  const std::vector<Polyline> bar = toolHolderOutline(256);
  ASSERT_EQ(bar.size(), 1u);
  ASSERT_EQ(bar[0].size(), 28u);
  const auto near = [](Vec2 p, double x, double y) {
    EXPECT_NEAR(p.x, x * 256, 1e-9);
    EXPECT_NEAR(p.y, y * 256, 1e-9);
  };
  near(bar[0][0], 0.875, 0.12);  // -90 degrees about (0.875, 0.145)
  near(bar[0][6], 0.9, 0.145);
  near(bar[0][7], 0.9, 0.185);
  near(bar[0][13], 0.875, 0.21);
  near(bar[0][14], 0.125, 0.21);
  near(bar[0][21], 0.1, 0.145);
  near(bar[0][27], 0.125, 0.12);
  near(bar[0][3], 0.875 + 0.025 * std::cos(-std::numbers::pi / 4),
       0.145 + 0.025 * std::sin(-std::numbers::pi / 4));
}

TEST(ToolPicture, SixEndMillsAndALaser) {
  std::vector<ToolPtr> tools =
      toolsOf({tkEndMill, tkEndMill, tkLaser, tkEndMill, tkEndMill, tkEndMill, tkEndMill});
  const std::vector<ToolPtr> picked = pickToolsForPicture(tools);
  // The first end mill and the laser, then three more end mills, in the input order.
  ASSERT_EQ(picked.size(), 5u);
  EXPECT_EQ(picked[0], tools[0]);
  EXPECT_EQ(picked[1], tools[1]);
  EXPECT_EQ(picked[2], tools[2]);
  EXPECT_EQ(picked[3], tools[3]);
  EXPECT_EQ(picked[4], tools[4]);
}

TEST(ToolPicture, TenKindsWithoutTheThreadMill) {
  std::vector<ToolPtr> tools =
      toolsOf({tkThreadMill, tkLaser, tkDrill, tkTaperedBallNose, tkRadiusedEndMill, tkVBit,
               tkEngraving, tkFormTool, tkBallNose, tkEndMill});
  const std::vector<ToolPtr> picked = pickToolsForPicture(tools);
  const std::vector<ToolPtr> expected{tools[3], tools[5], tools[7], tools[8], tools[9]};
  EXPECT_EQ(picked, expected);
  // Thread mills come only in the second pass.
  const std::vector<ToolPtr> two = toolsOf({tkThreadMill, tkThreadMill, tkEndMill});
  EXPECT_EQ(pickToolsForPicture(two), two);
  // Sweeps go round the groups in the order of their first appearance.
  const std::vector<ToolPtr> mixed =
      toolsOf({tkVBit, tkVBit, tkVBit, tkBallNose, tkBallNose, tkBallNose, tkDrill});
  const std::vector<ToolPtr> sweep{mixed[0], mixed[1], mixed[3], mixed[4], mixed[6]};
  EXPECT_EQ(pickToolsForPicture(mixed), sweep);
  // Identity, not equality: two equal tools are both picked; null entries are passed over.
  std::vector<ToolPtr> same{newTool("a", tkEndMill, 3), nullptr, newTool("a", tkEndMill, 3)};
  const std::vector<ToolPtr> both{same[0], same[2]};
  EXPECT_EQ(pickToolsForPicture(same), both);
  EXPECT_TRUE(pickToolsForPicture({}).empty());
}

TEST(ToolPicture, EmptyListShowsThreeDefaultTools) {
  const ImagePtr image = drawToolsPicture({}, 256);
  ASSERT_EQ(image->width, 256);
  ASSERT_EQ(image->channels, 4);
  const std::vector<ToolPtr> defaults{newTool("End Mill", tkEndMill, 6),
                                      newTool("Ball Nose", tkBallNose, 6),
                                      newTool("V-Bit", tkVBit, 12)};
  EXPECT_EQ(drawToolsPicture(defaults, 256)->pixels, image->pixels);
  // Slots of 0.8 / 3: each tool hangs at its slot's centre, the slot edges stay clear.
  const double f = 0.8 / 3;
  for (int j = 0; j < 3; ++j) {
    EXPECT_GT(alphaAt(*image, 0.1 + (j + 0.5) * f, 0.5), 0) << j;
    EXPECT_EQ(alphaAt(*image, 0.1 + j * f + 0.005, 0.3), 0) << j;
  }
  // The holder bar is solid, the corners of the canvas clear.
  EXPECT_EQ(alphaAt(*image, 0.5, 0.16), 255);
  EXPECT_EQ(alphaAt(*image, 0.05, 0.16), 0);
  const std::uint8_t* bar = image->pixels.data() + (41 * 256 + 128) * 4;
  EXPECT_EQ(bar[0], 41);  // (0.16, 0.17, 0.19)
  EXPECT_EQ(bar[1], 43);
  EXPECT_EQ(bar[2], 48);
}

TEST(ToolPicture, LongToolIsCutFlatAtTheTop) {
  ToolPtr tool = newTool("long", tkEndMill, 2);
  tool->fluteLength = 6;
  tool->overallLength = 200;
  const std::vector<Vec2> profile = toolSideOutline(*tool, 16);
  ImagePtr canvas = newPictureCanvas(256);
  ASSERT_TRUE(drawToolSilhouette(*canvas, *tool, profile, 0.5, 0.8));
  double r = 0;
  for (Vec2 p : profile) r = std::max(r, p.x);
  const double D = 2 * r;
  // Shown length v = min(200, 4.5 D, 6 + max(7.2, 1.5 D)); the top edge is flat at y = 0.2
  // (pixel 51.2): row 50 is empty, row 52 as wide as row 60.
  const double v = std::min(4.5 * D, 6 + std::max(7.2, 1.5 * D));
  ASSERT_LT(v, 150);
  EXPECT_EQ(rowInk(*canvas, 50), 0);
  EXPECT_GT(rowInk(*canvas, 51), 0);
  EXPECT_NEAR(rowInk(*canvas, 52), rowInk(*canvas, 60), 1e-9);
  const double s = std::min(0.78 * 0.8 / D, 0.7 / v);
  const double bottom = (0.2 + v * s) * 256;
  EXPECT_GT(rowInk(*canvas, static_cast<std::int64_t>(bottom) - 1), 0);
  EXPECT_EQ(rowInk(*canvas, static_cast<std::int64_t>(bottom) + 1), 0);
  // The shank part (above the flutes) at half opacity, the cutting part solid.
  EXPECT_EQ(alphaAt(*canvas, 0.5, 0.21), 128);
  EXPECT_EQ(alphaAt(*canvas, 0.5, (0.2 + (v - 1) * s)), 255);
}

// A 0.1 mm engraving tool is not widened: the shown length v <= 4.5 D makes D x s at least
// min(0.78 f, 0.7 / 4.5), above 0.03 for every slot of five tools or fewer, so the widening
// factor stays 1 and the tool is drawn at its proportions, as wide as the scale makes it (far
// wider than 0.03 of the picture).
TEST(ToolPicture, ThinEngravingToolAtItsScale) {
  ToolPtr tool = newTool("fine", tkEngraving, 0.1);
  tool->tipDiameter = 0;
  const std::vector<Vec2> profile = toolSideOutline(*tool, 16);
  for (double f : {0.8, 0.8 / 5}) {
    ImagePtr canvas = newPictureCanvas(256);
    ASSERT_TRUE(drawToolSilhouette(*canvas, *tool, profile, 0.5, f));
    double r = 0, c = 0;
    for (Vec2 p : profile) {
      r = std::max(r, p.x);
      c = std::max(c, p.y);
    }
    const double D = 2 * r;
    EXPECT_DOUBLE_EQ(D, 0.1);
    const double v =
        std::min({c, 4.5 * D, tool->fluteLength + std::max(1.2 * tool->fluteLength, 1.5 * D)});
    const double s = std::min(0.78 * f / D, 0.7 / v);
    EXPECT_LT(std::min(0.22 * f, 0.03) / (D * s), 1);
    double widest = 0;
    for (std::int64_t y = 0; y < 256; ++y) widest = std::max(widest, rowInk(*canvas, y));
    EXPECT_NEAR(widest, D * s * 256, 0.05) << f;
    EXPECT_GT(widest, 0.03 * 256) << f;
  }
}

TEST(ToolPicture, DegenerateProfileLeavesItsSlotEmpty) {
  ToolPtr tool = newTool("one", tkEndMill, 6);
  ImagePtr canvas = newPictureCanvas(64);
  const std::vector<Vec2> single{{3, 0}};
  EXPECT_FALSE(drawToolSilhouette(*canvas, *tool, single, 0.5, 0.4));
  const std::vector<Vec2> flat{{0, 0}, {3, 0}};
  EXPECT_FALSE(drawToolSilhouette(*canvas, *tool, flat, 0.5, 0.4));
  const std::vector<Vec2> axis{{0, 0}, {0, 5}};
  EXPECT_FALSE(drawToolSilhouette(*canvas, *tool, axis, 0.5, 0.4));
  const std::vector<Vec2> infinite{{0, 0}, {3, std::numeric_limits<double>::infinity()}};
  EXPECT_FALSE(drawToolSilhouette(*canvas, *tool, infinite, 0.5, 0.4));
  EXPECT_EQ(canvas->pixels, Bytes(64 * 64 * 4, 0));
  // The other tools keep their slots: a second slot is drawn where it would be.
  ASSERT_TRUE(drawToolSilhouette(*canvas, *tool, toolSideOutline(*tool, 16), 0.7, 0.4));
  EXPECT_EQ(alphaAt(*canvas, 0.3, 0.5), 0);
  EXPECT_GT(alphaAt(*canvas, 0.7, 0.5), 0);
}

TEST(ToolPicture, PngIsThePictureAt256) {
  const std::vector<ToolPtr> tools = toolsOf({tkVBit, tkDrill});
  const Bytes png = toolsPicturePng(tools);
  ASSERT_TRUE(isPng(png));
  const ImagePtr decoded = decodePng(png);
  EXPECT_EQ(decoded->width, 256);
  EXPECT_EQ(decoded->pixels, drawToolsPicture(tools, 256)->pixels);
  EXPECT_EQ(drawToolsPicture(tools, 50)->width, 50);
}

}  // namespace
}  // namespace torlen
