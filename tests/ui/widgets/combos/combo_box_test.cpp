// The drop-down list on real frames in a window (the UI driver): the list's size, place and
// scrolling, picking, closing, the field's tooltip and its scroll bar; colours by their place in
// the theme's list.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ui_driver.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiScript;

// Runs one drop-down through scripted frames and checks the state and pixels it leaves. A test
// calls setUp, fills a ComboFrame, writes clicks, moves and keys into a UiScript, where next()
// goes on to the following frame, and hands both to run, which calls the ComboFrame once per
// frame. The records are then read by frame number, back() being the last frame. Many expected
// positions come from the default field: y 10 plus height 24 plus a 2 px gap puts the list's top
// at 36.
std::vector<std::string> numberedItems(int n) {
  std::vector<std::string> items;
  for (int i = 0; i < n; ++i) items.push_back("Item " + std::to_string(i));
  return items;
}

// One drop-down at field, with the popup and the scroll offset each frame saw.
struct ComboFrame {
  std::vector<std::string> items;
  // Kept apart from items.size() so that a test can claim more items than there are.
  int count = 0;
  std::int64_t index = 0;
  UiRect field{10, 10, 160, 24};
  std::vector<bool> changed, open;
  std::vector<UiRect> popups;
  std::vector<double> offsets;
  void operator()(UiContext& c, int) {
    const WidgetId id = widgetId(c, "combo");
    changed.push_back(comboBoxAt(c, id, index, items, count, field));
    // Read after the widget has run, so an entry is the state this frame left behind. While the
    // list is closed an empty rectangle is recorded instead of popupRect.
    open.push_back(isPopupOpen(c, id));
    popups.push_back(isPopupOpen(c, id) ? c.popupRect : UiRect{});
    offsets.push_back(scrollState(c, id)->offset);
  }
};

ComboFrame comboOf(int n, std::int64_t index) {
  ComboFrame f;
  f.items = numberedItems(n);
  f.count = n;
  f.index = index;
  return f;
}

TEST(ComboBox, TheListTakesUpToTwelveRowsAndOpensAroundTheCurrentOne) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 420);
  const double rowH = boxPx(ctx);
  struct Case {
    int items;
    std::int64_t index;
    double fieldW;
    double height, width, offset;
    bool bar;
  };
  // The height is min(items, 12) rows plus 8 px and the 80 px field still gets a 120 px list. The
  // offset centres the current row: index 30 gives 30 - (12 - 1) / 2 = 24.5 rows. Index 39 would
  // give 33.5, but scrolling ends at 40 - 12 = 28.
  const Case cases[] = {
      {5, 2, 160, 5 * rowH + 8, 160, 0, false},
      {40, 30, 160, 12 * rowH + 8, 160, 24.5 * rowH, true},
      {40, 39, 80, 12 * rowH + 8, 120, 28 * rowH, true},  // past the middle: clamped to the end
      {0, -1, 160, 8, 160, 0, false},
  };
  for (const Case& c : cases) {
    UiContext& ctx = d.setUp(400, 420);
    (void)ctx;
    ComboFrame f = comboOf(c.items, c.index);
    f.field.w = c.fieldW;
    UiScript script;
    // The second move parks the pointer outside the list, so no row is under it when the pixels
    // are probed.
    script.click(20, 20).next().moveTo(390, 410).next();
    const auto& pic = d.run(script, std::ref(f));
    SCOPED_TRACE(c.items);
    ASSERT_TRUE(f.open.back());
    const UiRect p = f.popups.back();
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 10 + 24 + 2);
    EXPECT_EQ(p.h, c.height);
    EXPECT_EQ(p.w, c.width);
    EXPECT_DOUBLE_EQ(f.offsets.back(), c.offset);
    // The bar is 10 px wide, 2 px in from the right edge; its track shows above the thumb.
    const double trackX = p.x + p.w - 2 - 10;
    const double probeY = p.y + 6;
    EXPECT_EQ(pic.near(trackX + 1, probeY, ctx.theme.trackColor), c.bar);
    EXPECT_EQ(pic.near(trackX + 9, probeY, ctx.theme.trackColor), c.bar);
    // An empty list is only 8 px high, and this probe lies 14 px below its top, so it would miss
    // the popup.
    if (c.items > 0) {
      EXPECT_TRUE(pic.near(trackX - 1.5, probeY + 8, ctx.theme.popupFill));
    }
  }
}

TEST(ComboBox, DraggingTheThumbScrollsFromTopToBottomAndNoFurther) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 420);
  const double rowH = boxPx(ctx);
  ComboFrame f = comboOf(40, 0);
  const double trackX = 10 + 160 - 2 - 5, trackTop = 36 + 4;
  UiScript script;
  script.click(20, 20).next().press(trackX, trackTop + 5).next();
  // The list ends well above 500 and 600, and -50 is above the window, so the drag overshoots both
  // ends. The jump from -50 to 600 crosses the whole track in one step and must still land on the
  // last offset.
  for (const double y : {100.0, 250.0, 330.0, 500.0, -50.0, 600.0}) script.moveTo(trackX, y).next();
  script.release(trackX, 600).next();
  d.run(script, std::ref(f));
  ASSERT_TRUE(f.open.back());
  for (const double o : f.offsets) {
    EXPECT_GE(o, 0);
    EXPECT_LE(o, 28 * rowH);
  }
  EXPECT_DOUBLE_EQ(f.offsets.back(), 28 * rowH);
  // A drag on the bar must not count as a click on the row beside it.
  EXPECT_EQ(f.index, 0);
  EXPECT_FALSE(scrollState(ctx, widgetId(ctx, "combo"))->dragging);
}

TEST(ComboBox, AFieldNearTheBottomOpensAboveItselfAndNeverAboveTheWindow) {
  UiDriver& d = UiDriver::get();
  struct Case {
    int items;
    double fieldY, popupY;
  };
  const double h5 = 5 * 22 + 8;
  // 40 items make a list of 272 px: room on neither side.
  for (const Case c : {Case{5, 220, 220 - h5 - 2}, Case{40, 120, 2}}) {
    d.setUp(300, 260);
    ComboFrame f = comboOf(c.items, 0);
    f.field = {10, c.fieldY, 160, 24};
    UiScript script;
    script.click(20, c.fieldY + 10).next();
    d.run(script, std::ref(f));
    EXPECT_EQ(f.popups.back().y, c.popupY) << c.items;
  }
}

TEST(ComboBox, ClickingARowPicksItAndAnnouncesIt) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(300, 260);
  const double rowH = boxPx(ctx);
  const double rowY = 36 + 4 + rowH / 2;  // the middle of row 0
  for (const int row : {1, 3}) {
    UiContext& ctx = d.setUp(300, 260);
    (void)ctx;
    // The trail is read without a context, so it is emptied here to keep one case's entry out of
    // the next.
    resetUiTrail();
    ComboFrame f = comboOf(5, 1);
    UiScript script;
    script.click(20, 20).next().click(40, rowY + row * rowH).next();
    d.run(script, std::ref(f));
    EXPECT_FALSE(f.open.back());
    EXPECT_EQ(f.index, row);
    // Row 1 is already the current one: clicking it closes the list but reports no change and
    // leaves no trail entry.
    const bool picked = row != 1;
    EXPECT_EQ(std::count(f.changed.begin(), f.changed.end(), true), picked ? 1 : 0);
    EXPECT_EQ(uiTrail(),
              picked ? std::vector<std::string>{"List: Item 3"} : std::vector<std::string>{});
  }
}

TEST(ComboBox, EscapeAndAnOutsidePressCloseItAndTheKeysChangeNothing) {
  UiDriver& d = UiDriver::get();
  for (const bool escape : {true, false}) {
    UiContext& ctx = d.setUp(300, 260);
    (void)ctx;
    ComboFrame f = comboOf(5, 2);
    UiScript script;
    script.click(20, 20).next(2).keyPress(keyUp).keyPress(keyDown).keyPress(keyEnter);
    // The number of the frame the keys were just put into. It indexes f.open directly because
    // ComboFrame adds one entry per frame.
    const int keysFrame = script.frames() - 1;
    script.next();
    if (escape)
      script.keyPress(keyEscape).next();
    else
      script.click(280, 240).next();
    d.run(script, std::ref(f));
    EXPECT_TRUE(f.open[keysFrame]);
    EXPECT_FALSE(f.open.back());
    EXPECT_EQ(f.index, 2);
    EXPECT_EQ(std::count(f.changed.begin(), f.changed.end(), true), 0);
  }
}

TEST(ComboBox, ACutFieldShowsItsTextAfterARestButNotWhileOpen) {
  UiDriver& d = UiDriver::get();
  for (const bool open : {false, true}) {
    UiContext& ctx = d.setUp(300, 260);
    ComboFrame f;
    f.items = {"Climb milling with a finishing pass on every wall"};
    f.count = 1;
    f.field.w = 120;
    UiScript rest;
    if (open) rest.click(40, 20);
    rest.moveTo(40, 20).next().wait(0.3).next().wait(0.3).next();
    const auto& pic = d.run(rest, std::ref(f));
    EXPECT_EQ(f.open.back(), open);
    EXPECT_EQ(ctx.tooltipShown, open ? "" : f.items[0]);
    // The rectangle ends at y 34, above the list's top at 36, so only the field's own text is
    // counted, open or closed.
    EXPECT_GT(pic.count(ctx.theme.textColor, {16, 10, 90, 24}, 60), 0);
  }
}

// A count beyond the items uses only the items; an index beyond them shows an empty field.
TEST(ComboBox, ACountLargerThanTheItemsReadsOnlyTheItems) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(300, 260);
  const double rowH = boxPx(ctx);
  ComboFrame f = comboOf(3, 5);
  f.count = 10;
  UiScript script;
  script.click(20, 20).next().moveTo(290, 250).next();
  const auto& pic = d.run(script, std::ref(f));
  EXPECT_EQ(f.popups.back().h, 3 * rowH + 8);
  EXPECT_EQ(pic.count(ctx.theme.textColor, {16, 12, 130, 20}, 60), 0) << "an empty field";
  EXPECT_EQ(f.index, 5);
}

TEST(ComboBox, AScrollBarOverNoContentShowsAFullThumb) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(200, 200);
  // NaN needs its own case because each ordered comparison with it is false, so a plain test for
  // content <= 0 lets it through.
  for (const double content : {0.0, std::nan(""), -5.0}) {
    ScrollState scroll;
    scroll.offset = 30;
    const UiRect track{100, 20, 10, 150};
    const auto& pic = d.run(
        UiScript(), [&](UiContext& c, int) { comboScrollBar(c, 77, scroll, track, content); });
    EXPECT_EQ(scroll.offset, 0);
    for (const double y : {22.0, 95.0, 168.0})
      EXPECT_TRUE(pic.near(105, y, ctx.theme.thumbColor)) << y << " " << content;
  }
}

TEST(ComboBox, ComboRowKeepsTheFieldRectangleUnderItsLabel) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(300, 100);
  std::int64_t index = 1;
  const std::vector<std::string> items = {"mm", "inch"};
  UiScript script;
  script.click(200, 22).next();
  d.run(script, [&](UiContext& c, int) {
    beginArea(c, {10, 10, 280, 80});
    comboRow(c, "Units", index, items, 2);
    endArea(c);
  });
  const UiRect r = ctx.fieldRects.at("Units");
  // The field starts after a 110 px label and one gap from the area's left edge at 10. The popup's
  // id below is the label with "cmb" in front.
  EXPECT_EQ(r.x, 10 + 110 + gapPx(ctx));
  EXPECT_EQ(r.h, rowPx(ctx));
  EXPECT_TRUE(isPopupOpen(ctx, widgetId(ctx, "cmbUnits")));
}

}  // namespace
}  // namespace torlen
