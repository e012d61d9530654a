// Layouts measured with the program's DejaVu fonts: items, stops, tiling and the hit testing
// that goes back and forth between them.
#include <gtest/gtest.h>

#include <thread>

#include "base/utf8.h"
#include "richtext/layout/layout.h"
#include "richtext/layout/layout_steps.h"
#include "support/rich_text_host.h"

namespace torlen {
namespace {

const std::string& mixedMarkdown() {
  static const std::string text =
      "## A heading that is long enough to wrap at the narrow width\n\n"
      "Plain words, **bold words**, *italic*, `code span`, a [link to a place](https://x.y) and "
      "~~struck~~ text\twith\ttabs.\n\n"
      "- first item\n- [x] done task\n  1. nested one\n  2. nested two\n\n"
      "> **Warning:** quoted text that also wraps over more than one line of the layout\n\n"
      "```cpp\nint main() {\n\treturn 0;\n}\n```\n\n"
      "| Name | Value |\n|:-----|------:|\n| alpha | 1 |\n| a longer cell text | 22 |\n\n" +
      std::string(700, 'q') + " tail\n";
  return text;
}

std::string itemKey(const RichLayout& layout) {
  std::string out;
  for (const RichLine& line : layout.lines) {
    out += std::to_string(line.y) + " " + std::to_string(line.height) + "\n";
    for (const RichItem& item : line.items)
      out += std::to_string(static_cast<int>(item.kind)) + " " + std::to_string(item.x) + " " +
             std::to_string(item.y) + " " + std::to_string(item.w) + " " + item.text + "\n";
    for (const CaretLine& caret : line.carets)
      for (double x : caret.stops) out += std::to_string(x) + " ";
  }
  return out;
}

TEST(RichLayoutRealFonts, ItemsStopsAndTiling) {
  test::RichFonts fonts = test::loadRichFonts({});
  const RichMetrics m = test::richHostMetrics(fonts, 14);
  const RichDocRef doc = richDocFromMarkdown(mixedMarkdown());
  for (double width : {700.0, 300.0, 120.0}) {
    RichLayout layout;
    layoutRichText(*doc, m, width, {}, layout);
    double y = 0;
    for (const RichLine& line : layout.lines) {
      EXPECT_DOUBLE_EQ(line.y, y);
      y += line.height;
      for (const RichItem& item : line.items) {
        if (item.kind != RichItemKind::riText) continue;
        const double measured = m.widthOf(item.text, item.font, item.size);
        // Words of up to one window are measured whole; longer ones window by window, which
        // may drop one kerning pair per window.
        const double slack = decodeUtf8(item.text).size() <= richMeasureWindow
                                 ? 1e-9
                                 : 0.5 * (static_cast<double>(item.text.size()) / 256 + 2);
        EXPECT_NEAR(item.w, measured, slack) << item.text;
      }
      for (const CaretLine& caret : line.carets)
        for (std::size_t k = 1; k < caret.stops.size(); ++k)
          EXPECT_GE(caret.stops[k], caret.stops[k - 1]);
    }
    EXPECT_DOUBLE_EQ(layout.height, y);
  }
}

// The stops of one plain paragraph are the prefix widths of its pieces, windows past 256
// characters, and a cut word carries on from where its line ended.
TEST(RichLayoutRealFonts, StopsArePrefixWidths) {
  test::RichFonts fonts = test::loadRichFonts({});
  const RichMetrics m = test::richHostMetrics(fonts, 14);
  std::string word;
  for (int i = 0; i < 700; ++i) word += "AVToWay"[i % 7];
  const std::string text = "Tavern WAVE " + word + " yo";
  const RichDocRef doc = richDocFromMarkdown(text);
  RichLayout layout;
  layoutRichText(*doc, m, 400, {}, layout);
  // within[i]: the width of the characters of its run before boundary i, windowed as the
  // layout measures; runOf[i]: where the run of character i - 1 starts.
  std::vector<double> within(text.size() + 1, 0);
  std::vector<std::size_t> runOf(text.size() + 1, 0);
  for (std::size_t s = 0; s < text.size();) {
    std::size_t e = s;
    while (e < text.size() && (text[e] == ' ') == (text[s] == ' ')) ++e;
    std::string prefix;
    double base = 0;
    for (std::size_t i = s; i < e; ++i) {
      if ((i - s) % richMeasureWindow == 0) {
        base = i == s ? 0 : within[i];
        prefix.clear();
      }
      prefix += text[i];
      within[i + 1] = base + m.widthOf(prefix, 0, 14);
      runOf[i + 1] = s;
    }
    s = e;
  }
  std::size_t checked = 0;
  for (const RichLine& line : layout.lines) {
    const CaretLine& caret = line.carets.at(0);
    const std::size_t o = static_cast<std::size_t>(caret.pos.offset);
    for (std::size_t k = 1; k < caret.stops.size(); ++k) {
      const std::size_t i = o + k, s = runOf[i];
      // A run that began on an earlier line (a cut word) carries on from the line's start.
      const double origin = s >= o ? caret.stops[s - o] : caret.stops[0] - within[o];
      EXPECT_NEAR(caret.stops[k], origin + within[i], 1e-6) << "offset " << i;
      ++checked;
    }
  }
  EXPECT_EQ(checked, text.size());
}

TEST(RichLayoutRealFonts, HitTestsAndCaretsGoBackAndForth) {
  test::RichFonts fonts = test::loadRichFonts({});
  const RichMetrics m = test::richHostMetrics(fonts, 14);
  const RichDocRef doc = richDocFromMarkdown(mixedMarkdown());
  RichLayout layout;
  layoutRichText(*doc, m, 300, {}, layout);
  const auto& lines = layout.lines;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    for (const CaretLine& caret : lines[l].carets) {
      const double middle = lines[l].y + (caret.top + caret.bottom) / 2;
      for (std::size_t k = 0; k < caret.stops.size(); ++k) {
        const bool wrapEnd = !caret.last && k + 1 == caret.stops.size();
        if (wrapEnd || (k > 0 && caret.stops[k] == caret.stops[k - 1])) continue;
        RichPos want = caret.pos;
        want.offset += static_cast<std::int64_t>(k);
        EXPECT_EQ(richHitTest(lines, caret.stops[k], middle), want) << "line " << l << " stop " << k;
        const CaretRect rect = richCaretRect(lines, want);
        ASSERT_TRUE(rect.found);
        EXPECT_DOUBLE_EQ(rect.x, caret.stops[k]);
      }
    }
  }
  // Up and down: from the start of each line of the plain blocks, to the neighbour line.
  for (std::size_t l = 0; l < lines.size(); ++l) {
    if (lines[l].carets.size() != 1) continue;
    const CaretLine& caret = lines[l].carets[0];
    const double goal = caret.stops.back();
    for (bool down : {false, true}) {
      const auto [moved, pos] = richCaretVertical(lines, caret.pos, goal, down);
      const bool edge = down ? l + 1 == lines.size() : l == 0;
      EXPECT_EQ(moved, !edge) << "line " << l;
      if (!moved) continue;
      const CaretRect rect = richCaretRect(lines, pos);
      ASSERT_TRUE(rect.found);
      const std::int64_t expected = static_cast<std::int64_t>(l) + (down ? 1 : -1);
      // Table rows hold several caret lines; the landing row is the neighbour all the same.
      EXPECT_EQ(rect.line, expected) << "line " << l;
    }
  }
}

TEST(RichLayoutRealFonts, ThreadsLayOutWithTheirOwnMetrics) {
  auto layOutOnce = [] {
    test::RichFonts fonts = test::loadRichFonts({});
    const RichMetrics m = test::richHostMetrics(fonts, 14);
    RichLayout layout;
    layoutRichText(*richDocFromMarkdown(mixedMarkdown()), m, 300, {{1, 2, "Box", 2}}, layout);
    return itemKey(layout);
  };
  const std::string want = layOutOnce();
  std::vector<std::string> got(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] { got[i] = layOutOnce(); });
  for (std::thread& t : threads) t.join();
  for (const std::string& key : got) EXPECT_EQ(key, want);
}

}  // namespace
}  // namespace torlen
