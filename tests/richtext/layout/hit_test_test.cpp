// Hit testing and caret geometry on layouts made with fixed test metrics (a letter 1 unit wide,
// a space 2.5, at font size 10).
#include <gtest/gtest.h>

#include "richtext/layout/layout.h"

namespace torlen {
namespace {

RichMetrics hitMetrics() {
  RichMetrics m;
  m.widthOf = [](std::string_view text, std::uint8_t, double size) {
    double w = 0;
    for (char c : text) w += (c == ' ' ? 0.25 : 0.1) * size;
    return w;
  };
  m.ascentOf = [](std::uint8_t, double size) { return 0.8 * size; };
  m.descentOf = [](std::uint8_t, double size) { return 0.2 * size; };
  m.imageSizeOf = [](std::string_view) { return std::pair<double, double>{0, 0}; };
  m.fontSize = 10;
  return m;
}

RichLayout hitLayout(const std::string& markdown, double width,
                  const std::vector<RichBox>& boxes = {}) {
  RichLayout out;
  layoutRichText(*richDocFromMarkdown(markdown), hitMetrics(), width, boxes, out);
  return out;
}

double middleOf(const RichLine& line) {
  return line.y + (line.carets[0].top + line.carets[0].bottom) / 2;
}

TEST(RichHitTest, ClicksOnWrappedLinesBoxesAndOutside) {
  // Three words of 30 letters at width 40: one word and its space a line.
  const std::string word(30, 'w');
  const RichLayout layout = hitLayout(word + " " + word + " " + word + "\n\nz", 40);
  ASSERT_EQ(layout.lines.size(), 4u);
  const double first = middleOf(layout.lines[0]), second = middleOf(layout.lines[1]);
  const struct {
    double x, y;
    RichPos pos;
  } cases[] = {
      {-5, first, richPos(0, 0)},     // left of the text
      {100, first, richPos(0, 30)},   // far right of a wrapped line: before its last character
      {100, middleOf(layout.lines[2]), richPos(0, 92)},  // right of the last line: after it
      {2.4, second, richPos(0, 33)},
      {-100, -100, richPos(0, 0)},    // above the layout
      {100, 1e6, richPos(1, 1)},      // below it
  };
  for (const auto& c : cases)
    EXPECT_EQ(richHitTest(layout.lines, c.x, c.y), c.pos) << c.x << ", " << c.y;
  EXPECT_EQ(richHitTest({}, 1, 1), RichPos{});

  // A click on a box's title line resolves through the line above it, or below at the top.
  const RichLayout boxed = hitLayout("a\n\nbb", 100, {{1, 1, "T", 0}});
  EXPECT_EQ(richHitTest(boxed.lines, 50, boxed.lines[1].y + 1), richPos(0, 1));
  const RichLayout top = hitLayout("aa", 100, {{0, 0, "T", 0}});
  EXPECT_EQ(richHitTest(top.lines, 50, 1), richPos(0, 2));
  EXPECT_EQ(richHitTest(top.lines, 50, top.height - 1), richPos(0, 2));

  // Table cells: the nearest cell of the row.
  const RichLayout table = hitLayout("| ab | cd |\n|---|---|\n| e | f |\n", 200);
  const double row = middleOf(table.lines[1]);
  EXPECT_EQ(richHitTest(table.lines, 40, row), richPos(0, 1, 1, 1));
  EXPECT_EQ(richHitTest(table.lines, 0, row), richPos(0, 0, 1, 0));
}

TEST(RichCaretGeometry, RectsAndVerticalMoves) {
  const std::string word(30, 'w');
  const RichLayout layout = hitLayout(word + " " + word + " " + word, 40);
  // The offset at a wrap is drawn at the start of the next line.
  const CaretRect wrap = richCaretRect(layout.lines, richPos(0, 31));
  ASSERT_TRUE(wrap.found);
  EXPECT_EQ(wrap.line, 1);
  EXPECT_DOUBLE_EQ(wrap.x, 0);
  const CaretRect end = richCaretRect(layout.lines, richPos(0, 92));
  EXPECT_EQ(end.line, 2);
  EXPECT_DOUBLE_EQ(end.x, 30);
  EXPECT_DOUBLE_EQ(end.top, layout.lines[2].y + layout.lines[2].carets[0].top);
  EXPECT_FALSE(richCaretRect(layout.lines, richPos(0, 93)).found);
  EXPECT_FALSE(richCaretRect(layout.lines, richPos(3, 0)).found);
  const RichLayout empty = hitLayout("", 100);
  const CaretRect start = richCaretRect(empty.lines, richPos(0, 0));
  EXPECT_TRUE(start.found);
  EXPECT_DOUBLE_EQ(start.x, 0);

  const auto down = richCaretVertical(layout.lines, richPos(0, 2), 2, true);
  EXPECT_TRUE(down.first);
  EXPECT_EQ(down.second, richPos(0, 33));
  const auto up = richCaretVertical(layout.lines, richPos(0, 33), 2, false);
  EXPECT_TRUE(up.first);
  EXPECT_EQ(up.second, richPos(0, 2));
  const auto last = richCaretVertical(layout.lines, richPos(0, 70), 2, true);
  EXPECT_FALSE(last.first);
  EXPECT_EQ(last.second, richPos(0, 70));
  EXPECT_FALSE(richCaretVertical(layout.lines, richPos(0, 1), 1, false).first);
}

}  // namespace
}  // namespace torlen
