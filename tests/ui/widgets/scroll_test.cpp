// Scroll areas on real frames in a window (the UI driver).
#include <cmath>

#include <gtest/gtest.h>

#include "support/ui_driver.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiScript;

// A scroll area at (10, 10) of 120 x 100 over content of the given height.
struct Area {
  UiRect view{10, 10, 120, 100};
  double contentH = 400;
  UiRect content;
  void operator()(UiContext& c) {
    content = beginScroll(c, "list", view, transparentColor, false);
    // The layout adds a gap after the rectangle, so asking for contentH less one gap makes the
    // measured content height come out at contentH.
    nextRect(c, contentH - gapPx(c), 0);
    endScroll(c, "list");
  }
};

// The state's key is "scroll" joined to the name passed to beginScroll, so it must follow the
// "list" used in Area.
ScrollState& stateOf(UiContext& ctx) { return *scrollState(ctx, widgetId(ctx, "scrolllist")); }

TEST(Scroll, NoBarForContentThatFitsAndTheOffsetFollowsAShrink) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(160, 130);
  Area area;
  area.contentH = 100.4;  // within the view + 0.5
  // beginScroll returns the content rectangle before the content is laid out, so the width can
  // only follow a height measured in an earlier frame; hence two frames per height.
  d.run(
      UiScript(), [&](UiContext& c, int) { area(c); }, 2);
  EXPECT_EQ(area.content.w, 120);
  area.contentH = 400;
  d.run(
      UiScript(), [&](UiContext& c, int) { area(c); }, 2);
  EXPECT_EQ(area.content.w, 120 - ctx.theme.scrollBarWidth);
  // 300 is the furthest offset for 400 of content in a view of 100. With 150 of content the limit
  // is 150 - 100 = 50, and the stored offset must come down to it.
  stateOf(ctx).offset = 300;
  area.contentH = 150;
  d.run(
      UiScript(), [&](UiContext& c, int) { area(c); }, 2);
  EXPECT_EQ(stateOf(ctx).offset, 50);
}

TEST(Scroll, TheThumbKeepsItsLeastHeight) {
  UiDriver& d = UiDriver::get();
  for (double scale : {1.0, 1.5}) {
    UiContext& ctx =
        d.setUp(static_cast<int>(160 * scale), static_cast<int>(130 * scale), false, scale);
    Area area;
    area.view = {10, 10, 120 * scale, 100 * scale};
    // In proportion the thumb would be 100 * 100 / 1e6 = 0.01 px high at scale 1, so only the
    // least height can show.
    area.contentH = 1e6;
    const auto& pic = d.run(
        UiScript(), [&](UiContext& c, int) { area(c); }, 2);
    const double b = ctx.theme.scrollBarWidth * scale;
    // A column one pixel wide down the middle of the bar: the pixels counted in it are the thumb's
    // height.
    const double x = std::floor(area.view.x + area.view.w - b / 2);
    const int thumb = pic.count(ctx.theme.thumbColor, {x, area.view.y, 1, area.view.h});
    EXPECT_NEAR(thumb, 24 * scale, 1.5) << scale;
  }
}

TEST(Scroll, DraggingTheThumbByItsTravelScrollsToTheEnd) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(160, 130);
  Area area;  // 400 of content in 100: thumb 25 high, travel 75, max 300
  const double x = area.view.x + area.view.w - 5, y = area.view.y + 10;
  UiScript script;
  // The first frame measures the content before the press. The press lands 10 px into the thumb,
  // and the last move is 75 px below it, the whole travel.
  script.next().press(x, y).next().moveTo(x, y + 40).next().moveTo(x, y + 75).next();
  d.run(script, [&](UiContext& c, int) { area(c); });
  EXPECT_EQ(stateOf(ctx).offset, 300);
  UiScript back;
  // The button is still held from the first script, so this goes on with the same drag. It goes 75
  // px past the top of the travel, where the offset must stop at 0.
  back.moveTo(x, y + 75 - 150).next().release(x, 0).next();
  d.run(back, [&](UiContext& c, int) { area(c); });
  EXPECT_EQ(stateOf(ctx).offset, 0);
}

TEST(Scroll, TheWheelStepsAndStopsAtBothEndsAndWaitsForPopups) {
  UiDriver& d = UiDriver::get();
  for (double scale : {1.0, 1.5}) {
    UiContext& ctx =
        d.setUp(static_cast<int>(160 * scale), static_cast<int>(130 * scale), false, scale);
    Area area;
    area.view = {10, 10, 120 * scale, 100 * scale};
    area.contentH = 400 * scale;
    UiScript script;
    script.next().wheelAt(40, 40, -1).next();
    d.run(script, [&](UiContext& c, int) { area(c); });
    EXPECT_EQ(stateOf(ctx).offset, 40 * scale);
    UiScript up;
    up.wheelAt(40, 40, 3).next();
    d.run(up, [&](UiContext& c, int) { area(c); });
    EXPECT_EQ(stateOf(ctx).offset, 0);
    UiScript down;
    // Fifty notches of 40 ask for 2000 at scale 1; the offset stops at 400 - 100 = 300.
    down.wheelAt(40, 40, -50).next();
    d.run(down, [&](UiContext& c, int) { area(c); });
    EXPECT_EQ(stateOf(ctx).offset, 300 * scale);
    UiScript withPopup;
    withPopup.wheelAt(40, 40, 2).next();
    d.run(withPopup, [&](UiContext& c, int) {
      // The popup is open before the area runs. Two notches up would otherwise take the offset
      // from 300 to 220 at scale 1.
      openPopup(c, 99, {});
      area(c);
    });
    EXPECT_EQ(stateOf(ctx).offset, 300 * scale);
  }
}

TEST(Scroll, TakesItsRectangleInTheLayoutAndNamesWhatIsInside) {
  UiDriver& d = UiDriver::get();
  d.setUp(200, 200);
  UiRect after;
  WidgetId inside = 0, expected = 0;
  d.run(UiScript(), [&](UiContext& c, int) {
    beginArea(c, {10, 10, 150, 400});
    const UiRect view = nextRect(c, 100, 0);
    beginScroll(c, "files", view, transparentColor, true);
    for (int i = 0; i < 30; ++i) listItem(c, "file" + std::to_string(i), "a.nc", false);
    inside = c.lastId;
    endScroll(c, "files");
    // Computed after endScroll, so that the scroll area's id is derived in the same scope in which
    // beginScroll was called.
    expected = widgetIdFrom(widgetId(c, "scrollfiles"), "lifile29");
    after = nextRect(c, 20, 0);
    endArea(c);
  });
  EXPECT_EQ(after.y, 10 + 100 + 6);
  EXPECT_EQ(inside, expected);
}

}  // namespace
}  // namespace torlen
