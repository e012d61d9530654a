// The layout's formulas under fixed test metrics: at font size 10 (em = 10) a letter is 1 unit
// wide and a space 2.5 (so four spaces, a tab stop, are 10), ascent 0.8 and descent 0.2 of the
// size.
#include "richtext/layout/layout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "richtext/layout/layout_steps.h"

namespace torlen {
namespace {

RichMetrics fixedMetrics() {
  RichMetrics m;
  m.widthOf = [](std::string_view text, std::uint8_t, double size) {
    double w = 0;
    for (char c : text)
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) w += (c == ' ' ? 0.25 : 0.1) * size;
    return w;
  };
  m.ascentOf = [](std::uint8_t, double size) { return 0.8 * size; };
  m.descentOf = [](std::uint8_t, double size) { return 0.2 * size; };
  m.imageSizeOf = [](std::string_view url) -> std::pair<double, double> {
    if (url == "tall") return {50, 500};
    if (url == "wide") return {400, 100};
    return {0, 0};
  };
  m.fontSize = 10;
  m.sizeScale = 1;
  return m;
}

RichLayout layOut(const std::string& markdown, double width = 300,
                  const std::vector<RichBox>& boxes = {}) {
  RichLayout out;
  layoutRichText(*richDocFromMarkdown(markdown), fixedMetrics(), width, boxes, out);
  return out;
}

// The caret of an unmoved text line of size s has its top at a quarter of the line spacing.
double gapOf(const RichLine& line, double size) {
  return line.carets.at(0).top - 0.25 * 0.32 * size;
}

const RichItem* findItem(const RichLine& line, RichItemKind kind, int nth = 0) {
  for (const RichItem& item : line.items)
    if (item.kind == kind && nth-- == 0) return &item;
  return nullptr;
}

int countItems(const RichLine& line, RichItemKind kind, int colour = -1) {
  int n = 0;
  for (const RichItem& item : line.items)
    n += item.kind == kind && (colour < 0 || item.colour == colour);
  return n;
}

void expectTiles(const RichLayout& layout) {
  double y = 0;
  for (const RichLine& line : layout.lines) {
    EXPECT_DOUBLE_EQ(line.y, y);
    y += line.height;
  }
  EXPECT_DOUBLE_EQ(layout.height, y);
}

TEST(RichLayoutBlocks, GapsAboveBlocks) {
  const struct {
    std::string markdown;
    std::size_t line;
    double size;
    double gap;
  } cases[] = {
      {"a\n\nb", 1, 10, 5.5},       {"- a\n- b", 1, 10, 1.8}, {"- a\n\n  b", 1, 10, 5.5},
      {"# h", 0, 18.5, 0},          {"a\n\n## h", 1, 15, 10}, {"a\n\n### h", 1, 12.5, 8},
      {"a\n\n###### h", 1, 9.2, 8},
  };
  for (const auto& c : cases) {
    const RichLayout layout = layOut(c.markdown);
    EXPECT_NEAR(gapOf(layout.lines.at(c.line), c.size), c.gap, 1e-9) << c.markdown;
    expectTiles(layout);
  }
  // One empty paragraph: one line, one stop at the indent, no gap.
  const RichLayout empty = layOut("");
  ASSERT_EQ(empty.lines.size(), 1u);
  EXPECT_EQ(empty.lines[0].carets[0].stops, std::vector<double>{0});
  EXPECT_DOUBLE_EQ(empty.height, 8 + 2 + 3.2);
  // A continuation paragraph shows no marker; a heading's underline sits 0.12 em above its
  // line's bottom.
  EXPECT_EQ(countItems(layOut("- a\n\n  b").lines[1], RichItemKind::riBullet), 0);
  const RichLine heading = layOut("a\n\n## h").lines[1];
  const RichItem* rule = findItem(heading, RichItemKind::riLine);
  ASSERT_NE(rule, nullptr);
  EXPECT_NEAR(rule->y, heading.height - 1.2, 1e-9);
  EXPECT_EQ(rule->colour, 6);
  EXPECT_EQ(rule->w, 300);
}

TEST(RichLayoutBlocks, BoxesIndentsAndQuotes) {
  // A box around block 1: header line, the block inset 1 em on both sides, footer.
  const RichLayout boxed = layOut("a\n\nb", 300, {{1, 1, "T", 7}});
  ASSERT_EQ(boxed.lines.size(), 4u);
  const RichLine& header = boxed.lines[1];
  EXPECT_DOUBLE_EQ(header.height, 9 + 8 + 2);
  EXPECT_TRUE(header.carets.empty());
  const RichItem* title = findItem(header, RichItemKind::riText);
  ASSERT_NE(title, nullptr);
  EXPECT_DOUBLE_EQ(title->x, 9);
  EXPECT_DOUBLE_EQ(title->y, 17);
  EXPECT_EQ(title->colour, 7);
  const RichItem* right = findItem(header, RichItemKind::riLine, 1);
  EXPECT_DOUBLE_EQ(right->x, 13);
  EXPECT_DOUBLE_EQ(right->w, 300 - 12 - 1);
  EXPECT_DOUBLE_EQ(boxed.lines[2].carets[0].stops[0], 10);
  EXPECT_NEAR(gapOf(boxed.lines[2], 10), 3.5, 1e-9);
  EXPECT_DOUBLE_EQ(boxed.lines[3].height, 7);
  expectTiles(boxed);
  EXPECT_DOUBLE_EQ(findItem(layOut("a", 300, {{0, 0, "T", 7}}).lines[0], RichItemKind::riText)->y,
                   8);

  const struct {
    std::string markdown;
    double textX;
  } indents[] = {{"- a", 16}, {"- - a", 32}, {"> a", 10}, {"> > a", 21}, {"> - > a", 37}};
  for (const auto& c : indents)
    EXPECT_DOUBLE_EQ(layOut(c.markdown).lines.back().carets[0].stops[0], c.textX) << c.markdown;

  // Two quote levels: the outer bar at 0, the inner one at 1.25 em, both after the padding.
  const RichLine quoted = layOut("> > a").lines[0];
  ASSERT_GE(quoted.items.size(), 3u);
  EXPECT_EQ(quoted.items[0].kind, RichItemKind::riRect);
  EXPECT_EQ(quoted.items[0].colour, 12);
  EXPECT_DOUBLE_EQ(quoted.items[0].w, 300);
  EXPECT_DOUBLE_EQ(quoted.items[1].x, 0);
  EXPECT_DOUBLE_EQ(quoted.items[1].w, 2.5);
  EXPECT_EQ(quoted.items[1].colour, 5);
  EXPECT_DOUBLE_EQ(quoted.items[2].x, 12.5);
  EXPECT_DOUBLE_EQ(quoted.items[2].w, 2.2);
  // The quote's padding: 0.55 em above its first line and below its last.
  EXPECT_NEAR(gapOf(quoted, 10), 5.5, 1e-9);
  EXPECT_DOUBLE_EQ(quoted.height, 13.2 + 11);
}

TEST(RichLayoutBlocks, ListMarkers) {
  const RichLayout ordered = layOut("12. a");
  const RichItem* number = findItem(ordered.lines[0], RichItemKind::riText, 1);
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->text, "12.");
  EXPECT_DOUBLE_EQ(number->x + number->w, 13);
  EXPECT_EQ(number->colour, 10);
  EXPECT_DOUBLE_EQ(number->y, findItem(ordered.lines[0], RichItemKind::riText)->y);

  const RichLayout bullets = layOut("- a\n  - b\n    - c\n      - d");
  const std::int64_t styles[] = {0, 1, 2, 0};
  for (std::size_t i = 0; i < 4; ++i) {
    const RichItem* bullet = findItem(bullets.lines[i], RichItemKind::riBullet);
    ASSERT_NE(bullet, nullptr);
    EXPECT_EQ(bullet->bulletStyle, styles[i]);
    EXPECT_DOUBLE_EQ(bullet->x, 16.0 * static_cast<double>(i) + 5.8);
    EXPECT_DOUBLE_EQ(bullet->w, 3.4);
  }
  const RichLayout task = layOut("- [x] a");
  const RichItem* box = findItem(task.lines[0], RichItemKind::riCheckbox);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->checked);
  EXPECT_EQ(box->block, 0);
  EXPECT_DOUBLE_EQ(box->x, 3);
  EXPECT_DOUBLE_EQ(box->w, 8.5);
  EXPECT_DOUBLE_EQ(box->y, findItem(task.lines[0], RichItemKind::riText)->y - 7.2);
}

TEST(RichLayoutBlocks, CodeRulesAndTables) {
  const RichLayout code = layOut("```py\nx\n```");
  ASSERT_EQ(code.lines.size(), 1u);
  const RichLine& line = code.lines[0];
  // Size 9: ascent 7.2, descent 1.8, spacing 2.88; 0.42 em above and below.
  EXPECT_NEAR(line.height, 7.2 + 1.8 + 2.88 + 8.4, 1e-9);
  EXPECT_EQ(line.items[0].kind, RichItemKind::riRect);
  EXPECT_EQ(line.items[0].colour, 4);
  EXPECT_NEAR(line.items[0].h, line.height, 1e-9);
  const RichItem* text = findItem(line, RichItemKind::riText);
  EXPECT_DOUBLE_EQ(text->x, 6);
  EXPECT_NEAR(text->y, 4.2 + 1.44 + 7.2, 1e-9);
  EXPECT_EQ(text->font, 4);
  const RichItem* info = findItem(line, RichItemKind::riText, 1);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->text, "py");
  EXPECT_EQ(info->colour, 1);
  EXPECT_NEAR(info->x, 300 - 1.44 - 4, 1e-9);
  EXPECT_NEAR(info->y, 5.76 + 2, 1e-9);

  const RichLayout rule = layOut("---");
  EXPECT_DOUBLE_EQ(rule.lines[0].height, 12);
  EXPECT_DOUBLE_EQ(rule.lines[0].carets[0].top, 1.8);

  // Column widths: natural + 1 em, at least 3 em; fitting shrinks only the part above 3 em.
  const std::string longCell(100, 'w');
  const struct {
    std::string markdown;
    double width;
    std::vector<double> boundaries;
  } tables[] = {
      {"| a | " + longCell + " |\n|---|---|\n", 100, {0, 30, 100}},
      {"| a | b |\n|---|---|\n", 300, {0, 30, 60}},
      {"| a | b | c | d |\n|---|---|---|---|\n", 100, {0, 30, 60, 90, 120}},
  };
  for (const auto& t : tables) {
    const RichLayout table = layOut(t.markdown, t.width);
    std::vector<double> xs;
    for (const RichItem& item : table.lines[0].items)
      if (item.kind == RichItemKind::riLine && item.w == 0) xs.push_back(item.x);
    ASSERT_EQ(xs.size(), t.boundaries.size()) << t.markdown;
    for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], t.boundaries[i], 1e-9);
  }
  // A table whose first row has no cells lays out no line.
  auto doc = richDocFromMarkdown("a\n\n| a |\n|---|\n");
  doc->blocks[1]->rows[0].clear();
  RichLayout none;
  layoutRichText(*doc, fixedMetrics(), 300, {}, none);
  EXPECT_EQ(none.lines.size(), 1u);
}

TEST(RichLayoutFlow, TabsCutsAlignmentImagesAndLinks) {
  const RichMetrics m = fixedMetrics();
  const RichDoc doc;
  auto stopsOf = [&](const std::string& text, double width, bool code = false,
                     std::uint8_t align = 0) {
    const RichFlowStyle style{10, false, 0, code};
    return layoutRichParagraph(doc, m, richTextFromString(text, 0, 0), style, {}, 0, width, align);
  };
  // A tab runs to the next stop, never 0 wide; in code it is four spaces wherever it stands.
  EXPECT_DOUBLE_EQ(stopsOf("abcd\tx", 300)[0].caret.stops[5], 10);
  EXPECT_DOUBLE_EQ(stopsOf("abcdefghij\tx", 300)[0].caret.stops[11], 20);
  const auto codeTab = stopsOf("ab\tx", 300, true);
  EXPECT_NEAR(codeTab[0].caret.stops[3] - codeTab[0].caret.stops[2], 10, 1e-9);
  EXPECT_NEAR(stopsOf("abcd\tx", 300, true)[0].caret.stops[5], 14, 1e-9);

  // A word too long for any line: cut on this line when more than 30% is left, else moved.
  const std::string word(200, 'w');
  const auto cut = stopsOf(std::string(20, 'a') + " " + word, 100);
  EXPECT_EQ(cut[1].caret.pos.offset, 21 + 77);
  const auto moved = stopsOf(std::string(75, 'a') + " " + word, 100);
  EXPECT_EQ(moved[1].caret.pos.offset, 76);
  EXPECT_EQ(moved[2].caret.pos.offset, 176);

  // Trailing spaces do not move a centred or right-aligned line.
  EXPECT_DOUBLE_EQ(stopsOf("ab  ", 100, false, 2)[0].caret.stops[0], 49);
  EXPECT_DOUBLE_EQ(stopsOf("ab  ", 100, false, 3)[0].caret.stops[0], 98);

  // Image sizes: unknown 12 em by 3 em, at most the column wide, at most 24 em tall.
  const struct {
    std::string url;
    double column, w, h;
  } images[] = {
      {"none", 300, 120, 30}, {"none", 80, 80, 30}, {"tall", 300, 24, 240}, {"wide", 100, 100, 25}};
  for (const auto& c : images) {
    RichDoc pictures;
    addRichLink(pictures, RichLink{c.url, "", 1, "alt"});
    const RichFlowStyle style{10, false, 0, false};
    const auto lines = layoutRichParagraph(pictures, m, RichText{{richImageRune, 0, 1}}, style, {},
                                           0, c.column, 0);
    const RichLine line{0, 0, 0, lines[0].items, {}};
    const RichItem* image = findItem(line, RichItemKind::riImage);
    ASSERT_NE(image, nullptr) << c.url;
    EXPECT_NEAR(image->w, c.w, 1e-9) << c.url;
    EXPECT_NEAR(image->h, c.h, 1e-9) << c.url;
    EXPECT_EQ(image->text, "alt");
  }

  // A linked space is underlined without text; a plain one gets neither.
  const RichLine linked = layOut("[a b](u)").lines[0];
  EXPECT_EQ(countItems(linked, RichItemKind::riText), 2);
  EXPECT_EQ(countItems(linked, RichItemKind::riLine, 2), 3);
  const RichLine plain = layOut("a b").lines[0];
  EXPECT_EQ(countItems(plain, RichItemKind::riText), 2);
  EXPECT_EQ(countItems(plain, RichItemKind::riLine), 0);
  // U+00A0 never allows a break.
  EXPECT_EQ(stopsOf("aaaa\xC2\xA0"
                    "bbbb",
                    5)
                .size(),
            2u);
  EXPECT_EQ(stopsOf("aaaa bbbb", 5).size(), 2u);
  EXPECT_EQ(stopsOf("a\n", 100).back().caret.pos.offset, 2);
}

TEST(RichLayoutBlocks, CalloutKindsAndColours) {
  const struct {
    std::string markdown;
    std::uint8_t kind;
  } cases[] = {{"**Warning:** x", 3},  {"**Caution:** x", 3},
               {"**Tip:** x", 2},      {"**danger:**", 4},
               {"**Note:** x", 1},     {"**warning :** x", 1},
               {"**Warn-ing:** x", 0}, {"**Tip**: x", 0},
               {"Tip: x", 0},          {"**:**", 0}};
  for (const auto& c : cases)
    EXPECT_EQ(richCalloutKind(*richDocFromMarkdown(c.markdown)->blocks[0]), c.kind) << c.markdown;

  const RichLayout warning = layOut("> **Warning:** one\n>\n> two\n\nafter");
  for (std::size_t i = 0; i + 1 < warning.lines.size(); ++i) {
    EXPECT_EQ(warning.lines[i].items[0].colour, 15);
    EXPECT_EQ(warning.lines[i].items[1].colour, 14);
  }
  EXPECT_EQ(findItem(warning.lines[0], RichItemKind::riText)->colour, 16);
  EXPECT_EQ(findItem(warning.lines[0], RichItemKind::riText, 1)->colour, 0);
  EXPECT_EQ(countItems(warning.lines.back(), RichItemKind::riRect), 0);
}

TEST(RichLayoutBlocks, WidthThatIsNotANumberCountsAsZero) {
  for (double width : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    RichLayout layout;
    layoutRichText(*richDocFromMarkdown("> a *b*\n\n| a |\n|---|\n\n```\nx\n```\n\n---\n"),
                   fixedMetrics(), width, {{0, 3, "Box", 1}}, layout);
    EXPECT_EQ(layout.width, 0);
    for (const RichLine& line : layout.lines) {
      for (const RichItem& item : line.items) {
        EXPECT_TRUE(std::isfinite(item.x) && std::isfinite(item.y) && std::isfinite(item.w) &&
                    std::isfinite(item.h));
      }
      for (const CaretLine& caret : line.carets)
        for (double x : caret.stops) EXPECT_TRUE(std::isfinite(x));
    }
  }
}

// Every field of two layouts, line by line.
void expectSameLayouts(const RichLayout& a, const RichLayout& b, const std::string& what) {
  ASSERT_EQ(a.lines.size(), b.lines.size()) << what;
  EXPECT_EQ(a.width, b.width) << what;
  EXPECT_EQ(a.height, b.height) << what;
  for (std::size_t i = 0; i < a.lines.size(); ++i) {
    const RichLine& p = a.lines[i];
    const RichLine& q = b.lines[i];
    const std::string at = what + ", line " + std::to_string(i);
    EXPECT_EQ(p.y, q.y) << at;
    EXPECT_EQ(p.height, q.height) << at;
    EXPECT_EQ(p.block, q.block) << at;
    ASSERT_EQ(p.items.size(), q.items.size()) << at;
    for (std::size_t k = 0; k < p.items.size(); ++k) {
      const RichItem& u = p.items[k];
      const RichItem& v = q.items[k];
      EXPECT_TRUE(u.kind == v.kind && u.x == v.x && u.y == v.y && u.w == v.w && u.h == v.h &&
                  u.text == v.text && u.font == v.font && u.size == v.size &&
                  u.colour == v.colour && u.image == v.image && u.checked == v.checked &&
                  u.block == v.block && u.bulletStyle == v.bulletStyle)
          << at << ", item " << k;
    }
    ASSERT_EQ(p.carets.size(), q.carets.size()) << at;
    for (std::size_t k = 0; k < p.carets.size(); ++k) {
      const CaretLine& u = p.carets[k];
      const CaretLine& v = q.carets[k];
      EXPECT_TRUE(u.pos == v.pos && u.stops == v.stops && u.top == v.top && u.bottom == v.bottom &&
                  u.last == v.last)
          << at << ", caret " << k;
    }
  }
}

TEST(RichLayoutCache, RelayoutsEqualFreshLayouts) {
  const std::string note =
      "# Plan\n\nCut the **pocket** first, then the `profile` with [tabs](u).\n\n"
      "- one\n- two\n  - nested\n\n1. first\n2. second\n\n- [ ] open\n- [x] done\n\n"
      "> Tip: a quote\n> on two lines\n\n```cpp\nint a;\n```\n\n---\n\n"
      "| a | b |\n|:-:|--:|\n| one | *two* |\n\n![pic](wide) after\n\nlast words\n";
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = note;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const struct {
    std::string what, after;
    double width;
  } edits[] = {
      {"nothing", note, 300},
      {"a typed letter", replaced("first, then", "firsst, then"), 300},
      {"a block inserted at the top", "New line\n\n" + note, 300},
      {"a block deleted", replaced("last words\n", ""), 300},
      {"a heading level", replaced("# Plan", "### Plan"), 300},
      {"a table cell", replaced("| one |", "| one more |"), 300},
      {"an item nested", replaced("- two\n  - nested", "- two\n    - nested"), 300},
      {"a list renumbered", replaced("1. first", "3. first"), 300},
      {"a quote ended", replaced("> on two lines", "\non two lines"), 300},
      {"a box ticked", replaced("- [ ] open", "- [x] open"), 300},
      {"a new width", note, 140},
  };
  // Each edit into an empty layout, and into the cache's last layout, whose lines it takes over
  // where their blocks and surroundings stayed; then once more, all lines taken over.
  for (const auto& edit : edits) {
    for (const bool takeOver : {false, true}) {
      const std::string what = edit.what + (takeOver ? ", taken over" : "");
      RichLayoutCache cache;
      RichLayout before, again, fresh;
      // Two layouts at one width keep the lines of the second.
      for (int i = 0; i < 2; ++i) {
        before = RichLayout{};
        layoutRichText(*richDocFromMarkdown(note), fixedMetrics(), 300, {}, before, &cache);
      }
      if (takeOver) again = std::move(before);
      const RichDocRef doc = richDocFromMarkdown(edit.after);
      layoutRichText(*doc, fixedMetrics(), edit.width, {}, again, &cache);
      layoutRichText(*doc, fixedMetrics(), edit.width, {}, fresh);
      expectSameLayouts(again, fresh, what);
      if (takeOver) {
        layoutRichText(*doc, fixedMetrics(), edit.width, {}, again, &cache);
        expectSameLayouts(again, fresh, what + ", again");
      }
    }
  }
  // A layout that another cache made, or none made, is not taken over: its lines are kept and
  // the new ones follow them, as for any layout passed in.
  RichLayoutCache one, other;
  RichLayout mine, theirs;
  layoutRichText(*richDocFromMarkdown(note), fixedMetrics(), 300, {}, mine, &one);
  layoutRichText(*richDocFromMarkdown(note), fixedMetrics(), 300, {}, theirs, &other);
  const std::size_t count = mine.lines.size();
  layoutRichText(*richDocFromMarkdown(note), fixedMetrics(), 300, {}, theirs, &one);
  EXPECT_EQ(theirs.lines.size(), 2 * count);

  // Boxes around blocks, and metrics of another size, which empty the cache.
  const std::vector<RichBox> boxes{{1, 3, "Box", 5}};
  RichLayoutCache cache;
  RichLayout first, bigger, fresh;
  layoutRichText(*richDocFromMarkdown(note), fixedMetrics(), 300, boxes, first, &cache);
  // Boxed blocks are taken over with their sides when the boxes stay.
  RichLayout boxedFresh;
  layoutRichText(*richDocFromMarkdown(note), fixedMetrics(), 300, boxes, first, &cache);
  layoutRichText(*richDocFromMarkdown(note), fixedMetrics(), 300, boxes, first, &cache);
  layoutRichText(*richDocFromMarkdown(note), fixedMetrics(), 300, boxes, boxedFresh);
  expectSameLayouts(first, boxedFresh, "boxes taken over");
  RichMetrics m = fixedMetrics();
  m.fontSize = 12;
  layoutRichText(*richDocFromMarkdown(note), m, 300, boxes, bigger, &cache);
  layoutRichText(*richDocFromMarkdown(note), m, 300, boxes, fresh);
  expectSameLayouts(bigger, fresh, "a new font size");

  // A picture whose size became known since the last layout.
  RichMetrics known = fixedMetrics();
  known.imageSizeOf = [](std::string_view) { return std::pair<double, double>{60, 40}; };
  RichLayout loaded, freshLoaded;
  layoutRichText(*richDocFromMarkdown(note), known, 300, {}, loaded, &cache);
  layoutRichText(*richDocFromMarkdown(note), known, 300, {}, freshLoaded);
  expectSameLayouts(loaded, freshLoaded, "a picture's size");
}

TEST(RichLayoutCache, AKeystrokeMeasuresOnlyItsParagraph) {
  std::string note;
  for (int i = 0; i < 20; ++i)
    note += "Paragraph " + std::to_string(i) + " of plain words and numbers.\n\n";
  std::size_t measured = 0;
  RichMetrics m = fixedMetrics();
  const auto width = m.widthOf;
  m.widthOf = [&](std::string_view text, std::uint8_t font, double size) {
    ++measured;
    return width(text, font, size);
  };
  RichLayout uncached;
  layoutRichText(*richDocFromMarkdown(note), m, 300, {}, uncached);
  const std::size_t full = measured;
  RichLayoutCache cache;
  RichLayout first, second;
  for (int i = 0; i < 2; ++i) {
    first = RichLayout{};
    layoutRichText(*richDocFromMarkdown(note), m, 300, {}, first, &cache);
  }
  measured = 0;
  std::string typed = note;
  typed.insert(typed.find("Paragraph 7") + 9, "s");
  layoutRichText(*richDocFromMarkdown(typed), m, 300, {}, second, &cache);
  // "Paragraphs" is the only new word: its ten prefixes, and the tab width of its paragraph.
  EXPECT_EQ(measured, 10u + 1);
  EXPECT_GT(full, 20 * measured);
  EXPECT_EQ(cache.blocks.size(), 20u);
}

TEST(RichLayoutFlow, LongWordsMeasureInWindows) {
  // Counting metrics that see which prefixes are measured: a word of many windows is measured
  // once per character, each within its window, and cut tails are not measured again.
  std::size_t measuredChars = 0;
  RichMetrics m = fixedMetrics();
  const auto width = m.widthOf;
  m.widthOf = [&](std::string_view text, std::uint8_t font, double size) {
    measuredChars += text.size();
    return width(text, font, size);
  };
  const std::size_t n = 4 * richMeasureWindow + 10;
  const RichDoc doc;
  const RichFlowStyle style{10, false, 0, false};
  const auto lines = layoutRichParagraph(doc, m, richTextFromString(std::string(n, 'w'), 0, 0),
                                         style, {}, 0, 50, 0);
  ASSERT_EQ(lines.size(), (n + 49) / 50);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].caret.pos.offset, static_cast<std::int64_t>(50 * i));
    const std::vector<double>& stops = lines[i].caret.stops;
    for (std::size_t k = 0; k < stops.size(); ++k)
      EXPECT_NEAR(stops[k], static_cast<double>(k), 1e-9);
  }
  const std::size_t window = richMeasureWindow;
  // Each window's prefixes, plus the tab width.
  EXPECT_LE(measuredChars, (n / window + 1) * window * (window + 1) / 2 + 4);
}

}  // namespace
}  // namespace torlen
