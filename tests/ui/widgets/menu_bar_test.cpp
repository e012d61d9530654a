// The menu bar on real frames in a window (the UI driver): titles and the "More menus" list,
// opening by click and by hover, the popups' size and place.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ui_driver.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiScript;

// A bar of titles, each menu with items entries; what was open and where, frame by frame.
struct BarFrame {
  std::vector<std::string> titles = {"File",    "Edit",   "View", "Toolpaths",
                                     "Machine", "Window", "Help"};
  UiRect bar{0, 0, 800, 26};
  int items = 4;
  double width = 0;
  std::vector<std::string> open;  // the open title per frame, "" for none
  std::vector<UiRect> popups;
  std::vector<std::vector<std::string>> overflow;
  std::string chosen;
  void operator()(UiContext& c, int) {
    beginMenuBar(c, bar);
    std::string shown;
    UiRect popup;
    for (const std::string& t : titles) {
      if (!beginMenu(c, t, width)) continue;
      shown = t;
      popup = c.popupRect;
      for (int i = 0; i < items; ++i)
        if (menuItem(c, t + " item " + std::to_string(i)))
          chosen = t + " item " + std::to_string(i);
      endMenu(c);
    }
    std::vector<std::string> names;
    for (const auto& m : c.overflowMenus) names.push_back(m.label);
    overflow.push_back(names);
    endMenuBar(c);
    open.push_back(shown);
    popups.push_back(popup);
  }
};

double titleWidth(UiContext& ctx, const std::string& t) { return textWidth(ctx, t, 0, false) + 20; }
// The x of title k's left edge when every title before it fits.
double titleX(UiContext& ctx, const BarFrame& f, int k) {
  double x = 4;
  for (int i = 0; i < k; ++i) x += titleWidth(ctx, f.titles[i]) + gapPx(ctx);
  return x;
}

TEST(MenuBar, TitlesThatDoNotFitGoUnderMoreMenus) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(600, 300);
  BarFrame f;
  // Room for four titles and the More button, not for the fifth.
  f.bar.w = titleX(ctx, f, 4) + titleWidth(ctx, f.titles[4]) - 5 + 4;
  const auto& still = d.run(UiScript(), std::ref(f), 2);
  const std::vector<std::string> rest = {"Machine", "Window", "Help"};
  EXPECT_EQ(f.overflow[0], rest);
  EXPECT_EQ(f.overflow[1], rest);
  EXPECT_EQ(ctx.moreRect.x, titleX(ctx, f, 4));
  EXPECT_EQ(ctx.moreRect.w, 40);
  const double dotsY = ctx.moreRect.y + ctx.moreRect.h / 2, cx = ctx.moreRect.x + 20;
  EXPECT_TRUE(still.near(cx, dotsY, ctx.theme.textColor, 30));
  EXPECT_TRUE(still.near(cx + 6, dotsY, ctx.theme.textColor, 30));
  EXPECT_TRUE(still.near(cx - 3, dotsY, ctx.theme.panelFill, 30));

  // The More list: one entry per title, each with a right chevron; the sixth opens under the
  // button a frame after it is chosen.
  const double itemH = boxPx(ctx) + 2;
  UiScript script;
  script.click(cx, dotsY).next();
  const int listed = script.frames() - 1;
  script.next();
  const double sixthY = ctx.moreRect.y + ctx.moreRect.h + 1 + 4 + (itemH + 1) * 1 + itemH / 2;
  script.click(ctx.moreRect.x + 30, sixthY).next().next();
  const UiRect more = ctx.moreRect;
  const auto& pic = d.run(script, std::ref(f));
  EXPECT_EQ(f.open[listed], "");
  EXPECT_TRUE(isPopupOpen(ctx, widgetIdFrom(widgetId(ctx, "menubar"), "menuWindow")));
  EXPECT_EQ(f.open.back(), "Window");
  EXPECT_EQ(f.popups.back().x, more.x);
  EXPECT_EQ(f.popups.back().y, more.y + more.h + 1);
  (void)pic;
  closePopup(ctx);
  UiScript reopen;
  reopen.click(cx, dotsY).next(2);
  const auto& list = d.run(reopen, std::ref(f));
  const UiRect panel = ctx.popupRect;
  for (int k = 0; k < 3; ++k) {
    const double y = panel.y + 4 + (itemH + 1) * k;
    EXPECT_GT(list.count(ctx.theme.dimTextColor, {panel.x + panel.w - 4 - 20, y + 4, 14, 16}, 40),
              3)
        << "chevron " << k;
  }
  EXPECT_GE(panel.w, textWidth(ctx, "Machine", 0, false) + 64 + 8);
}

TEST(MenuBar, HoverSwitchesMenusOnlyAfterAClickOpenedOne) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(600, 300);
  BarFrame f;
  const double fileX = titleX(ctx, f, 0) + 10, editX = titleX(ctx, f, 1) + 10;
  UiScript script;
  script.click(fileX, 12);
  const int fileOpen = script.frames() - 1;
  script.next().moveTo(editX, 12);
  const int editOpen = script.frames() - 1;
  script.next().keyPress(keyEscape).next();
  script.moveTo(fileX, 12).next().moveTo(editX, 12).next();
  d.run(script, std::ref(f));
  EXPECT_EQ(f.open[fileOpen], "File");
  EXPECT_EQ(f.open[editOpen], "Edit");
  EXPECT_EQ(f.open.back(), "");
  EXPECT_FALSE(ctx.menuBarActive);
  // Choosing an item closes the menu, and so ends the hover switching too.
  UiScript choose;
  choose.click(fileX, 12).next().click(fileX + 20, 26 + 1 + 4 + 5).next().moveTo(editX, 12).next();
  d.run(choose, std::ref(f));
  EXPECT_EQ(f.chosen, "File item 0");
  EXPECT_EQ(f.open.back(), "");
}

TEST(MenuBar, PopupsAreMeasuredThenFitTheSpaceBelowTheBar) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(500, 300);
  BarFrame first;
  UiScript open;
  open.click(titleX(ctx, first, 0) + 10, 12).next().next();
  d.run(open, std::ref(first));
  EXPECT_EQ(first.popups[1].h, 100) << "nothing measured in the first frame";
  EXPECT_EQ(first.popups[1].w, 220);
  const double itemH = boxPx(ctx) + 2;
  EXPECT_GT(first.popups[2].h, 4 * itemH);
  EXPECT_EQ(first.popups[2].h,
            widgetMemo(ctx, widgetIdFrom(widgetId(ctx, "menubar"), "menuFile"))->height);

  // A tall menu gets exactly the space below the bar's titles and scrolls; a bar near the
  // bottom leaves less than 60 px, and the menu keeps 60 px.
  struct Case {
    double barY, height;
  };
  for (const Case c : {Case{0, 300 - 25 - 2}, Case{240, 60}}) {
    UiContext& fresh = d.setUp(500, 300);
    BarFrame tall;
    tall.items = 40;
    tall.bar.y = c.barY;
    UiScript tallOpen;
    tallOpen.click(titleX(fresh, tall, 0) + 10, c.barY + 12).next(3);
    tallOpen.wheelAt(60, c.barY + 25 + 30, -1).next();
    d.run(tallOpen, std::ref(tall));
    EXPECT_EQ(tall.popups.back().y, c.barY + 25);
    EXPECT_EQ(tall.popups.back().h, c.height);
    EXPECT_GT(fresh.menuScroll, 0) << "the content scrolls";
  }

  // At the right edge the menu ends 2 px before it; wider than the window it starts at 0.
  for (const double width : {260.0, 700.0}) {
    BarFrame right;
    right.titles = {"File", "Help"};
    right.bar.w = 500;
    right.width = width;
    UiContext& c = d.setUp(300, 300);
    UiScript helpOpen;
    helpOpen.click(titleX(c, right, 1) + 10, 12).next(2);
    d.run(helpOpen, std::ref(right));
    const UiRect p = right.popups.back();
    if (width < 300) {
      EXPECT_EQ(p.x + p.w, 300 - 2);
    } else {
      EXPECT_EQ(p.x, 0);
    }
  }
}

TEST(MenuBar, WideningTheBarBringsTheTitlesBack) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(800, 200);
  BarFrame f;
  const double narrow = titleX(ctx, f, 3) + 30;
  const double wide = titleX(ctx, f, 7) + 10;
  int frame = 0;
  d.run(
      UiScript(),
      [&](UiContext& c, int) {
        f.bar.w = frame++ < 2 ? narrow : wide;
        f(c, 0);
      },
      4);
  EXPECT_FALSE(f.overflow[1].empty());
  EXPECT_TRUE(f.overflow[3].empty());
  EXPECT_EQ(d.picture().count(ctx.theme.textColor, {titleX(ctx, f, 6), 4, 30, 18}, 60) > 0, true)
      << "Help is drawn in the bar";
}

}  // namespace
}  // namespace torlen
