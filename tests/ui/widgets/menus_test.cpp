// Menus and the text menu on real frames in a window (the UI driver): placement and measured
// size, scrolling, closing, disabled items, the trail. Oracle: xclip owns the clipboard when the
// text menu opens.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clipboard_peer.h"
#include "support/ui_driver.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiScript;

// A context menu of n items opened at a point in frame 0, with what each frame saw.
struct MenuFrame {
  int items = 5;
  Vec2 at{20, 20};
  std::vector<UiRect> rects;  // the panel as placed, per frame
  std::vector<bool> open;
  std::vector<bool> wantsFrame;  // the context asked for another frame after endMenu
  std::string chosen;
  std::vector<int> disabled;
  bool opened = false;
  void operator()(UiContext& c, int) {
    if (!opened) openContextMenu(c, "m", at);
    opened = true;
    const bool shown = beginContextMenu(c, "m", 0, false);
    open.push_back(shown);
    rects.push_back(shown ? c.popupRect : UiRect{});
    if (!shown) return;
    for (int i = 0; i < items; ++i) {
      const std::string label = "Item " + std::to_string(i);
      const bool enabled = std::find(disabled.begin(), disabled.end(), i) == disabled.end();
      if (menuItem(c, label, i == 0 ? "Ctrl+O" : "", enabled)) chosen = label;
      if (i == 1) menuSeparator(c);
    }
    endMenu(c);
    wantsFrame.push_back(c.needsFrame);
  }
};

// The measured height of k items and one separator: each row is boxPx + 2 followed 1 px apart,
// the area keeps the last gap, and the panel adds its margins.
double menuHeight(const UiContext& ctx, int k) {
  const double s = ctx.scale, item = boxPx(ctx) + 2 * s, sep = 7 * s;
  return (k - 1) * (item + s) + (sep + s) + item + gapPx(ctx) + 8 * s;
}

TEST(Menus, TheFirstFrameIsSmallAndLaterFramesTakeTheMeasuredSize) {
  UiDriver& d = UiDriver::get();
  for (const double scale : {1.0, 1.5}) {
    UiContext& ctx =
        d.setUp(static_cast<int>(400 * scale), static_cast<int>(300 * scale), false, scale);
    MenuFrame m;
    const auto& pic = d.run(UiScript(), std::ref(m), 3);
    const double s = scale;
    EXPECT_EQ(m.rects[0].w, 200 * s);
    EXPECT_EQ(m.rects[0].h, 60 * s);
    EXPECT_DOUBLE_EQ(m.rects[1].h, menuHeight(ctx, 5));
    const double need = 14 * s + textWidth(ctx, "Item 0", 0, false) + 26 * s +
                        textWidth(ctx, "Ctrl+O", smallTextPx(ctx), false) + 18 * s + 8 * s;
    EXPECT_EQ(m.rects[1].w, std::max(200 * s, need));
    EXPECT_EQ(m.rects[2].h, m.rects[1].h);
    // The unmeasured first frame asks for the next one, which draws the menu settled; a
    // settled menu asks for nothing.
    EXPECT_EQ(m.wantsFrame, (std::vector<bool>{true, false, false}));
    const UiRect r = m.rects[2];
    EXPECT_TRUE(pic.near(r.x + r.w / 2, r.y + r.h - 2, ctx.theme.popupFill));
    // The separator's line after the second item.
    const double lineY = r.y + 4 * s + 2 * (boxPx(ctx) + 3 * s) + 3.5 * s;
    EXPECT_TRUE(pic.near(r.x + r.w / 2, lineY + 0.5, ctx.theme.lineColor))
        << test::describe(pic.at(r.x + r.w / 2, lineY + 0.5));
  }
}

TEST(Menus, APanelNearTheEdgesMovesInsideTheWindow) {
  UiDriver& d = UiDriver::get();
  for (const double scale : {1.0, 2.0}) {
    const double s = scale;
    UiContext& ctx = d.setUp(static_cast<int>(300 * s), static_cast<int>(200 * s), false, scale);
    MenuFrame near;
    near.at = {290 * s, 190 * s};
    d.run(UiScript(), std::ref(near), 2);
    const UiRect r = near.rects[1];
    EXPECT_EQ(r.x + r.w, 300 * s - 2 * s);
    EXPECT_EQ(r.y + r.h, 200 * s - 2 * s);
    // Taller than the window: it starts 2 x scale from the top and keeps that margin below.
    MenuFrame tall;
    tall.items = 40;
    tall.at = {10 * s, 150 * s};
    d.run(UiScript(), std::ref(tall), 3);
    EXPECT_EQ(tall.rects[2].y, 2 * s);
    EXPECT_EQ(tall.rects[2].h, 200 * s - 4 * s);
    EXPECT_TRUE(ctx.menuItems.size() == 40u);
  }
}

TEST(Menus, ATallMenuScrollsAndItsBandsCoverItems) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(300, 200);
  MenuFrame m;
  m.items = 30;
  m.at = {20, 10};
  d.run(UiScript(), std::ref(m), 3);
  const UiRect r = m.rects.back();
  const double band = 18;
  EXPECT_EQ(ctx.menuScroll, 0);
  // The wheel over the items: two box heights a notch.
  UiScript wheelDown;
  wheelDown.wheelAt(r.x + 50, r.y + r.h / 2, -1).next();
  const auto& pic = d.run(wheelDown, std::ref(m));
  EXPECT_EQ(ctx.menuScroll, 2 * boxPx(ctx));
  const double cx = r.x + r.w / 2;
  EXPECT_GT(pic.count(ctx.theme.textColor, {cx - 7, r.y + 2, 14, band - 4}, 40), 0)
      << "the upward chevron shows in the text colour once it can scroll up";
  // Resting on the bottom band scrolls on, faster with the button held.
  UiScript rest;
  rest.moveTo(cx, r.y + r.h - band / 2).next(3);
  const double before = ctx.menuScroll;
  d.run(rest, std::ref(m));
  EXPECT_GT(ctx.menuScroll, before);
  EXPECT_TRUE(ctx.needsFrame);
  // A click in the top band never chooses the item under it.
  m.chosen.clear();
  double underBand = -1;  // a y in the top band over an item
  for (const auto& item : ctx.menuItems) {
    const double lo = std::max(item.rect.y, r.y),
                 hi = std::min(item.rect.y + item.rect.h, r.y + band);
    if (hi - lo > 2 && underBand < 0) underBand = (lo + hi) / 2;
  }
  ASSERT_GT(underBand, 0);
  UiScript click;
  click.click(r.x + 40, underBand).next();
  d.run(click, std::ref(m));
  EXPECT_EQ(m.chosen, "");
  EXPECT_TRUE(m.open.back());
}

TEST(Menus, PressesOutsideCloseItUnlessTooSoonOrOnSomethingAbove) {
  UiDriver& d = UiDriver::get();
  d.setUp(400, 300);
  const UiRect buttonRect{250, 200, 100, 30}, above{250, 100, 100, 40};
  for (const int pressFrame : {1, 3}) {
    for (const bool onCover : {false, true}) {
      MenuFrame m;
      int clicks = 0;
      UiScript script;
      script.next(pressFrame);
      const UiRect target = onCover ? above : buttonRect;
      script.click(target.x + 10, target.y + 10).next();
      d.run(script, [&](UiContext& c, int f) {
        clicks += buttonAt(c, 9, "Below", buttonRect, bkNormal, icNone, false, false);
        m(c, f);
        // A popup of a higher layer than the menu's covers this rectangle.
        setLayer(*c.renderer, 5);
        addCoverRect(c, above);
        setLayer(*c.renderer, 0);
      });
      SCOPED_TRACE(std::to_string(pressFrame) + (onCover ? " on the cover" : " outside"));
      const bool closes = pressFrame > 1 && !onCover;
      EXPECT_EQ(m.open.back(), !closes);
      // The closing press reaches nothing below; one too soon to close is the button's.
      EXPECT_EQ(clicks, pressFrame == 1 && !onCover ? 1 : 0);
    }
  }
}

// The click that opens a menu and a click outside it, all queued in one frame, end as they do
// spread over frames: each press and release has a frame of its own.
TEST(Menus, ClicksQueuedInOneFrameEndAsInFramesOfTheirOwn) {
  UiDriver& d = UiDriver::get();
  const UiRect opener{20, 250, 100, 30}, below{250, 200, 100, 30};
  struct Outcome {
    bool open = false;
    int clicks = 0;
    bool operator==(const Outcome&) const = default;
  };
  const auto outcome = [&](bool oneFrame, int outsidePresses) {
    d.setUp(400, 300);
    Outcome o;
    UiScript script;
    const auto gap = [&] {
      if (!oneFrame) script.next();
    };
    script.press(opener.x + 10, opener.y + 10);
    gap();
    script.release(opener.x + 10, opener.y + 10);
    for (int i = 0; i < outsidePresses; ++i) {
      gap();
      script.press(below.x + 10, below.y + 10);
      gap();
      script.release(below.x + 10, below.y + 10);
    }
    script.next();
    d.run(script, [&](UiContext& c, int) {
      if (buttonAt(c, 8, "Open", opener, bkNormal, icNone, false, false))
        openContextMenu(c, "m", Vec2{20, 20});
      o.clicks += buttonAt(c, 9, "Below", below, bkNormal, icNone, false, false);
      o.open = beginContextMenu(c, "m", 0, false);
      if (!o.open) return;
      menuItem(c, "Item", "", true);
      endMenu(c);
    });
    return o;
  };
  for (int presses : {1, 2}) {
    const Outcome spread = outcome(false, presses);
    EXPECT_EQ(outcome(true, presses), spread) << presses;
    // The first press right after the opening is the button's; the next closes the menu alone.
    EXPECT_EQ(spread, (Outcome{presses == 1, 1})) << presses;
  }
}

TEST(Menus, EscapeClosesTheMenuAndNotTheDialogUnderIt) {
  UiDriver& d = UiDriver::get();
  d.setUp(400, 300);
  UiWindowRef win = newUiWindow();
  win->open = true;
  MenuFrame m;
  UiScript script;
  script.next(2).keyPress(keyEscape).next();
  d.run(script, [&](UiContext& c, int f) {
    if (beginWindow(c, "dlg", "Dialog", win, 300, 200, true, true, false, false)) {
      m(c, f);
      endWindow(c);
    }
  });
  EXPECT_FALSE(m.open.back());
  EXPECT_TRUE(win->open);
}

TEST(Menus, ADisabledItemNeverHighlightsNorChooses) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 300);
  MenuFrame m;
  m.disabled = {2};
  d.run(UiScript(), std::ref(m), 2);
  const UiRect item = ctx.menuItems[2].rect;
  UiScript script;
  script.moveTo(item.x + 10, item.y + item.h / 2).next().click(item.x + 10, item.y + item.h / 2);
  script.next();
  const auto& pic = d.run(script, std::ref(m));
  EXPECT_EQ(m.chosen, "");
  EXPECT_TRUE(m.open.back());
  EXPECT_TRUE(pic.near(item.x + 2, item.y + item.h / 2, ctx.theme.popupFill));
  // An enabled item lights up under the pointer and is chosen by a click.
  const UiRect next = ctx.menuItems[3].rect;
  UiScript hover;
  hover.moveTo(next.x + 10, next.y + next.h / 2).next();
  const auto& lit = d.run(hover, std::ref(m));
  EXPECT_TRUE(lit.near(next.x + 4, next.y + next.h / 2, ctx.theme.hoverFill));
}

TEST(Menus, ChoosingRecordsTheTrailAndClosesInTheSameFrame) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 300);
  resetUiTrail();
  MenuFrame m;
  d.run(UiScript(), std::ref(m), 2);
  const UiRect item = ctx.menuItems[3].rect;
  bool closedAtOnce = false;
  UiScript script;
  script.click(item.x + 10, item.y + 5).next();
  d.run(script, [&](UiContext& c, int f) {
    m(c, f + 2);
    if (!m.chosen.empty() && !closedAtOnce) closedAtOnce = c.popupId == 0;
  });
  EXPECT_EQ(m.chosen, "Item 3");
  EXPECT_TRUE(closedAtOnce);
  EXPECT_EQ(uiTrail(), (std::vector<std::string>{"Menu: Item 3"}));
}

TEST(Menus, ATickAndIconsKeepTheirColumns) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 300);
  std::vector<std::string> contexts;
  ctx.labelHook = [&](std::string_view context, std::string_view) {
    contexts.emplace_back(context);
  };
  const auto& pic = d.run(
      UiScript(),
      [&](UiContext& c, int f) {
        if (f == 0) openContextMenu(c, "ticks", {20, 20});
        if (!beginContextMenu(c, "ticks", 0, false)) return;
        menuItem(c, "Grid", "", true, true, icNone, true);
        menuItem(c, "Snap", "", true, false, icZoomIn, true);
        endMenu(c);
      },
      2);
  const UiRect grid = ctx.menuItems[0].rect;
  EXPECT_GT(pic.count(ctx.theme.accentColor, {grid.x + 4, grid.y + 3, 16, grid.h - 6}, 30), 3);
  EXPECT_EQ(pic.count(ctx.theme.accentColor, {grid.x + 26, grid.y, 22, grid.h}, 30), 0);
  ASSERT_FALSE(contexts.empty());
  EXPECT_EQ(contexts.back(), "menu");
}

// The text menu of a read-only text offers only Copy (with a selection) and Select All (with
// text); Paste follows the clipboard at the opening, not later.
TEST(Menus, TheTextMenuEnablesWhatItsCallerAllows) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 300);
  OsWindow& w = d.window();
  struct Choice {
    const char* label;
    bool editable;
    TextMenuAction want;
  };
  const Choice choices[] = {{"Cut", false, tmNone},
                            {"Copy", false, tmCopy},
                            {"Paste", false, tmNone},
                            {"Delete", false, tmNone},
                            {"Select All", false, tmSelectAll},
                            {"Cut", true, tmCut},
                            {"Delete", true, tmDelete},
                            {"Undo", true, tmUndo},
                            {"Redo", true, tmNone}};
  test::XclipOffer offer(w, "pasted");
  std::vector<std::string> contexts;
  ctx.labelHook = [&](std::string_view context, std::string_view) {
    contexts.emplace_back(context);
  };
  for (const Choice& c : choices) {
    TextMenuAction got = tmNone;
    const auto frame = [&](UiContext& cx, int f) {
      if (f == 0) openTextMenu(cx, 42);
      const TextMenuAction a =
          textContextMenu(cx, 42, true, true, c.editable, true, true, true, false);
      if (a != tmNone) got = a;
    };
    UiScript opening;
    opening.moveTo(30, 30);
    d.run(opening, frame, 2);
    UiRect at;
    for (const auto& item : ctx.menuItems)
      if (item.label == c.label) at = item.rect;
    ASSERT_GT(at.w, 0) << c.label;
    UiScript script;
    script.click(at.x + 30, at.y + at.h / 2).next();
    d.run(script, [&](UiContext& cx, int f) { frame(cx, f + 2); });
    EXPECT_EQ(got, c.want) << c.label << (c.editable ? " editable" : " read-only");
    closePopup(ctx);
  }
  EXPECT_EQ(contexts.back(), "text");

  // Paste: empty at the opening stays disabled when text arrives; a new opening sees it.
  for (const bool textFirst : {false, true}) {
    clearClipboard(w);
    std::unique_ptr<test::XclipOffer> later;
    if (textFirst) later = std::make_unique<test::XclipOffer>(w, "now");
    TextMenuAction got = tmNone;
    const auto frame = [&](UiContext& cx, int f) {
      if (f == 0) openTextMenu(cx, 7);
      const TextMenuAction a = textContextMenu(cx, 7, false, true, true, true, false, false, false);
      if (a != tmNone) got = a;
    };
    UiScript opening;
    opening.moveTo(30, 30);
    d.run(opening, frame, 2);
    if (!textFirst) later = std::make_unique<test::XclipOffer>(w, "later");
    UiRect paste;
    for (const auto& item : ctx.menuItems)
      if (item.label == "Paste") paste = item.rect;
    UiScript script;
    script.click(paste.x + 30, paste.y + paste.h / 2).next();
    d.run(script, [&](UiContext& cx, int f) { frame(cx, f + 2); });
    EXPECT_EQ(got, textFirst ? tmPaste : tmNone) << (textFirst ? "text first" : "text later");
    closePopup(ctx);
  }
}

}  // namespace
}  // namespace torlen
