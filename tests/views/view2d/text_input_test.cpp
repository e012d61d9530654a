// The Text tool in the 2D view's real frames on Xvfb: the cursor over texts and the curve
// grabber, the grabber drag, and the caret's blink.
#include <gtest/gtest.h>

#include "../../commands/tools/pick/pick_fixtures.h"
#include "commands/edit/edit.h"
#include "commands/tools/pick/pick.h"
#include "commands/tools/text/text.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "geometry/path/shapes.h"
#include "views/view2d/frame.h"
#include "views/view2d/state.h"
#include "views/view2d/view2d_frames.h"

namespace torlen {
namespace {

// Runs scripted pointer and clock frames against a fresh app state whose Text tool is on, then
// reads back the cursor, the drag state or the drawn pixels. Each test takes the window from the
// one shared UiDriver, so input left in it would reach the next test. World positions are turned
// into pixels through the view's own mapping, at 1 px per mm, which lets the tests name distances
// in mm and move the pointer by the same number of pixels.
class View2DText : public ::testing::Test {
 protected:
  void SetUp() override {
    test::useDejaVuFonts();
    app = test::viewState(test::UiDriver::get());
    app->view.drawTool = dtText;
    app->dock.activeFeature = fkText;
    app->drawingForms.textHeight = 20;
  }
  void TearDown() override { destroyFontLibrary(); }

  Vec2 knob() {
    const View2D& view = app->view.view2D;
    // Uses the view's current projection and zoom, so the knob comes out in the pixels that the
    // pointer scripts use. A missing grabber only records a failure here; the test still goes on
    // with the returned point.
    const CurveGrabberOnScreen g =
        textCurveGrabberOnScreen(*app, newViewMapping(projectView2D(view), view.zoom));
    EXPECT_TRUE(g.found);
    return g.knob;
  }

  AppStateRef app;
};

TEST_F(View2DText, TheCursorFollowsTheToolAndWhatLiesUnderThePointer) {
  test::UiDriver& driver = test::UiDriver::get();
  const DocObjectPtr text = test::pickText(*app, "Oak", 20, {40, 40});
  const Rect box = objectBounds(*text);
  // Halfway across the text and 5 mm above its y of 40, so the point falls on the letters' band.
  const Vec2 onText = worldToScreen2D(app->view.view2D, {(box.minX + box.maxX) / 2, 45});
  struct CursorCase {
    DrawTool tool;
    Vec2 at;
    CursorShape cursor;
  };
  // Only the Text tool over a text gives the I-beam; the Rectangle tool at the same point keeps
  // its crosshair. Pixel (500, 250) is about world (330, 70), right of the 300 mm wide stock and
  // clear of the text.
  const CursorCase cases[] = {
      {dtText, onText, curIBeam},           {dtText, {500, 250}, curCrosshair},
      {dtRectangle, onText, curCrosshair},  {dtSmartCut, {500, 250}, curCrosshair},
      {dtFillet, {500, 250}, curCrosshair}, {dtSelect, {500, 250}, curArrow}};
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.tool));
    app->view.drawTool = c.tool;
    test::runView(driver, *app, test::UiScript{}.moveTo(c.at.x, c.at.y).next().next());
    EXPECT_EQ(driver.ctx().cursor, c.cursor);
  }
}

TEST_F(View2DText, TheGrabberSlidesTheTextAlongItsCurve) {
  test::UiDriver& driver = test::UiDriver::get();
  app->drawingForms.text = "Ash";
  // A closed square of length 400 from (100, 50), anticlockwise.
  setTextCurve(*app, rectPath(100, 50, 100, 100));
  // 40 mm from the start at (100, 50) is (140, 50) on the bottom edge. The 30 mm drag ends at 70,
  // short of the corner at 100, so pixels to the right equal mm along the curve.
  app->textTool.curvePos = 40;
  app->textTool.hasCurvePos = true;
  test::runView(driver, *app, test::UiScript{}.next());
  const Vec2 k = knob();
  test::runView(driver, *app, test::UiScript{}.moveTo(k.x, k.y).next());
  EXPECT_EQ(driver.ctx().cursor, curSizeAll);
  // 30 px right along the bottom edge: 30 mm further on.
  test::runView(driver, *app,
                test::UiScript{}
                    .press(k.x, k.y)
                    .next()
                    .moveTo(k.x + 15, k.y)
                    .next()
                    .moveTo(k.x + 30, k.y)
                    .next());
  // Read while the button is still held; the release below must end the drag.
  EXPECT_EQ(drag2D(*app), dsTextOnCurve);
  EXPECT_EQ(driver.ctx().cursor, curSizeAll);
  test::runView(driver, *app, test::UiScript{}.release(k.x + 30, k.y).next());
  EXPECT_EQ(drag2D(*app), dsNone);
  EXPECT_NEAR(app->textTool.curvePos, 70, 1e-6);
  EXPECT_EQ(app->statusMessage, "");
  EXPECT_TRUE(app->doc->objects.empty() || app->doc->objects.front()->kind == okText);
}

// The caret blinks at 1 Hz only while the on-canvas editor owns the keyboard.
TEST_F(View2DText, TheCaretBlinksOnlyWhileTheEditorHasTheKeyboard) {
  test::UiDriver& driver = test::UiDriver::get();
  const DocObjectPtr text = test::pickText(*app, "Elm", 20, {40, 40});
  text->selected = true;
  beginTextEdit(*app, *text);
  const Rect box = objectBounds(*text);
  // World y grows upwards and screen y downwards, so the box's maxY gives the top left corner and
  // its minY the bottom right, which keeps the width and height positive.
  const Vec2 a = worldToScreen2D(app->view.view2D, {box.minX - 8, box.maxY + 8});
  const Vec2 b = worldToScreen2D(app->view.view2D, {box.maxX + 8, box.minY - 8});
  const UiRect around{a.x, a.y, b.x - a.x, b.y - a.y};
  for (const bool owner : {true, false}) {
    SCOPED_TRACE(owner);
    driver.ctx().focusId = owner ? kTextEditorFocusId : 0x1234;
    std::vector<test::UiPicture> pictures;
    std::vector<bool> shown;
    // Two frames half a second apart: the blink's half period.
    for (const double rest : {0.0, 0.5 - 1.0 / 60}) {
      // The wait and one 1/60 s frame make 0.5 s. The picture is copied into the vector, as
      // runView returns only a reference.
      pictures.push_back(test::runView(driver, *app, test::UiScript{}.wait(rest).next()));
      shown.push_back(static_cast<std::int64_t>(std::floor(2 * driver.ctx().time)) % 2 == 0);
    }
    // Without opposite phases the comparison would prove nothing. At 0.3 s floor(0.6) is 0, caret
    // shown; at 0.8 s floor(1.6) is 1, hidden.
    ASSERT_NE(shown[0], shown[1]);
    const test::UiPicture& on = shown[0] ? pictures[0] : pictures[1];
    const test::UiPicture& off = shown[0] ? pictures[1] : pictures[0];
    std::int64_t differing = 0;
    for (int y = static_cast<int>(around.y); y < around.y + around.h; ++y)
      for (int x = static_cast<int>(around.x); x < around.x + around.w; ++x) {
        const test::Rgba p = on.at(x, y), q = off.at(x, y);
        if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 60) ++differing;
      }
    if (owner)
      EXPECT_GE(differing, 10);
    else
      EXPECT_EQ(differing, 0);
  }
  // The driver outlives this test, so the focus must not stay on the made-up id.
  driver.ctx().focusId = 0;
}

}  // namespace
}  // namespace torlen
