// List rows and radio choices on real frames in a window (the UI driver).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ui_driver.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiScript;

TEST(ListItem, ReportsClicksDoubleClicksAndRightClicksApart) {
  UiDriver& d = UiDriver::get();
  d.setUp(200, 80);
  std::vector<ListItemResult> seen;
  UiScript script;
  script.doubleClick(40, 20).next().click(40, 20, 3).next();
  d.run(script, [&](UiContext& c, int) {
    beginArea(c, {10, 10, 180, 60});
    seen.push_back(listItem(c, "row", "Pocket 6 mm", false));
    endArea(c);
  });
  ASSERT_EQ(seen.size(), 7u);  // the right click presses in frame 4
  const auto flags = [&](int f) {
    return std::vector<bool>{seen[f].clicked, seen[f].doubleClicked, seen[f].rightClicked};
  };
  EXPECT_EQ(flags(0), (std::vector<bool>{false, false, false}));  // first press
  EXPECT_EQ(flags(1), (std::vector<bool>{true, false, false}));   // release
  EXPECT_EQ(flags(2), (std::vector<bool>{false, true, false}));   // second press
  EXPECT_EQ(flags(3), (std::vector<bool>{true, false, false}));   // release
  EXPECT_EQ(flags(4), (std::vector<bool>{false, false, true}));   // right press
  EXPECT_EQ(flags(5), (std::vector<bool>{false, false, false}));  // right release selects nothing
}

TEST(ListItem, ACutRowShowsItsWholeTextAfterARest) {
  UiDriver& d = UiDriver::get();
  const std::string longText = "Profile outside, 3 passes, 6 mm end mill, tabs every 80 mm";
  for (const bool cut : {true, false}) {
    UiContext& ctx = d.setUp(300, 60);
    const std::string text = cut ? longText : "Profile";
    UiScript script;
    script.moveTo(50, 20).wait(0.5).next();
    const auto& pic = d.run(script, [&](UiContext& c, int) {
      beginArea(c, {10, 10, 160, 40});
      listItem(c, "row", text, true, icProfile);
      endArea(c);
    });
    EXPECT_EQ(ctx.tooltipShown, cut ? text : "");
    EXPECT_TRUE(pic.near(12, 30, ctx.theme.selectionFill));  // the selected row's fill
  }
}

// A list scrolled to its end: the rows above the view queue no vertices, yet the content keeps
// every row's height and the last row, in view, draws and clicks.
TEST(ListItem, ARowOutsideTheClipDrawsNothingButKeepsItsPlace) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(200, 200);
  std::vector<std::size_t> queued;  // vertices queued by each row in the frame
  int lastRowClicks = 0;
  UiScript script;
  script.next(2).click(40, 110 - gapPx(ctx) - boxPx(ctx) / 2).next();  // on the last row
  d.run(script, [&](UiContext& c, int) {
    queued.clear();
    scrollState(c, widgetId(c, "scrollrows"))->offset = 1e9;  // clamped to the end
    beginScroll(c, "rows", {10, 10, 150, 100}, transparentColor, false);
    for (int i = 0; i < 30; ++i) {
      const std::size_t before = c.renderer->vertices.size();
      const ListItemResult res =
          listItem(c, "r" + std::to_string(i), "Drill 3 mm", i == 0, icDrill);
      queued.push_back(c.renderer->vertices.size() - before);
      if (i == 29 && res.clicked) ++lastRowClicks;
    }
    endScroll(c, "rows");
  });
  const ScrollState& st = *scrollState(ctx, widgetId(ctx, "scrollrows"));
  EXPECT_DOUBLE_EQ(st.contentHeight, 30 * (boxPx(ctx) + gapPx(ctx)));
  EXPECT_EQ(st.offset, st.contentHeight - 100);
  ASSERT_EQ(queued.size(), 30u);
  EXPECT_EQ(queued[0], 0u);
  EXPECT_EQ(queued[20], 0u);
  EXPECT_GT(queued[29], 0u);
  EXPECT_EQ(lastRowClicks, 1);
}

TEST(Choice, WritesItsValueOnceAndRecordsOnlyAChange) {
  resetUiTrail();
  UiDriver& d = UiDriver::get();
  d.setUp(240, 100);
  std::int64_t unit = 1;
  std::vector<int> changed;
  UiScript script;
  script.click(30, 22).next().click(30, 22).next().click(30, 48).next();
  d.run(script, [&](UiContext& c, int f) {
    beginArea(c, {10, 10, 220, 80});
    const bool a = choice(c, "Same", unit, 2);  // the first row, y 10 to 32
    const bool b = choice(c, "Same", unit, 1);  // equal label, other value: its own widget
    if (a || b) changed.push_back(f);
    endArea(c);
  });
  EXPECT_EQ(unit, 1);
  EXPECT_EQ(changed, (std::vector<int>{1, 5}));
  // Two changes; the trail keeps a repeated entry once.
  EXPECT_EQ(uiTrail(), std::vector<std::string>{"Choice: Same"});
  EXPECT_EQ(uiTrailCount(), 1);
  resetUiTrail();
}

TEST(Choice, DisabledCannotBeClickedAndShowsItsDiscMuted) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(240, 60);
  std::int64_t v = 3;
  bool any = false;
  UiScript script;
  script.click(60, 50).next();
  const auto& pic = d.run(script, [&](UiContext& c, int) {
    beginArea(c, {10, 10, 220, 60});
    any |= choice(c, "Inches", v, 3, true);
    any |= choice(c, "Millimetres", v, 4, true);
    endArea(c);
  });
  EXPECT_FALSE(any);
  EXPECT_EQ(v, 3);
  EXPECT_TRUE(pic.near(10 + 8 - 5, 10 + 11, ctx.theme.disabledTextColor));
  EXPECT_TRUE(pic.near(10 + 8, 10 + 11, whiteColor));
}

TEST(Choice, ALongLabelWrapsUnderItsFirstLineOnlyWithoutRoom) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(620, 120);
  const std::string label = "Keep the tabs of the outer profile when it is recalculated";
  const double lh = fontLineHeight(*ctx.regularAtlas, textPx(ctx));
  std::int64_t v = 0;
  UiRect alone, inRow;
  const auto& pic = d.run(
      UiScript(),
      [&](UiContext& c, int) {
        beginArea(c, {10, 10, 160, 100});
        choice(c, label, v, 1);
        alone = c.lastRect;
        endArea(c);
        beginArea(c, {10, 90, 600, 30});
        row(c, boxPx(c), {-1});
        choice(c, label, v, 1);
        inRow = c.lastRect;
        endRow(c);
        endArea(c);
      },
      2);
  const auto lines = wrapText(ctx, label, 160 - 23, 0).size();
  ASSERT_GT(lines, 1u);
  EXPECT_EQ(alone.h, static_cast<double>(lines) * lh + 4);
  // The circle sits at the first line, not the row's middle.
  const double firstLine = alone.y + (4 + lh) / 2;
  EXPECT_TRUE(pic.near(alone.x + 8, firstLine, ctx.theme.buttonFill));
  EXPECT_TRUE(pic.near(alone.x + 8, firstLine + 12, d.background()));
  EXPECT_EQ(inRow.h, boxPx(ctx));
}

}  // namespace
}  // namespace torlen
