// Real frames of Mesa's software OpenGL, off-screen: the fillet tool's preview drawn through a
// 2D mapping, probed at a few pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "../frame_probes.h"
#include "commands/command_fixtures.h"
#include "commands/tools/corners/corners.h"
#include "document/object_edit.h"
#include "geometry/path/path.h"
#include "ui/widgets/text.h"

namespace torlen {
namespace {

// World (x, y) at (20 + 4x, 180 - 4y): 4 px per mm.
ViewMapping previewView() {
  return newViewMapping([](Vec2 p) { return Vec2{20 + 4 * p.x, 180 - 4 * p.y}; }, 4);
}

class CornerPreview : public test::UiGlTest {
 protected:
  AppStateRef app = test::commandApp(300, 200);
  FilletToolState& tool() { return app->interactiveTools.fillet; }
};

TEST_F(CornerPreview, TheRoundedCornerIsRedAndTheLabelBoxFollowsThePointer) {
  test::useProbeUi(*app, renderer_, 1);
  addPathObject(*app->doc, rectPath(0, 0, 20, 10), "Square");
  const Vec2 pointer{100, 60};
  for (const double radius : {4.0, 50.0}) {
    tool().filletRadius = radius;
    updateCornerHover(*app, {0.5, 0.5}, 2);
    ASSERT_NE(tool().hoverObjectId, 0);
    const auto px =
        frame(260, 200, [&](Renderer2D& r) { drawCornerPreview(*app, r, previewView(), pointer); });
    // The middle of the arc: about the centre less r / sqrt 2 in x and y.
    const double r = tool().hoverSize, mid = r - r / std::sqrt(2.0);
    const Vec2 arc = previewView().project({mid, mid});
    EXPECT_TRUE(test::isRed(test::pixelAt(px, 260, static_cast<int>(std::lround(arc.x)),
                                          static_cast<int>(std::lround(arc.y)))))
        << radius;
    // The sharp corner is gone from the preview.
    EXPECT_FALSE(test::isRed(test::pixelAt(px, 260, 20, 180))) << radius;
    // The label box at the pointer + (14, 10), 18 px high, in the surface colour.
    const test::Rgba inBox = test::pixelAt(px, 260, 115, 71);
    EXPECT_GT(inBox.b, 150) << radius;
    EXPECT_EQ(test::pixelAt(px, 260, 112, 71).a, 0) << radius;
    EXPECT_EQ(test::pixelAt(px, 260, 115, 68).a, 0) << radius;
    EXPECT_EQ(test::pixelAt(px, 260, 115, 89).a, 0) << radius;
    // Red text only for a size that was made smaller: "R 10 mm  (as big as fits)".
    const int red = test::countPixels(px, 260, 114, 70, 260, 88, test::isRed);
    if (radius > 10)
      EXPECT_GT(red, 10);
    else
      EXPECT_EQ(red, 0);
  }
}

TEST_F(CornerPreview, AFilletArcShowsTheSharpCornerDashed) {
  test::useProbeUi(*app, renderer_, 1);
  addPathObject(*app->doc, roundedRectPath(0, 0, 40, 30, 10), "Rounded");
  // The arc's middle at the lower-left corner, its centre (10, 10).
  const Vec2 onArc = Vec2{10, 10} - 10 * Vec2{std::sqrt(0.5), std::sqrt(0.5)};
  updateCornerHover(*app, onArc, 1);
  ASSERT_EQ(tool().hoverCorner, -1);
  const auto px = frame(260, 200, [&](Renderer2D& r) {
    drawCornerPreview(*app, r, previewView(), {150, 20});
  });
  // The dashed line along y = 0 from the arc's end (10, 0) back to the corner (0, 0): screen
  // row 180, x from 60 to 20; dashes of 6 px and gaps of 4 px.
  int on = 0, changes = 0;
  bool last = false;
  for (int x = 22; x < 58; ++x) {
    const bool red = test::isRed(test::pixelAt(px, 260, x, 180));
    on += red ? 1 : 0;
    changes += x > 22 && red != last ? 1 : 0;
    last = red;
  }
  EXPECT_GT(on, 14);
  EXPECT_LT(on, 30);
  EXPECT_GE(changes, 5);
  // And up the side x = 0 to the arc's other end (0, 10).
  EXPECT_GT(test::countPixels(px, 260, 18, 142, 23, 178, test::isRed), 20);
  // The label box of "Click: sharp corner" in the text colour, not red.
  EXPECT_GT(test::pixelAt(px, 260, 165, 31).b, 150);
  EXPECT_EQ(test::countPixels(px, 260, 164, 30, 260, 48, test::isRed), 0);
}

}  // namespace
}  // namespace torlen
