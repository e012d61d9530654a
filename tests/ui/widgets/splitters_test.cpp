// Splitters, the master/detail layout and scrolling a span into a window's view, on real frames
// in a window (the UI driver); the resize cursor is read back from the window.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "support/ui_driver.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiScript;

// The splitter call rewrites the position variable it is given, so the test reads the outcome from
// y and x. In a script, next() ends a frame, and the lambda runs once per frame, which gives
// changes one entry per frame.
TEST(Splitters, ADividerStopsAtItsLimitAndShowsTheResizeCursor) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(300, 300);
  double y = 100;
  std::vector<bool> changes;
  const auto frame = [&](UiContext& c, int) {
    changes.push_back(horizontalSplitter(c, "dock", y, 0, 300, 50, 150));
  };
  UiScript hover;
  hover.moveTo(100, 101).next();
  const auto& hovered = d.run(hover, frame);
  EXPECT_EQ(d.window().cursor, curSizeNS);
  EXPECT_TRUE(hovered.near(20, 100, ctx.theme.lineColor, 24));

  // Clearing drops the hover run's entries. Of the three drag frames the press at 100 moves
  // nothing, the pointer at 260 takes y to the limit of 150, and 280 leaves it there: false, true,
  // false.
  changes.clear();
  UiScript drag;
  drag.press(100, 100).next().moveTo(100, 260).next().moveTo(100, 280);
  const auto& held = d.run(drag, frame);
  EXPECT_EQ(y, 150);
  EXPECT_EQ(changes, (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(held.near(20, 150, ctx.theme.accentColor, 24));
  d.run(UiScript().release(100, 280).next().moveTo(290, 10), frame);
  EXPECT_EQ(d.window().cursor, curArrow);

  // Limits that cross (a window narrower than the layout) pin the divider at the minimum.
  double x = 100;
  UiScript across;
  across.press(100, 220).next().moveTo(20, 220).next().moveTo(280, 220);
  d.run(across, [&](UiContext& c, int) { verticalSplitter(c, "side", x, 0, 300, 200, 120); });
  EXPECT_EQ(x, 200);
  EXPECT_EQ(d.window().cursor, curSizeWE);
  d.run(UiScript().release(280, 220),
        [&](UiContext& c, int) { verticalSplitter(c, "side", x, 0, 300, 200, 120); });
}

// The same split is drawn 480 and then 479 wide against a threshold of 480. At the threshold both
// parts show and detail is reset to false; one pixel less leaves room for one part, which detail
// chooses.
TEST(Splitters, ASidePanelSplitsAtTheThresholdAndTheBackButtonShowsTheList) {
  UiDriver& d = UiDriver::get();
  d.setUp(500, 300);
  bool detail = true;
  SidePanelSplit split;
  d.run(UiScript(), [&](UiContext& c, int) {
    split = splitSidePanel(c, UiRect{10, 10, 480, 200}, 220, 12, 480, detail, "Materials");
  });
  EXPECT_FALSE(detail);
  EXPECT_TRUE(split.showPanel && split.showMain);
  EXPECT_EQ(split.panel.w, 220);
  EXPECT_EQ(split.main.x, 10 + 220 + 12);
  EXPECT_EQ(split.main.w, 480 - 232);

  detail = true;
  std::vector<SidePanelSplit> frames;
  UiScript back;
  // Frame 0 is idle, the click presses in frame 1 and releases in frame 2, so frame 3 is the first
  // that can show the list.
  back.next().click(20, 22).next().next();
  d.run(back, [&](UiContext& c, int) {
    frames.push_back(
        splitSidePanel(c, UiRect{10, 10, 479, 200}, 220, 12, 480, detail, "Materials"));
  });
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_TRUE(frames[0].showMain);
  EXPECT_FALSE(frames[0].showPanel);
  EXPECT_EQ(frames[0].main.y, 10 + 24 + 6);
  EXPECT_EQ(frames[0].panel.w, 0);
  EXPECT_TRUE(frames[2].showMain);  // the click's own frame still draws the detail
  EXPECT_TRUE(frames[3].showPanel);
  EXPECT_FALSE(frames[3].showMain);
  EXPECT_EQ(frames[3].panel.w, 479);
  EXPECT_FALSE(detail);
}

TEST(Splitters, FitWindowHeightNeverGrowsPastTheGivenHeight) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(200, 100);
  UiWindow w;
  EXPECT_EQ(fitWindowHeight(ctx, w, 400), 400);
  w.contentHeight = 100.2;
  w.footerHeight = 36;
  // The sum is 184.2 and rounds up to 185, below the 400 offered; with 150 offered the same sum is
  // cut to 150.
  EXPECT_EQ(fitWindowHeight(ctx, w, 400), std::ceil(32 + 100.2 + 16 + 36));
  EXPECT_EQ(fitWindowHeight(ctx, w, 150), 150);
}

// The window's content scroll state, the only scroll area of the test's context.
const ScrollState* windowScroll(UiContext& c) {
  // The map holds states of several kinds behind one base type, so the cast picks out scroll
  // states, and the height check passes over one without a laid-out view.
  for (const auto& [id, st] : c.states)
    if (const auto* s = dynamic_cast<const ScrollState*>(st.get()); s && s->view.h > 0) return s;
  return nullptr;
}

TEST(Splitters, ScrollIntoViewBringsASpanInWithAGapAndPrefersTheTop) {
  UiDriver& d = UiDriver::get();
  d.setUp(400, 400);
  const UiWindowRef win = newUiWindow();
  struct Span {
    double from, to;  // content offsets of the span
  };
  // The first span is 30 high and fits the view with its gaps; the second is 400 high, more than
  // the whole 240 window, so only its top can be honoured.
  for (const Span span : {Span{600, 630}, Span{300, 700}}) {
    // Both spans use one window object, so its open flag and measurements are reset for each.
    win->open = true;
    win->sized = false;
    win->contentHeight = 0;
    double top = 0, bottom = 0;
    bool settled = false;
    d.run(
        UiScript(),
        [&](UiContext& c, int frame) {
          if (!beginWindow(c, "sv", "Spans", win, 300, 240, false, true, false, false)) return;
          // The cursor moves with the scroll, so top and bottom are worked out again in each frame
          // and end as positions on screen.
          const double y0 = cursorY(c);
          space(c, 1200);
          top = y0 + span.from;
          bottom = y0 + span.to;
          if (frame >= 2) settled = scrollIntoView(c, top, bottom);
          endWindow(c);
        },
        8);
    EXPECT_TRUE(settled);
    const ScrollState* st = windowScroll(d.ctx());
    ASSERT_NE(st, nullptr);
    const double gap = gapPx(d.ctx());
    if (span.to - span.from + 2 * gap <= st->view.h)
      EXPECT_NEAR(bottom, st->view.y + st->view.h - gap, 0.5);
    else
      EXPECT_NEAR(top, st->view.y + gap, 0.5);
    // Without a floating window there is nothing to move.
    EXPECT_TRUE(scrollIntoView(d.ctx(), 5000, 6000));
  }
}

}  // namespace
}  // namespace torlen
