// Floating windows on real frames in a window (the UI driver): placement, fitting to a small
// screen, dragging, the grip, modal layers and Escape, the dim, scrolled content and the trail;
// one case drags the title bar with xdotool's real pointer.
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/x11/x11.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiScript;

// One window with content of a given height; what the frame saw is kept.
struct WindowFrame {
  UiWindowRef win = newUiWindow();
  std::string name = "dlg", title = "Settings";
  double defaultW = 300, defaultH = 200;
  bool modal = false, closable = true, resizable = false, dim = false;
  double contentH = 0;
  bool shown = false, narrow = false;
  UiRect content;
  WidgetId fieldId = 0;
  int contentLayer = -1;
  std::function<void(UiContext&)> inside;  // more content, after the measured height
  void operator()(UiContext& c) {
    shown = beginWindow(c, name, title, win, defaultW, defaultH, modal, closable, resizable, dim);
    if (!shown) return;
    narrow = c.windowStack.back().narrow;
    content = windowContentRect(c);
    fieldId = widgetId(c, "field");
    contentLayer = currentLayer(*c.renderer);
    if (contentH > 0) nextRect(c, contentH - gapPx(c), 0);
    if (inside) inside(c);
    endWindow(c);
  }
};

UiRect rectOf(const UiWindow& w) { return {w.x, w.y, w.width, w.height}; }

void expectRect(const UiWindow& w, UiRect want) {
  EXPECT_EQ(w.x, want.x);
  EXPECT_EQ(w.y, want.y);
  EXPECT_EQ(w.width, want.w);
  EXPECT_EQ(w.height, want.h);
}

TEST(Windows, FirstOpeningCentresTheWindowAndShowsItFromTheSecondFrame) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(1920, 1080);
  resetUiTrail();
  WindowFrame f;
  f.defaultW = 600;
  f.defaultH = 400;
  f.win->open = true;
  const auto& first = d.run(UiScript(), [&](UiContext& c, int) { f(c); });
  expectRect(*f.win, {660, 272, 600, 400});
  EXPECT_TRUE(f.shown);
  EXPECT_TRUE(ctx.needsFrame);
  EXPECT_EQ(first.differing(d.background()).w, 0) << "nothing shows in the first frame";
  const auto& second = d.run(UiScript(), [&](UiContext& c, int) { f(c); });
  EXPECT_TRUE(second.near(700, 280, ctx.theme.titleBarFill));
  EXPECT_TRUE(second.near(660 + 300, 272 + 32 - 0.5, ctx.theme.lineColor));
  EXPECT_EQ(uiTrail(), (std::vector<std::string>{"Window: Settings"}));
}

TEST(Windows, AClosedWindowReturnsFalseAndDrawsNothing) {
  UiDriver& d = UiDriver::get();
  d.setUp(300, 200);
  WindowFrame f;
  std::size_t ids = 0, areas = 0;
  const auto& pic = d.run(
      UiScript(),
      [&](UiContext& c, int) {
        f(c);
        ids = c.idStack.size();
        areas = c.layoutDepth;
      },
      2);
  EXPECT_FALSE(f.shown);
  EXPECT_EQ(ids, 0u);
  EXPECT_EQ(areas, 1u);  // the frame's root area
  EXPECT_EQ(pic.differing(d.background()).w, 0);
  EXPECT_FALSE(f.win->sized);
}

// A fixed window on a screen narrower than its default: the screen width less 16, as tall as
// its measured content needs, centred; back to its default width and re-centred for 4 frames
// when the screen widens.
TEST(Windows, AFixedWindowNarrowsOnASmallScreenAndComesBackWhenItWidens) {
  UiDriver& d = UiDriver::get();
  WindowFrame f;
  f.defaultW = 600;
  f.defaultH = 150;
  f.contentH = 200;
  f.win->open = true;
  d.setUp(400, 400);
  d.run(
      UiScript(), [&](UiContext& c, int) { f(c); }, 2);
  // 32 title + 200 content + 2 x 8 margin.
  expectRect(*f.win, {8, 61, 384, 248});
  EXPECT_TRUE(f.win->fitted);
  EXPECT_TRUE(f.narrow);
  EXPECT_EQ(f.win->contentHeight, 200);

  d.setUp(800, 500);
  std::vector<double> xs;
  for (int i = 0; i < 6; ++i) {
    f.win->x = 0;  // moved away by code: a re-centring frame puts it back
    d.run(UiScript(), [&](UiContext& c, int) { f(c); });
    xs.push_back(f.win->x);
    if (i == 0) {
      EXPECT_EQ(f.win->width, 600);
      EXPECT_EQ(f.win->height, 150);
      EXPECT_EQ(f.win->y, 140);
      EXPECT_FALSE(f.narrow);
    }
  }
  EXPECT_EQ(xs, (std::vector<double>{100, 100, 100, 100, 0, 0}));
}

TEST(Windows, AResizableWindowIsFittedAndGetsItsRectangleBack) {
  UiDriver& d = UiDriver::get();
  WindowFrame f;
  f.resizable = true;
  f.defaultW = 600;
  f.defaultH = 250;
  f.win->x = 50;
  f.win->y = 40;
  f.win->width = 600;
  f.win->height = 250;
  f.win->open = f.win->sized = true;
  d.setUp(400, 300);
  d.run(UiScript(), [&](UiContext& c, int) { f(c); });
  expectRect(*f.win, {8, 20, 384, 250});
  EXPECT_TRUE(f.win->fitted);
  d.setUp(1000, 700);
  d.run(UiScript(), [&](UiContext& c, int) { f(c); });
  expectRect(*f.win, {50, 40, 600, 250});
  EXPECT_FALSE(f.win->fitted);
}

TEST(Windows, DraggingTheTitleBarNeverLeavesTheScreen) {
  UiDriver& d = UiDriver::get();
  WindowFrame f;
  f.win->open = true;
  d.setUp(500, 400);
  d.run(
      UiScript(), [&](UiContext& c, int) { f(c); }, 2);
  const UiRect start = rectOf(*f.win);
  EXPECT_FALSE(f.win->userMoved);
  UiScript script;
  script.press(start.x + 20, start.y + 10).next();
  script.moveTo(start.x + 50, start.y + 40).next();
  script.moveTo(-400, -300).next();
  script.moveTo(5000, 5000).next();
  std::vector<UiRect> seen;
  d.run(script, [&](UiContext& c, int) {
    f(c);
    seen.push_back(rectOf(*f.win));
  });
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[1].x, start.x + 30);
  EXPECT_EQ(seen[1].y, start.y + 30);
  EXPECT_EQ(seen[2].x, 0);
  EXPECT_EQ(seen[2].y, 0);
  EXPECT_EQ(seen[3].x, 500 - 300);
  EXPECT_EQ(seen[3].y, 400 - 200);
  EXPECT_TRUE(f.win->userMoved);
}

// The grip's least size is 200 x 120 or half the default, whichever is larger; its largest
// reaches the screen's right and bottom edges.
TEST(Windows, TheGripKeepsItsLimits) {
  UiDriver& d = UiDriver::get();
  for (const double defaultW : {300.0, 500.0}) {
    UiContext& ctx = d.setUp(800, 600);
    WindowFrame f;
    f.resizable = true;
    f.defaultW = defaultW;
    f.defaultH = 300;
    f.win->open = true;
    d.run(
        UiScript(), [&](UiContext& c, int) { f(c); }, 2);
    const UiRect start = rectOf(*f.win);
    UiScript script;
    script.press(start.x + start.w - 6, start.y + start.h - 6).next();
    script.moveTo(0, 0).next();
    script.moveTo(2000, 2000).next();
    std::vector<UiRect> seen;
    std::vector<CursorShape> cursors;
    d.run(script, [&](UiContext& c, int) {
      f(c);
      seen.push_back(rectOf(*f.win));
      cursors.push_back(c.cursor);
    });
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].w, std::max(200.0, defaultW / 2));
    EXPECT_EQ(seen[1].h, 150);
    EXPECT_EQ(seen[2].w, 800 - start.x);
    EXPECT_EQ(seen[2].h, 600 - start.y);
    EXPECT_EQ(cursors[1], curSizeNWSE);
    EXPECT_EQ(ctx.cursor, curSizeNWSE);
  }
}

// The second modal window of a frame stacks above the first's modal layer by two; Escape closes
// only the topmost window of the previous frame.
TEST(Windows, ModalWindowsStackAndEscapeClosesOnlyTheTopmost) {
  UiDriver& d = UiDriver::get();
  d.setUp(600, 400);
  WindowFrame a, b;
  a.name = "a";
  b.name = "b";
  a.modal = b.modal = true;
  a.win->open = b.win->open = true;
  int modalA = -1, modalB = -1;
  UiScript script;
  script.next(2).keyPress(keyEscape).next().keyPress(keyEscape).next(2).keyPress(keyEscape).next();
  std::vector<std::pair<bool, bool>> open;
  d.run(script, [&](UiContext& c, int) {
    a(c);
    if (a.shown) modalA = c.modalLayer;
    b(c);
    if (b.shown) modalB = c.modalLayer;
    open.push_back({a.win->open, b.win->open});
    EXPECT_EQ(currentLayer(*c.renderer), 0);
  });
  EXPECT_EQ(a.contentLayer, 2);
  EXPECT_EQ(modalA, 1);
  EXPECT_EQ(modalB, modalA + 2 + 1);  // base two above the first's modal layer, dim on base + 1
  EXPECT_EQ(b.contentLayer, modalB + 1);
  ASSERT_EQ(open.size(), 7u);
  EXPECT_EQ(open[1], std::make_pair(true, true));
  EXPECT_EQ(open[2], std::make_pair(true, false));  // the Escape of frame 2 closed b only
  EXPECT_EQ(open[3], std::make_pair(true, false));  // b was still the topmost of frame 2
  EXPECT_EQ(open[4], std::make_pair(true, false));
  EXPECT_EQ(open[5], std::make_pair(false, false));  // a was the topmost of frame 4
}

// Of two windows that are not modal, Escape closes the one begun last in the previous frame,
// then the other; with a modal window up, only the modal one. A window closed in a frame is the
// top one of that frame: an Escape in the next goes to no window.
TEST(Windows, EscapeClosesTheTopWindowThatIsNotModal) {
  UiDriver& d = UiDriver::get();
  d.setUp(600, 400);
  d.setPictures(false);
  WindowFrame a, b, m;
  a.name = "a";
  b.name = "b";
  m.name = "m";
  m.modal = true;
  a.win->open = b.win->open = m.win->open = true;
  UiScript script;
  script.next(2);
  for (int i = 0; i < 5; ++i) script.keyPress(keyEscape).next();
  std::vector<std::tuple<bool, bool, bool>> open;
  d.run(script, [&](UiContext& c, int) {
    a(c);
    b(c);
    m(c);
    open.push_back({a.win->open, b.win->open, m.win->open});
  });
  ASSERT_EQ(open.size(), 8u);
  EXPECT_EQ(open[1], std::make_tuple(true, true, true));
  EXPECT_EQ(open[2], std::make_tuple(true, true, false));  // the modal window first
  EXPECT_EQ(open[3], std::make_tuple(true, true, false));
  EXPECT_EQ(open[4], std::make_tuple(true, false, false));  // then b, begun after a
  EXPECT_EQ(open[5], std::make_tuple(true, false, false));
  EXPECT_EQ(open[6], std::make_tuple(false, false, false));
}

TEST(Windows, DimDarkensTheRestByAQuarterButNotInTheFirstFrame) {
  UiDriver& d = UiDriver::get();
  for (const bool dark : {false, true}) {
    UiContext& ctx = d.setUp(400, 300, dark);
    WindowFrame f;
    f.modal = f.dim = true;
    f.defaultW = 200;
    f.defaultH = 120;
    f.win->open = true;
    const Color bg = d.background();
    const Color dimmed{bg.r * 0.75f, bg.g * 0.75f, bg.b * 0.75f, 1};
    const auto& first = d.run(UiScript(), [&](UiContext& c, int) { f(c); });
    EXPECT_TRUE(first.near(20, 20, bg)) << test::describe(first.at(20, 20));
    const auto& second = d.run(UiScript(), [&](UiContext& c, int) { f(c); });
    EXPECT_TRUE(second.near(20, 20, dimmed, 2)) << test::describe(second.at(20, 20));
    EXPECT_TRUE(second.near(390, 290, dimmed, 2));
    EXPECT_TRUE(second.near(f.win->x + 100, f.win->y + 80, ctx.theme.panelFill));
  }
}

// A modal window blocks the widgets below it: a button under it is neither hovered nor clicked.
TEST(Windows, AModalWindowBlocksWhatIsBelow) {
  UiDriver& d = UiDriver::get();
  d.setUp(400, 300);
  WindowFrame f;
  f.modal = true;
  f.defaultW = 200;
  f.defaultH = 100;
  f.win->open = true;
  int clicks = 0;
  UiScript script;
  script.next(2).click(10, 10).next();
  d.run(script, [&](UiContext& c, int) {
    clicks +=
        buttonAt(c, widgetId(c, "under"), "Under", {0, 0, 60, 30}, bkNormal, icNone, false, false);
    f(c);
  });
  EXPECT_EQ(clicks, 0);
}

// Content taller than the visible area by more than half a pixel scrolls; the ids inside stay.
TEST(Windows, TallContentScrollsAndKeepsItsIds) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 300);
  const double visible = 200 - 32 - 2 * insetPx(ctx);
  WidgetId fitId = 0;
  for (const double extra : {0.4, 0.6, 120.0}) {
    WindowFrame f;
    f.win->open = true;
    f.contentH = visible + extra;
    const auto& pic = d.run(
        UiScript(), [&](UiContext& c, int) { f(c); }, 3);
    SCOPED_TRACE(extra);
    const bool bar = extra > 0.5;
    const double barW = ctx.theme.scrollBarWidth;
    EXPECT_EQ(f.content.w, 300 - 2 * insetPx(ctx) - (bar ? barW : 0));
    EXPECT_EQ(f.content.h, visible);
    if (fitId == 0) fitId = f.fieldId;
    EXPECT_EQ(f.fieldId, fitId);
    const double trackX = f.win->x + insetPx(ctx) + 300 - 2 * insetPx(ctx) - barW / 2;
    EXPECT_EQ(pic.near(trackX, f.content.y + visible - 2, ctx.theme.trackColor) ||
                  pic.near(trackX, f.content.y + visible - 2, ctx.theme.thumbColor),
              bar);
  }
}

TEST(Windows, TheCloseButtonClosesTheWindow) {
  UiDriver& d = UiDriver::get();
  d.setUp(400, 300);
  WindowFrame f;
  f.win->open = true;
  d.run(
      UiScript(), [&](UiContext& c, int) { f(c); }, 2);
  UiScript script;
  script.click(f.win->x + f.win->width - 18, f.win->y + 16).next();
  std::vector<bool> shown;
  d.run(script, [&](UiContext& c, int) {
    f(c);
    shown.push_back(f.shown);
  });
  EXPECT_FALSE(f.win->open);
  EXPECT_EQ(shown, (std::vector<bool>{true, true, false}));  // drawn in the frame it closed
}

// A window shown in an OS window of its own fills its context without a title bar; no other
// context draws it, nor any context but its owner.
TEST(Windows, AHostedWindowFillsItsContextAndNoOtherDrawsIt) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(320, 240);
  WindowFrame f;
  f.win->open = true;
  f.win->inOwnWindow = true;
  d.run(
      UiScript(), [&](UiContext& c, int) { f(c); }, 2);
  EXPECT_FALSE(f.shown);
  ctx.hostedWindow = f.win;
  d.run(
      UiScript(), [&](UiContext& c, int) { f(c); }, 2);
  EXPECT_TRUE(f.shown);
  expectRect(*f.win, {0, 0, 320, 240});
  EXPECT_EQ(f.content.y, insetPx(ctx));

  WindowFrame g;
  g.win->open = true;
  auto other = std::make_shared<UiContext>();
  g.win->owner = other;
  d.run(
      UiScript(), [&](UiContext& c, int) { g(c); }, 2);
  EXPECT_FALSE(g.shown);
  g.win->owner = d.contextRef();
  d.run(
      UiScript(), [&](UiContext& c, int) { g(c); }, 2);
  EXPECT_TRUE(g.shown);
  other.reset();
  g.win->owner = std::weak_ptr<UiContext>(std::make_shared<UiContext>());  // gone at once
  d.run(
      UiScript(), [&](UiContext& c, int) { g(c); }, 2);
  EXPECT_FALSE(g.shown);
}

// In an OS window of its own the hosted window is the topmost window there: Escape closes it,
// modal or not, once its content has had the key: a focused field drops its edit, an open list
// closes, a modal window over it closes first. Inside the main window a closable window that is
// not modal closes the same way when it was the top one of the last frame; one without a close
// button keeps Escape's old meaning and stays open. Two Escapes, in frames 2 and 4.
TEST(Windows, EscapeClosesTheWindowAfterWhatItsContentTakes) {
  enum Inside { inNothing, inFocusedField, inOpenList, inModalAbove };
  struct Case {
    const char* what;
    bool hosted, modal;
    Inside inside;
    bool openAfterFirst, openAfterSecond;
    bool closable = true;
  };
  const Case cases[] = {
      {"hosted", true, false, inNothing, false, false},
      {"hosted and modal", true, true, inNothing, false, false},
      {"in the main window", false, false, inNothing, false, false},
      {"in the main window, no close button", false, false, inNothing, true, true, false},
      {"modal in the main window", false, true, inNothing, false, false},
      {"hosted, a field focused", true, false, inFocusedField, true, false},
      {"hosted and modal, a field focused", true, true, inFocusedField, true, false},
      {"in the main window, a field focused", false, false, inFocusedField, true, false},
      {"hosted, a list open", true, false, inOpenList, true, false},
      {"in the main window, a list open", false, false, inOpenList, true, false},
      {"hosted, a modal window over it", true, false, inModalAbove, true, false},
      {"in the main window, a modal window over it", false, false, inModalAbove, true, false},
  };
  UiDriver& d = UiDriver::get();
  for (const Case& c : cases) {
    UiContext& ctx = d.setUp(400, 300);
    d.setPictures(false);
    WindowFrame f, above;
    f.modal = c.modal;
    f.closable = c.closable;
    f.win->open = true;
    if (c.hosted) {
      f.win->inOwnWindow = true;
      ctx.hostedWindow = f.win;
    }
    above.name = "above";
    above.modal = above.dim = true;
    above.win->open = c.inside == inModalAbove;
    std::string text = "12";
    std::vector<TextFieldResult> edits;
    f.inside = [&](UiContext& u) {
      const WidgetId field = widgetId(u, "field");
      if (c.inside == inFocusedField) {
        if (u.frameCount == 1) setFocus(u, field);
        edits.push_back(textField(u, field, text, nextRect(u, rowPx(u), 0)));
      }
      if (c.inside == inOpenList && u.frameCount == 1) openPopup(u, widgetId(u, "list"), {});
    };
    UiScript script;
    script.next(2).keyPress(keyEscape).next(2).keyPress(keyEscape).next();
    std::vector<bool> open, escapeLeft;
    d.run(script, [&](UiContext& u, int) {
      f(u);
      above(u);
      open.push_back(f.win->open);
      escapeLeft.push_back(keyPressed(u, keyEscape, 0, false));
    });
    ASSERT_EQ(open.size(), 6u) << c.what;
    EXPECT_TRUE(open[1]) << c.what;
    EXPECT_EQ(open[2], c.openAfterFirst) << c.what;
    EXPECT_EQ(open[4], c.openAfterSecond) << c.what;
    // While it is open, only a window that does not take Escape leaves it to what lies below.
    const bool passedOn = !c.hosted && !c.modal && !c.closable;
    EXPECT_EQ(escapeLeft[2], passedOn) << c.what;
    if (c.openAfterFirst) {
      EXPECT_EQ(escapeLeft[4], passedOn) << c.what;
    }
    if (c.inside == inFocusedField) {
      ASSERT_GE(edits.size(), 3u) << c.what;
      EXPECT_EQ(edits[2], tfEscape) << c.what;
      EXPECT_EQ(text, "12") << c.what;
    }
    if (c.inside == inOpenList) {
      EXPECT_EQ(ctx.popupId, 0u) << c.what;
    }
    if (c.inside == inModalAbove) {
      EXPECT_FALSE(above.win->open) << c.what;
    }
  }
}

// Oracle: xdotool presses, moves and releases the X server's pointer over the title bar.
TEST(Windows, XdotoolDragsTheTitleBar) {
  UiDriver& d = UiDriver::get();
  d.setUp(500, 400);
  WindowFrame f;
  f.win->open = true;
  auto last = std::chrono::steady_clock::now();
  const auto frame = [&] {
    const auto now = std::chrono::steady_clock::now();
    d.runWindowFrame([&](UiContext& c, int) { f(c); },
                     std::chrono::duration<double>(now - last).count());
    last = now;
  };
  for (int i = 0; i < 2; ++i) frame();
  const UiRect start = rectOf(*f.win);
  char id[32];
  std::snprintf(id, sizeof id, "%lu", static_cast<unsigned long>(d.window().native->native));
  const auto at = [&](double x, double y) {
    return std::string("xdotool mousemove --window ") + id + " " +
           std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y));
  };
  test::runOrFail(at(start.x + 40, start.y + 12));
  EXPECT_TRUE(test::waitUntil([&] {
    frame();
    return d.ctx().mouse.x == start.x + 40;
  }));
  test::runOrFail("xdotool mousedown 1");
  EXPECT_TRUE(test::waitUntil([&] {
    frame();
    return f.win->dragging;
  }));
  test::runOrFail(at(start.x + 100, start.y + 62));
  EXPECT_TRUE(test::waitUntil([&] {
    frame();
    return f.win->x == start.x + 60;
  }));
  test::runOrFail("xdotool mouseup 1");
  EXPECT_TRUE(test::waitUntil([&] {
    frame();
    return !d.ctx().buttonsHeld[1] && !f.win->dragging;
  }));
  EXPECT_EQ(f.win->x, start.x + 60);
  EXPECT_EQ(f.win->y, start.y + 50);
  EXPECT_TRUE(f.win->userMoved);
}

}  // namespace
}  // namespace torlen
