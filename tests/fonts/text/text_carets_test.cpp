// Oracle: fontTools (font_oracle.py textpaths: the pen position of every character of
// the same layout), besides the stops' byte offsets and directions.
#include "fonts/text/text_carets.h"

#include <gtest/gtest.h>

#include <numbers>

#include "fonts/text/text_outlines.h"
#include "support/test_support.h"
#include "text_oracle.h"

namespace torlen {
namespace {

// The size is the height of a capital letter, since textScale divides it by the font's cap height.
// A character spacing of 100 leaves the advances as the font gives them.
TextSettings settings(const std::string& text) {
  TextSettings t;
  t.text = text;
  t.size = 10;
  t.charSpacing = 100;
  t.lineSpacing = 100;
  return t;
}

// Joins the lines in order because the oracle answers with one flat list of stops. The line number
// stored in each stop keeps its origin checkable.
std::vector<CaretStop> allStops(const TextCaretLayout& layout) {
  std::vector<CaretStop> stops;
  for (const auto& line : layout.lines) stops.insert(stops.end(), line.begin(), line.end());
  return stops;
}

TEST(TextCarets, StopsSitAtThePenPositionsOfTheLayout) {
  FontPtr font = loadFontFile(test::kDejaVuSans);
  // The empty second line exercises the line numbers, and the two-byte character makes byte
  // offsets run ahead of character counts.
  TextSettings lines = settings("AV To\n\nW\xC3\xA9lt");
  lines.align = taRight;
  lines.rotation = 0.4;
  lines.anchor = {3, 4};
  lines.charSpacing = 130;
  TextSettings curve = settings("On a curve");
  curve.onCurve = true;
  curve.curve = pathFromPoints(std::vector<Vec2>{{0, 0}, {30, 10}, {60, 0}}, false);
  curve.align = taCenter;
  curve.curveOffset = 1.5;
  for (const TextSettings& t : {lines, curve}) {
    const std::vector<CaretStop> ours = allStops(layoutCarets(t, font.get()));
    const test::OracleText theirs = test::oracleText(test::kDejaVuSans, t);
    // The loop below indexes both lists with i, so unequal lengths have to stop the test here.
    ASSERT_EQ(ours.size(), theirs.stops.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
      EXPECT_EQ(ours[i].line, theirs.stops[i].line) << i;
      EXPECT_EQ(ours[i].byteIndex, theirs.stops[i].byte) << i;
      EXPECT_TRUE(test::near(ours[i].position, theirs.stops[i].position, 1e-9)) << i;
    }
  }
}

TEST(TextCarets, ByteOffsetsLinesAndDirections) {
  FontPtr font = loadFontFile(test::kDejaVuSans);
  const double scale = textScale(settings("x"), *font);
  // An empty text still has one line with one stop, at byte 0, so a cursor has a place to stand.
  const TextCaretLayout empty = layoutCarets(settings(""), font.get());
  ASSERT_EQ(empty.lines.size(), 1u);
  ASSERT_EQ(empty.lines[0].size(), 1u);
  EXPECT_EQ(empty.lines[0][0].byteIndex, 0);
  EXPECT_DOUBLE_EQ(empty.ascent, font->ascender * scale);
  EXPECT_DOUBLE_EQ(empty.descent, font->descender * scale);

  // Reads the first line only, so the texts passed to it contain no line break.
  const auto offsets = [&](const std::string& text) {
    std::vector<std::int64_t> out;
    const TextCaretLayout layout = layoutCarets(settings(text), font.get());
    for (const CaretStop& s : layout.lines[0]) out.push_back(s.byteIndex);
    return out;
  };
  // There is a stop before each character and one after the last, so three characters give four
  // stops.
  EXPECT_EQ(offsets("abc"), (std::vector<std::int64_t>{0, 1, 2, 3}));
  // The first character takes bytes 0 and 1, so the next stop is at 2. The literal is split
  // because "a" is a hex digit and would otherwise be read as part of the escape.
  EXPECT_EQ(offsets("\xC3\xA9"
                    "a"),
            (std::vector<std::int64_t>{0, 2, 3}));
  // A lead byte without its continuation byte counts as a character of one byte, so the following
  // "a" still gets a stop of its own.
  EXPECT_EQ(offsets("\xC3"
                    "a"),
            (std::vector<std::int64_t>{0, 1, 2}));

  // Lines after CR removal, the second one line step down.
  const TextCaretLayout two = layoutCarets(settings("AB\r\nC"), font.get());
  ASSERT_EQ(two.lines.size(), 2u);
  EXPECT_EQ(two.lines[1][0].line, 1);
  // The y axis points up, so a lower line has a negative y.
  EXPECT_NEAR(two.lines[1][0].position.y, -textLineStep(settings("x"), *font, scale), 1e-12);

  TextSettings turned = settings("A");
  // A quarter turn takes the text direction (1, 0) to (0, 1) and the up direction (0, 1) to (-1,
  // 0).
  turned.rotation = std::numbers::pi / 2;
  // The stop is copied, because the layout it comes from is a temporary that ends with this
  // statement.
  const CaretStop s = layoutCarets(turned, font.get()).lines[0][0];
  EXPECT_NEAR(s.xDir.x, 0, 1e-15);
  EXPECT_NEAR(s.xDir.y, 1, 1e-15);
  EXPECT_NEAR(s.upDir.x, -1, 1e-15);
  EXPECT_NEAR(s.upDir.y, 0, 1e-15);

  TextSettings onCurve = settings("ab\ncd");
  onCurve.onCurve = true;
  onCurve.curve = pathFromPoints(std::vector<Vec2>{{0, 0}, {50, 0}}, false);
  const TextCaretLayout curved = layoutCarets(onCurve, font.get());
  // Only the first line is set on a curve. The second keeps an empty entry, so line indexes still
  // agree with the text.
  ASSERT_EQ(curved.lines.size(), 2u);
  EXPECT_EQ(curved.lines[0].size(), 3u);
  EXPECT_TRUE(curved.lines[1].empty());
  // One vertex gives the curve no direction, so both lines stay present but have no stops. Without
  // a font, by contrast, there are no lines at all.
  onCurve.curve = pathFromPoints(std::vector<Vec2>{{0, 0}}, false);
  const TextCaretLayout dot = layoutCarets(onCurve, font.get());
  ASSERT_EQ(dot.lines.size(), 2u);
  EXPECT_TRUE(dot.lines[0].empty() && dot.lines[1].empty());
  EXPECT_TRUE(layoutCarets(settings("a"), nullptr).lines.empty());
}

TEST(TextCarets, Queries) {
  FontPtr font = loadFontFile(test::kDejaVuSans);
  const TextCaretLayout layout = layoutCarets(settings("abc\nde"), font.get());
  EXPECT_EQ(caretStopAt(layout, 0, 2).stop.byteIndex, 2);
  // A byte offset past the end gives the line's last stop, while a line number out of range,
  // below, finds nothing.
  EXPECT_EQ(caretStopAt(layout, 0, 99).stop.byteIndex, 3);
  EXPECT_TRUE(caretStopAt(layout, 1, 99).found);
  EXPECT_FALSE(caretStopAt(layout, 2, 0).found);
  EXPECT_FALSE(caretStopAt(layout, -1, 0).found);

  const CaretStop& b = layout.lines[0][1];
  // Half the ascent above the stop is a point on the caret's own stroke, hence the distance of 0.
  const CaretHit on = nearestCaret(layout, b.position + b.upDir * (layout.ascent / 2));
  EXPECT_TRUE(on.found);
  EXPECT_EQ(on.line, 0);
  EXPECT_EQ(on.byteIndex, 1);
  EXPECT_NEAR(on.distance, 0, 1e-12);
  // A point far below the text still finds the nearest caret. Offsets count from the start of
  // their own line: the end of "de" is 2, not 6.
  const CaretHit below = nearestCaret(layout, layout.lines[1][2].position + Vec2{0.01, -50});
  EXPECT_EQ(below.line, 1);
  EXPECT_EQ(below.byteIndex, 2);
  EXPECT_FALSE(nearestCaret(TextCaretLayout{}, {0, 0}).found);
}

TEST(TextCarets, CurveStartHandleAndObjects) {
  TextSettings t = settings("Right");
  t.onCurve = true;
  t.align = taRight;
  t.curveOffset = 2;
  // The curve is 30 long and ends heading up, in direction (0, 1). Its left side is then towards
  // smaller x, so the offset of 2 takes the end point from x = 10 to 10 - 2 = 8.
  t.curve = pathFromPoints(std::vector<Vec2>{{0, 0}, {10, 0}, {10, 20}}, false);
  const CurveHandle end = curveStartHandle(t);
  EXPECT_TRUE(end.found);
  EXPECT_NEAR(end.point.x, 8, 1e-12);  // the curve's end, 2 mm to its left
  EXPECT_NEAR(end.point.y, 20, 1e-12);
  EXPECT_NEAR(end.dir.y, 1, 1e-12);
  t.onCurve = false;
  EXPECT_FALSE(curveStartHandle(t).found);

  test::TempDir dir;
  std::filesystem::copy_file(test::kDejaVuSans, dir / "DejaVuSans.ttf");
  FontLibrary library;
  library.folders = {dir.path().string()};
  DocObject text;
  text.kind = okText;
  text.text = settings("ab");
  const TextCaretLayout layout = textObjectCarets(library, &text);
  ASSERT_EQ(layout.lines.size(), 1u);
  EXPECT_EQ(layout.lines[0].size(), 3u);
  // Asking for carets finds a font in the library but must leave the object's settings unchanged.
  EXPECT_EQ(text.text.fontPath, "");  // not stored back
  EXPECT_TRUE(textObjectCarets(library, nullptr).lines.empty());
  // The kind is not set to okText here, so the object has no carets, just like a null pointer.
  DocObject path;
  EXPECT_TRUE(textObjectCarets(library, &path).lines.empty());
}

}  // namespace
}  // namespace torlen
