// Ids against libfarmhash's Fingerprint64 and the mix; layout against the row rules' numbers.
#include <farmhash.h>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "ui/widgets/scroll.h"
#include "ui/widgets/widget_ids.h"
#include "ui_frames.h"

namespace torlen {
namespace {

using test::UiFrames;

std::uint64_t mix(std::uint64_t parent, std::string_view label) {
  std::uint64_t c = parent + util::Fingerprint64(label.data(), label.size());
  c *= 1025;
  c ^= c >> 6;
  c *= 9;
  c ^= c >> 11;
  return c * 32769;
}

TEST(WidgetIds, FingerprintsMixedWithTheScope) {
  EXPECT_EQ(util::Fingerprint64("", 0), 0x9AE16A3B2F90404Full);
  UiFrames f;
  f.begin();
  EXPECT_EQ(widgetId(*f, ""), mix(0x9E3779B9, ""));
  const WidgetId top = widgetId(*f, "OK");
  pushId(*f, "A");
  const WidgetId inA = widgetId(*f, "OK");
  EXPECT_EQ(inA, mix(mix(0x9E3779B9, "A"), "OK"));
  popId(*f);
  pushId(*f, "B");
  const WidgetId inB = widgetId(*f, "OK");
  popId(*f);
  EXPECT_NE(top, inA);
  EXPECT_NE(inA, inB);
  EXPECT_NE(top, inB);
  EXPECT_EQ(widgetIdNum(*f, "row", 3), widgetId(*f, "row#3"));
  EXPECT_EQ(widgetIdNum(*f, "row", -12), widgetId(*f, "row#-12"));
  const std::string longLabel(200, 'x');
  EXPECT_EQ(widgetIdNum(*f, longLabel, 5), widgetId(*f, longLabel + "#5"));
  pushIdNum(*f, 7);
  const WidgetId viaNum = widgetId(*f, "x");
  popId(*f);
  pushId(*f, "#7");
  EXPECT_EQ(widgetId(*f, "x"), viaNum);
  popId(*f);
  EXPECT_THROW(popId(*f), IndexError);
  f.end();
}

TEST(WidgetIds, StateIsTypedPerId) {
  UiFrames f;
  auto text = textFieldState(*f, 42);
  text->caret = 5;
  EXPECT_EQ(textFieldState(*f, 42)->caret, 5);
  auto scroll = scrollState(*f, 42);
  EXPECT_EQ(scroll->offset, 0);
  scroll->offset = 120;
  scroll->dragging = true;
  EXPECT_EQ(textFieldState(*f, 42)->caret, 0);
  auto other = scrollState(*f, 43);
  other->offset = 50;
  widgetMemo(*f, 44)->flag = true;
  EXPECT_TRUE(widgetMemo(*f, 44)->flag);
  colorPickerState(*f, 46);
  resetScrollStates(*f);
  EXPECT_EQ(scrollState(*f, 43)->offset, 0);
  EXPECT_FALSE(scrollState(*f, 43)->dragging);
}

struct RowCase {
  double areaW;
  std::vector<double> widths;
  bool stacked, labelAbove;
  std::vector<UiRect> cells;
};

TEST(Layout, RowsSplitStackAndMoveTheirLabelAbove) {
  const std::vector<RowCase> cases = {
      {300, {100, -1, -1}, false, false, {{0, 0, 100, 24}, {106, 0, 94, 24}, {206, 0, 94, 24}}},
      {200, {150, 80}, true, false, {{0, 0, 200, 24}, {0, 30, 200, 24}}},
      {260, {120, -1}, false, false, {{0, 0, 120, 24}, {126, 0, 134, 24}}},
      {260, {120, -1, -1}, false, false, {{0, 0, 120, 24}, {126, 0, 64, 24}, {196, 0, 64, 24}}},
      {200, {120, -1, -1}, false, true, {{0, 0, 200, 24}, {0, 30, 97, 24}, {103, 30, 97, 24}}},
  };
  for (const RowCase& c : cases) {
    UiFrames f;
    f.begin();
    beginArea(*f, {0, 0, c.areaW, 500});
    row(*f, 24, c.widths.data(), c.widths.size());
    EXPECT_EQ(currentArea(*f).stacked, c.stacked) << c.areaW;
    EXPECT_EQ(currentArea(*f).labelAbove, c.labelAbove) << c.areaW;
    for (const UiRect& want : c.cells) {
      const UiRect r = nextRect(*f, 0, 0);
      EXPECT_EQ(r.x, want.x);
      EXPECT_EQ(r.y, want.y);
      EXPECT_NEAR(r.w, want.w, 1e-9);
      EXPECT_EQ(r.h, want.h);
    }
    endRow(*f);
    EXPECT_EQ(cursorY(*f), c.cells.back().y + 24 + 6);
    endArea(*f);
    f.end();
  }
}

TEST(Layout, LastFramesMeasurementsStackARowWithinTheTolerance) {
  UiFrames f;
  const auto frame = [&](double measured) {
    f.begin();
    beginArea(*f, {0, 0, 246, 500});
    row(*f, 24, {100, 0});
    const bool stacked = currentArea(*f).stacked;
    nextRect(*f, 0, 0);
    noteCellWidth(*f, measured);
    const UiRect second = nextRect(*f, 0, 0);
    endRow(*f);
    endArea(*f);
    f.end();
    return std::pair{stacked, second};
  };
  EXPECT_FALSE(frame(150).first);  // the room of the second cell is 246 - 106 = 140
  EXPECT_TRUE(f->needsFrame);
  auto [stacked, rect] = frame(150);
  EXPECT_TRUE(stacked);
  EXPECT_EQ(rect.y, 30);
  EXPECT_TRUE(frame(140.4).first);   // measured 150 last frame
  EXPECT_FALSE(frame(140.4).first);  // 140.4 is within 0.5 of the room
}

// A frame says when its measures lay the next frame out otherwise, so that the loop can run it
// again before it is seen: a row that starts or stops stacking, a scroll bar that shows or goes.
TEST(Layout, AFrameWhoseMeasuresMoveTheNextOneSaysItIsUnsettled) {
  UiFrames f;
  const auto rowFrame = [&](double measured) {
    f.begin();
    beginArea(*f, {0, 0, 246, 500});
    row(*f, 24, {100, 0});
    nextRect(*f, 0, 0);
    noteCellWidth(*f, measured);
    nextRect(*f, 0, 0);
    endRow(*f);
    endArea(*f);
    f.end();
    return f->layoutUnsettled;
  };
  EXPECT_FALSE(rowFrame(120));
  EXPECT_TRUE(rowFrame(150));   // stacks from the next frame (the room is 140)
  EXPECT_FALSE(rowFrame(150));  // stacked, as measured
  EXPECT_FALSE(rowFrame(145));  // still stacks
  EXPECT_TRUE(rowFrame(130));   // fits again
  EXPECT_FALSE(rowFrame(130));

  const auto scrollFrame = [&](double content) {
    f.begin();
    beginScroll(*f, "list", {0, 0, 200, 100}, transparentColor, false);
    space(*f, content);
    endScroll(*f, "list");
    f.end();
    return f->layoutUnsettled;
  };
  EXPECT_FALSE(scrollFrame(60));
  EXPECT_TRUE(scrollFrame(300));  // the bar shows from the next frame, narrowing the content
  EXPECT_FALSE(scrollFrame(300));
  EXPECT_TRUE(scrollFrame(60));
  EXPECT_FALSE(scrollFrame(60));
}

// Rows are known by their place among their parent's rows: one added above rows that stack by
// last frame's measures hands them each other's measures for a frame, which the loop runs again
// before it is seen. An area scrolled to its end keeps every row in its place through it, as
// when a rate edited at the end of a toolpath form puts "Reset to defaults" where its note was.
TEST(Layout, AnAreaScrolledToItsEndKeepsItsRowsWhenARowTakesANotesPlace) {
  UiFrames f;
  bool changed = false;
  double closeY = 0;
  const auto content = [&] {
    beginScroll(*f, "form", {0, 0, 246, 100}, transparentColor, false);
    space(*f, 150);
    if (changed) {  // a row and room, as high as the note
      row(*f, 24, {100, 0});
      nextRect(*f, 0, 0);
      nextRect(*f, 0, 0);
      endRow(*f);
      space(*f, 18);
    } else {
      space(*f, 48);
    }
    // A row of two cells that fit, then one of three whose second does not (its room is 140):
    // that one stacks into three rows, as the form's Calculate, Save for later and Close do.
    for (const int cells : {2, 3}) {
      row(*f, 24, {100, 0});
      nextRect(*f, 0, 0);
      noteCellWidth(*f, cells == 3 ? 150 : 120);
      for (int cell = 1; cell < cells; ++cell) nextRect(*f, 0, 0);
      endRow(*f);
    }
    closeY = nextRect(*f, 24, 0).y;
    endScroll(*f, "form");
  };
  // As the program's loop runs a frame: again at once, unseen, while it is unsettled.
  const auto loopFrame = [&] {
    for (int run = 0;; ++run) {
      f.begin(run == 0 ? 1.0 / 60 : 0);
      f->holdUnsettledFrame = run < 2;
      content();
      const bool again = f->holdUnsettledFrame && f->layoutUnsettled;
      f.end();
      if (!again) break;
    }
  };
  for (int i = 0; i < 3; ++i) loopFrame();
  ScrollState& scroll = *scrollState(*f, joinedWidgetId(*f, "scroll", "form"));
  scroll.offset = 1e6;  // to the end
  for (int i = 0; i < 3; ++i) loopFrame();
  const double atEnd = scroll.offset;
  const double shownY = closeY;
  ASSERT_GT(atEnd, 0);
  for (const bool edited : {true, false, true}) {
    changed = edited;
    loopFrame();
    loopFrame();
    EXPECT_EQ(scroll.offset, atEnd) << (edited ? "row in" : "note back");
    EXPECT_EQ(closeY, shownY);
  }
}

TEST(Layout, CellsCentreAreasNestAndRowIdsStayStable) {
  UiFrames f;
  std::vector<WidgetId> ids[2];
  for (int frame = 0; frame < 2; ++frame) {
    f.begin();
    row(*f, 24, {0});
    EXPECT_EQ(nextRect(*f, 10, 0).y, 7);
    ids[frame].push_back(currentArea(*f).rowId);
    endRow(*f);
    row(*f, 24, {0});
    ids[frame].push_back(currentArea(*f).rowId);
    endRow(*f);
    beginArea(*f, {0, 100, 100, 100});
    nextRect(*f, 80, 0);
    endArea(*f);
    EXPECT_EQ(currentArea(*f).usedBottom, 186);
    beginArea(*f, {0, 100, 100, 300});
    nextRect(*f, 280, 0);
    popArea(*f);
    EXPECT_EQ(currentArea(*f).usedBottom, 186);
    f.end();
  }
  EXPECT_NE(ids[0][0], ids[0][1]);
  EXPECT_EQ(ids[0], ids[1]);
  UiFrames empty;
  EXPECT_THROW(nextRect(*empty, 10, 0), IndexError);
}

}  // namespace
}  // namespace torlen
