// Real frames of Mesa's software OpenGL, off-screen: overlays drawn through a 2D mapping and a
// hand-built 3D camera mapping, checked at a few probe pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "../../command_fixtures.h"
#include "commands/tools/overlay/overlay.h"
#include "fonts/atlas/atlas.h"
#include "fonts/ttf/ttf.h"
#include "gpu/gpu_atlas.h"
#include "state/app_state.h"
#include "ui/core/context.h"
#include "ui/render/ui_gl_fixture.h"
#include "ui/widgets/text.h"

namespace torlen {
namespace {

// World (30, 30) at (60, 60), 2 px per mm.
ViewMapping overlayTopView() {
  // Screen rows grow downwards while world y grows upwards, hence the minus sign: world (10, 10)
  // lands at (20, 100) and (10, 50) at (20, 20).
  return newViewMapping([](Vec2 p) { return Vec2{60 + (p.x - 30) * 2, 60 - (p.y - 30) * 2}; }, 2);
}

// A camera at (0, -50, 10) looking along +y, its near limit at y = -49; points map flat to
// (100 + 2x, 150 - 2y), so the limit lies at screen row 248.
ViewMapping overlayCameraView() {
  // The projection has no perspective and ignores z, so probe pixels follow from simple sums. What
  // is cut off depends on the eye and the viewing direction alone: the limit y = -49 gives row 150
  // + 98 = 248, and larger rows lie behind it.
  CameraMapping c;
  c.eye = {0, -50, 10};
  c.forward = {0, 1, 0};
  c.distance = 100;
  c.project = [](Vec3 p) { return Vec2{100 + 2 * p.x, 150 - 2 * p.y}; };
  c.pixelsPerUnit = 2;
  return newCameraViewMapping(c);
}

const Color kRed = rgba(1, 0, 0, 1);

// Judges by alpha, as an untouched pixel of the frame has alpha 0. The threshold of 100 out of 255
// ignores the faint fringe of a smoothed edge.
bool drawnAt(const std::vector<std::uint8_t>& px, int width, int x, int y) {
  return test::channel(px, width, x, y, 3) > 100;
}

class Overlay : public test::UiGlTest {};

TEST_F(Overlay, ClosedOutlineAndStartMarkerThroughATopView) {
  const ViewMapping m = overlayTopView();
  const Vec2 square[] = {{10, 10}, {50, 10}, {50, 50}, {10, 50}};
  const auto outline =
      frame(120, 120, [&](Renderer2D& r) { drawMappedPolyline(r, m, square, 4, 3, kRed, true); });
  // The square maps to columns and rows 20 to 100, and each probe is the middle of one edge. The
  // closing edge, from (10, 50) back to (10, 10), is the one at (20, 60).
  for (const auto& [x, y] : {std::pair{20, 60}, {60, 20}, {100, 60}, {60, 100}})
    EXPECT_TRUE(drawnAt(outline, 120, x, y)) << x << "," << y;  // the closing edge too
  EXPECT_FALSE(drawnAt(outline, 120, 60, 60));

  Path path = pathFromPoints(std::vector<Vec2>{{10, 30}, {50, 30}}, false);
  const auto marker = frame(120, 120, [&](Renderer2D& r) { drawPathStartMarker(r, path, m); });
  // The square of 14 px round the first vertex at (20, 60).
  EXPECT_TRUE(drawnAt(marker, 120, 13, 60));
  // Half of 14 px is 7, so the outline runs from column 13 to 27 and from row 53 to 67. The centre
  // is probed as well, because the marker is hollow.
  EXPECT_TRUE(drawnAt(marker, 120, 26, 60));
  EXPECT_TRUE(drawnAt(marker, 120, 20, 53));
  EXPECT_FALSE(drawnAt(marker, 120, 20, 60));
  EXPECT_GT(test::channel(marker, 120, 26, 60, 1), test::channel(marker, 120, 26, 60, 0));
  // The chevron at the middle (60, 60) opens backwards: its arms reach (50, 54.5), (50, 65.5).
  EXPECT_TRUE(drawnAt(marker, 120, 55, 57));
  // Half way along the arms, at column 55, they are at rows 57.25 and 62.75. Row 60 between them
  // must be empty, and so must column 65, ahead of the tip.
  EXPECT_TRUE(drawnAt(marker, 120, 55, 63));
  EXPECT_FALSE(drawnAt(marker, 120, 65, 57));
  EXPECT_FALSE(drawnAt(marker, 120, 55, 60));

  // One vertex: the square, no chevron.
  path.verts.resize(1);
  // With a single vertex there is no segment to give a middle or a direction.
  const auto single = frame(120, 120, [&](Renderer2D& r) { drawPathStartMarker(r, path, m); });
  EXPECT_TRUE(drawnAt(single, 120, 13, 60));
  EXPECT_FALSE(drawnAt(single, 120, 55, 57));
}

TEST_F(Overlay, AnOutlineHalfBehindTheCameraIsDrawnInOpenRunsAndFilledOnItsVisibleSide) {
  const ViewMapping m = overlayCameraView();
  // On screen this is columns 40 to 160 and rows 190 to 290, so the limit at row 248 crosses both
  // sides. World y = -35 is row 220, in front; y = -45 would be row 240, still in front.
  const Vec2 square[] = {{-30, -70}, {30, -70}, {30, -20}, {-30, -20}};
  const auto outline =
      frame(200, 300, [&](Renderer2D& r) { drawMappedPolyline(r, m, square, 4, 3, kRed, true); });
  EXPECT_TRUE(drawnAt(outline, 200, 40, 220));   // left edge in front
  EXPECT_TRUE(drawnAt(outline, 200, 160, 220));  // right edge in front
  EXPECT_TRUE(drawnAt(outline, 200, 100, 190));  // far edge
  EXPECT_FALSE(drawnAt(outline, 200, 40, 270));  // behind the camera
  EXPECT_FALSE(drawnAt(outline, 200, 100, 290));
  EXPECT_FALSE(drawnAt(outline, 200, 100, 248));  // runs stay open at the near limit

  // Unlike the outline, the fill is closed along the limit: row 245 is covered right up to it and
  // row 252 beyond it is not.
  const auto fill =
      frame(200, 300, [&](Renderer2D& r) { fillMappedPolygon(r, m, square, 4, kRed); });
  EXPECT_TRUE(drawnAt(fill, 200, 100, 220));
  EXPECT_TRUE(drawnAt(fill, 200, 100, 245));
  EXPECT_FALSE(drawnAt(fill, 200, 100, 252));
  EXPECT_FALSE(drawnAt(fill, 200, 100, 270));

  const Vec2 behind[] = {{-30, -90}, {30, -90}, {0, -60}};
  const auto none = frame(200, 300, [&](Renderer2D& r) {
    // All three draw calls share one frame, so a stray pixel from any of them fails the check. The
    // triangle reaches only y = -60, behind the eye at y = -50.
    fillMappedPolygon(r, m, behind, 3, kRed);
    drawMappedPolyline(r, m, behind, 3, 3, kRed, true);
    drawMappedLine(r, m, behind[0], behind[1], 3, kRed);
  });
  // Four bytes per pixel with alpha last: starting at 3 and stepping by 4 reads alpha alone.
  for (std::size_t i = 3; i < none.size(); i += 4) ASSERT_EQ(none[i], 0);
}

TEST_F(Overlay, TheAngleReadoutBoxFollowsThePointer) {
  AppStateRef app = test::commandApp(100, 100);
  GlyphAtlasPtr atlas = newGlyphAtlas(
      loadFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 256, gpuAtlasTextureMaker());
  app->ui = newUiContext(nullptr, renderer_, atlas, atlas);
  UiContext& ui = *app->ui;
  // Pure colours tell the parts apart by channel: blue for the fill, green for the border, white
  // for the text.
  ui.theme.panelFill = rgba(0, 0, 1, 1);
  ui.theme.lineColor = rgba(0, 1, 0, 1);
  ui.theme.textColor = rgba(1, 1, 1, 1);
  ui.mouse = {20, 30};
  app->pointer.viewDrag = dsRotateVectors;
  app->pointer.lastRotateAngle = 12.5;
  const std::string text = angleReadoutText(*app);
  EXPECT_EQ(text, "12.5\u00B0");
  // The box is 10 px wider than its text. The width is measured with the font in use rather than
  // written as a number, so the probes at the right edge follow the font.
  const double w = textWidth(ui, text, smallTextPx(ui), false) + 10;
  const auto px = frame(160, 100, [&](Renderer2D& r) { drawAngleReadout(*app, r); });
  // The box's top-left corner at the pointer + (14, 14): (34, 44), 18 px tall.
  EXPECT_TRUE(drawnAt(px, 160, 36, 52));
  EXPECT_GT(test::channel(px, 160, 36, 52, 2), 150);  // the surface colour
  // The probes sit 2 px to either side of each edge they test. With the top at row 44 and a height
  // of 18, the bottom is row 62, so row 64 is outside.
  EXPECT_TRUE(drawnAt(px, 160, static_cast<int>(34 + w) - 2, 52));
  EXPECT_FALSE(drawnAt(px, 160, 32, 52));
  EXPECT_FALSE(drawnAt(px, 160, static_cast<int>(34 + w) + 2, 52));
  EXPECT_FALSE(drawnAt(px, 160, 36, 42));
  EXPECT_FALSE(drawnAt(px, 160, 36, 64));

  app->pointer.viewDrag = dsNone;
  const auto nothing = frame(160, 100, [&](Renderer2D& r) { drawAngleReadout(*app, r); });
  for (std::size_t i = 3; i < nothing.size(); i += 4) ASSERT_EQ(nothing[i], 0);
}

TEST(OverlayText, TheReadoutShowsTheAngleOfTheTurningDrag) {
  AppStateRef app = test::commandApp(100, 100);
  struct Case {
    std::uint8_t drag;
    double angle;
    const char* text;
  };
  app->doc->modelTabs.push_back({});
  app->doc->modelTabs.back().angle = 45.26;
  app->componentSelection.selectedModelTab = 0;
  app->componentSelection.tabHandle = 10;
  // Angles are rounded to one decimal and a trailing zero is dropped: 90.06 gives 90.1 and -7.04
  // gives -7. In the tab handle case the angle 0 must be ignored in favour of the tab's own 45.26.
  const Case cases[] = {{dsRotateVectors, 12.5, "12.5\u00B0"},
                        {dsRotateVectors, 30, "30\u00B0"},
                        {28, -7.04, "-7\u00B0"},
                        {dsRotateComponents, 90.06, "90.1\u00B0"},
                        {29, 1, "1\u00B0"},
                        {dsTabHandle, 0, "45.3\u00B0"},
                        {dsMoveVectors, 30, ""}};
  for (const Case& c : cases) {
    app->pointer.viewDrag = c.drag;
    app->pointer.lastRotateAngle = c.angle;
    app->componentDrag.angle = c.angle;
    // The cast prints the drag kind as a number; a std::uint8_t would be streamed as a character.
    EXPECT_EQ(angleReadoutText(*app), c.text) << int(c.drag) << " " << c.angle;
  }
  app->pointer.viewDrag = dsTabHandle;
  app->componentSelection.tabHandle = 3;  // a resize handle: no angle
  EXPECT_EQ(angleReadoutText(*app), "");
  // The handle is put back first, so that only the tab index, 4 with a single tab, can empty the
  // text.
  app->componentSelection.tabHandle = 10;
  app->componentSelection.selectedModelTab = 4;
  EXPECT_EQ(angleReadoutText(*app), "");
}

TEST(OverlayText, EqualPathsHashEqual) {
  const Path a = circlePath({1, 2}, 3);
  Path b = a;
  EXPECT_EQ(pathHash(a), pathHash(b));
  // So small a change must still alter the hash: it has to work on the full value, not on a
  // rounded one.
  b.verts[1].bulge += 1e-12;
  EXPECT_NE(pathHash(a), pathHash(b));
  Path c = a;
  c.closed = false;
  EXPECT_NE(pathHash(a), pathHash(c));
  // The one vertex holds only zeros, yet it must not hash like a path without vertices.
  EXPECT_NE(pathHash(Path{}), pathHash(pathFromPoints(std::vector<Vec2>{{0, 0}}, false)));
}

}  // namespace
}  // namespace torlen
