// The alignment pad and tool tiles on real frames in a window (the UI driver): sizes, wrapping,
// clicks, tooltips, announcements and the disabled pad's colours.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ui_driver.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiPicture;
using test::UiScript;

// Tiles in a row of free cells across a panel of the given width; their rectangles.
std::vector<UiRect> tileRects(UiDriver& d, double width, int count, double scale) {
  d.setUp(400, 300, false, scale);
  std::vector<UiRect> rects;
  d.run(UiScript(), [&](UiContext& c, int) {
    rects.clear();
    beginArea(c, {10, 10, width * scale, 280});
    row(c, toolTilePx(c.scale), {});
    for (int i = 0; i < count; ++i) {
      toolTile(c, icRect, "Tool " + std::to_string(i));
      rects.push_back(c.lastRect);
    }
    endRow(c);
    endArea(c);
  });
  return rects;
}

// 150 s holds three tiles of floor((150 - 12) / 3) = 46 s; at 140 s the 42 s that would give is
// too small, so they stay 56 s and wrap two to a row.
TEST(ToolTiles, TilesNarrowToThreeARowOrWrap) {
  UiDriver& d = UiDriver::get();
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    const std::vector<UiRect> narrow = tileRects(d, 150, 4, scale);
    const double gap = gapPx(d.ctx());
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(narrow[i].w, 46 * scale);
      EXPECT_EQ(narrow[i].h, 66 * scale);
      EXPECT_EQ(narrow[i].y, 10);
      EXPECT_EQ(narrow[i].x, 10 + i * (46 * scale + gap));
    }
    EXPECT_EQ(narrow[3].x, 10);
    EXPECT_EQ(narrow[3].y, 10 + 66 * scale + gap);

    const std::vector<UiRect> wide = tileRects(d, 140, 3, scale);
    EXPECT_EQ(wide[0].w, 56 * scale);
    EXPECT_EQ(wide[1].y, 10);
    EXPECT_EQ(wide[2].x, 10);
    EXPECT_EQ(wide[2].y, 10 + 66 * scale + gap);
  }
}

// A two-line label is announced on one line; a tile of size 40 is 40 x 40 with its caption
// kept from running above the tile's top; the selected tile is outlined in the accent colour.
TEST(ToolTiles, ClicksAnnounceTheToolAndSizesHold) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(300, 200);
  resetUiTrail();
  int clicks = 0;
  UiRect small;
  const auto frame = [&](UiContext& c, int) {
    beginArea(c, {10, 10, 280, 180});
    row(c, toolTilePx(c.scale), {});
    clicks += toolTile(c, icOffset, "Offset\nVectors", "Offset the selected vectors");
    toolTile(c, icCircle, "Circle", "", true);
    toolTile(c, icRect, "Rectangle\nand square", "", false, 40);
    small = c.lastRect;
    endRow(c);
    endArea(c);
  };
  UiScript s;
  s.moveTo(38, 40).wait(0.5).click(38, 40).next().wait(0.5);
  const UiPicture pic = d.run(s, frame);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(uiTrail().back(), "Tool: Offset Vectors");
  EXPECT_EQ(ctx.tooltipShown, "Offset the selected vectors");
  EXPECT_EQ(small.w, 40);
  EXPECT_EQ(small.h, 40);
  EXPECT_TRUE(pic.near(12, 70, themeColor(ctx.theme, 17))) << "the hover fill";
  UiScript away;
  away.moveTo(290, 190);
  const UiPicture rest = d.run(away, frame);
  // Two caption lines, centred in the first tile.
  const UiRect tile{10, 10, 56, 66};
  const UiRect caption = rest.differing(d.background(), 40, {10, 10 + 31, 56, 32});
  EXPECT_NEAR(caption.x + caption.w / 2, tile.x + tile.w / 2, 2);
  EXPECT_GT(caption.h, 1.5 * fontLineHeight(*ctx.regularAtlas, smallTextPx(ctx)) - 2);
  // The selected tile: outlined in colour 8 on colour 15.
  const UiRect second{10 + 56 + gapPx(ctx), 10, 56, 66};
  EXPECT_GT(rest.count(themeColor(ctx.theme, 8), {second.x - 1, second.y + 30, 3, 20}, 60), 10);
  EXPECT_TRUE(rest.near(second.x + 4, second.y + 60, themeColor(ctx.theme, 15)));
}

// Cell i is at column i mod 3 and row i div 3 of a pad centred in its line; a narrow line starts
// it at the left; the ids are name + ".pad" numbered; a disabled pad clicks nothing and draws
// its marks in colour 7.
TEST(ToolTiles, TheAlignmentPad) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(300, 300);
  int got = -2;
  bool disabled = false;
  double areaWidth = 222;
  WidgetId lastId = 0, wantId = 0;
  const auto frame = [&](UiContext& c, int) {
    beginArea(c, {10, 10, areaWidth, 280});
    const int cell = alignPad(c, "drawing-align", disabled);
    if (cell != -1) got = cell;
    lastId = c.lastId;
    wantId = widgetIdNum(c, "drawing-align.pad", 8);
    endArea(c);
  };
  // Left edge: 10 + (222 - 122) / 2 = 60; cell 5 (middle row, right) at (60 + 84, 10 + 42).
  UiScript s;
  s.moveTo(60 + 84 + 19, 10 + 42 + 19).wait(0.5).click(60 + 84 + 19, 10 + 42 + 19).next();
  s.wait(0.5);
  const UiPicture pic = d.run(s, frame);
  EXPECT_EQ(got, 5);
  EXPECT_EQ(ctx.tooltipShown, "Right");
  EXPECT_EQ(alignCellName(0), "Top left");
  EXPECT_EQ(alignCellName(8), "Bottom right");
  EXPECT_EQ(alignCellName(9), "");
  // Cell 0's mark sits in the top left corner of its picture, in the accent colour.
  const double inner = 0.2 * 38, mark = 0.42 * 0.6 * 38;
  EXPECT_TRUE(pic.near(60 + inner + mark / 2, 10 + inner + mark / 2, themeColor(ctx.theme, 8), 40));
  // Cell 8's at its bottom right.
  EXPECT_TRUE(pic.near(60 + 84 + 38 - inner - mark / 2, 10 + 84 + 38 - inner - mark / 2,
                       themeColor(ctx.theme, 8), 40));

  EXPECT_EQ(lastId, wantId);

  got = -2;
  disabled = true;
  areaWidth = 100;
  UiScript centre;
  centre.click(10 + 42 + 19, 10 + 42 + 19).next();
  const UiPicture off = d.run(centre, frame);
  EXPECT_EQ(got, -2) << "no cell clicked";
  const Color grey = themeColor(ctx.theme, 7);
  EXPECT_TRUE(off.near(10 + inner + mark / 2, 10 + inner + mark / 2, grey, 40))
      << "the pad starts at the left of a narrow line";
  EXPECT_EQ(off.count(themeColor(ctx.theme, 8), {0, 0, 300, 300}, 30), 0);
}

}  // namespace
}  // namespace torlen
