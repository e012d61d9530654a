// The Trace Image form on real frames with the real trace worker.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/tools/tool_forms.h"
#include "document/object_edit.h"
#include "document/selection.h"
#include "imaging/bitmap.h"
#include "panels/drawing/drawing.h"
#include "panels/panels_fixture.h"

namespace torlen {
namespace {

using test::UiScript;

// The area handed to the form, inside the 600 by 700 window that SetUp makes. The tests steer the
// real worker by choosing in which frames its result is collected, so a trace can be held in
// flight for as long as a test needs.
constexpr UiRect kTracePanel{10, 10, 320, 680};

// Black discs of radius 20 on white, one every 60 pixels along a row.
BitmapPtr discs(int count) {
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->id = nextBitmapId();
  bitmap->width = 60 * count;
  bitmap->height = 60;
  // Four bytes to a pixel, all 255, so the picture starts out white. The discs clear the first
  // three bytes and leave the fourth at 255.
  bitmap->pixels.assign(static_cast<std::size_t>(bitmap->width * bitmap->height * 4), 255);
  for (std::int64_t y = 0; y < bitmap->height; ++y)
    for (std::int64_t x = 0; x < bitmap->width; ++x) {
      // x % 60 repeats the same cell along the row, with centres at x = 30, 90, 150 and y = 30. In
      // the middle row of the first cell the pixels 11 to 49 are black, so neighbouring discs do
      // not touch.
      if (std::hypot(static_cast<double>(x % 60) - 30, static_cast<double>(y) - 30) >= 20) continue;
      std::uint8_t* p = &bitmap->pixels[static_cast<std::size_t>((y * bitmap->width + x) * 4)];
      p[0] = p[1] = p[2] = 0;
    }
  return bitmap;
}

class TraceForm : public test::PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    useWindow(600, 700);
    // One image unit per pixel: discs(3) is 180 by 60. The image is added but not selected, and
    // tests that need it selected call select themselves.
    image = std::make_shared<DocObject>();
    image->kind = okBitmap;
    image->name = "Picture";
    image->bitmap = discs(3);
    image->size = {180, 60};
    addObject(*app->doc, image);
    openTraceImage(*app);
  }
  void TearDown() override {
    endTool(*app);
    PanelTest::TearDown();
  }
  // Frames of the form after the frame's workers phase; without collect a finished trace stays
  // in flight.
  void draw(const UiScript& script = UiScript().next(), bool collect = true) {
    frames(script, [&] {
      // Collected before the form is drawn, so a finished trace shows in the same frame.
      if (collect) collectTraceResult(*app);
      beginArea(*app->ui, kTracePanel);
      drawDrawingForm(*app);
      endArea(*app->ui);
    });
  }
  void drawUntilTraced() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Draws before it checks, because the trace starts from a drawn frame; checking first could
    // end the loop with nothing begun. The limit of 120 seconds ends a stuck wait, which the check
    // after the loop then reports.
    do draw();
    while (traceInFlight(*app) && std::chrono::steady_clock::now() < until);
    EXPECT_FALSE(traceInFlight(*app));
  }
  UiScript clickOn(const std::string& text) const {
    const UiRect r = rectOf(text);
    EXPECT_GT(r.w, 0) << text;
    return UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next();
  }
  void select(bool on) {
    // Clears the selection first, so that afterwards the image is selected alone or nothing is.
    deselectAll(*app->doc);
    if (on) selectByIds(*app->doc, std::vector<std::int64_t>{image->id});
  }
  DocObjectPtr image;
};

TEST_F(TraceForm, WithoutAnImageOnlyTheNoticeAndClose) {
  draw();
  EXPECT_FALSE(shown("Apply"));
  EXPECT_TRUE(shown("Close"));
  EXPECT_FALSE(shown("Threshold"));
  select(true);
  draw();
  EXPECT_TRUE(shown("Picture  (180 x 60 px)"));
  EXPECT_TRUE(shown("Apply"));
}

TEST_F(TraceForm, PreviewCountsTheClosedPathsAndApplyWaitsThenCloses) {
  select(true);
  EXPECT_DOUBLE_EQ(app->traceImage.settings.threshold, 0.5);
  drawUntilTraced();
  // One path for each of the three discs.
  EXPECT_EQ(app->traceImage.previewPaths.size(), 3u);
  EXPECT_TRUE(shown("Preview: 3 closed vectors"));

  // A changed setting makes the finished preview out of date. Pure black and white pixels still
  // give the same three discs at 0.6.
  app->traceImage.settings.threshold = 0.6;
  draw(UiScript().next(), false);  // a new trace starts
  ASSERT_TRUE(traceInFlight(*app));
  // Without collecting, the trace counts as in flight even if the worker is already done, so Apply
  // is sure to be pressed during the wait.
  draw(clickOn("Apply"), false);
  EXPECT_TRUE(app->traceImage.applyWhenDone);
  // Collecting the result now also carries out the waiting Apply: one undo step, a group of three
  // paths and a closed form.
  drawUntilTraced();
  EXPECT_EQ(app->dock.activeFeature, fkNone);
  ASSERT_EQ(app->doc->undoSteps.size(), 1u);
  EXPECT_EQ(app->doc->undoSteps.back().label, "Trace image");
  ASSERT_EQ(app->doc->objects.size(), 2u);  // the image and the group
  const DocObject& group = *app->doc->objects.back();
  EXPECT_EQ(group.kind, okGroup);
  ASSERT_EQ(group.children.size(), 3u);
  EXPECT_EQ(group.children.front()->name, "Trace 1");
}

TEST_F(TraceForm, AnApplyWaitingForATraceGoesWithTheDeselectedImage) {
  select(true);
  draw(UiScript().next(), false);
  ASSERT_TRUE(traceInFlight(*app));
  draw(clickOn("Apply"), false);
  ASSERT_TRUE(app->traceImage.applyWhenDone);
  select(false);
  // The form has to draw once with nothing selected in order to drop the waiting Apply. Selecting
  // the image again straight away would hide the change from it.
  draw(UiScript().next(), false);
  select(true);
  drawUntilTraced();
  // One more frame gives a leftover Apply the chance to act before the document is checked.
  draw();
  EXPECT_EQ(app->doc->objects.size(), 1u);
  EXPECT_TRUE(app->doc->undoSteps.empty());
  EXPECT_EQ(app->dock.activeFeature, fkTraceBitmap);
}

TEST_F(TraceForm, NothingTracedKeepsTheFormOpen) {
  auto blank = std::make_shared<Bitmap>(*image->bitmap);
  // The copy brings the first bitmap's id along, and different pixels need an id of their own.
  blank->id = nextBitmapId();
  std::fill(blank->pixels.begin(), blank->pixels.end(), 255);
  // Swapped in before the image is selected, so the blank picture is what gets traced.
  image->bitmap = blank;
  select(true);
  drawUntilTraced();
  EXPECT_TRUE(shown("Preview: 0 closed vectors"));
  // The trace is finished here, so Apply acts at once and finds no paths: it leaves a message and
  // adds no undo step.
  draw(clickOn("Apply"));
  EXPECT_EQ(app->statusMessage, "Nothing traced: adjust the threshold");
  EXPECT_EQ(app->dock.activeFeature, fkTraceBitmap);
  EXPECT_TRUE(app->doc->undoSteps.empty());
}

}  // namespace
}  // namespace torlen
