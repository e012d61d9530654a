/*
 * Follows Markdown text into the rich document and checks each stage: bytes decoded to characters,
 * texts addressed by position, blocks with their quote depth and list path, inline styles and link
 * numbers, and the numbers shown for ordered lists. Most tests push a table of sources through
 * richDocFromMarkdown and compare whole vectors; runes and styles pull one field out of each
 * character so that it can be compared alone. A character's link is a number counted from 1 into
 * the document's links, with 0 for no link, so the order in which links are added matters to the
 * expected values.
 */
#include "richtext/richdoc/richdoc.h"

#include <gtest/gtest.h>

#include "base/errors.h"
#include "richtext/markdown/md_test_support.h"

namespace torlen {
namespace {

std::vector<std::int32_t> runes(const RichText& text) {
  std::vector<std::int32_t> out;
  for (const RichChar& c : text) out.push_back(c.rune);
  return out;
}

std::vector<RichStyle> styles(const RichText& text) {
  std::vector<RichStyle> out;
  for (const RichChar& c : text) out.push_back(c.style);
  return out;
}

// Malformed bytes never swallow what follows. A lead byte at the very end gives U+FFFD, while one
// followed by something that doesn't continue it stands for its own value, so C3 41 reads as
// U+00C3 and 'A'. A sequence with the right shape but a forbidden value gives a single U+FFFD: F4
// 90 80 80 would be 0x110000, one past the last code point.
TEST(RichTextString, LenientUtf8KeepsTheNextCharacter) {
  const struct {
    std::string bytes;
    std::vector<std::int32_t> runes;
  } cases[] = {
      {"a\xC3", {'a', 0xFFFD}},
      {"\xA9", {0xA9}},
      {"\xC3"
       "A",
       {0xC3, 'A'}},
      {"\xC3\xA9x", {0xE9, 'x'}},
      {"\xED\xA0\x80", {0xFFFD}},              // a surrogate
      {"\xF4\x90\x80\x80", {0xFFFD}},          // past U+10FFFF
      {"\xF0\x9F\x98\x80", {0x1F600}},
      {"\xFF", {0xFF}},
  };
  for (const auto& c : cases) {
    const RichText text = richTextFromString(c.bytes, rsBold, 3);
    EXPECT_EQ(runes(text), c.runes) << testing::PrintToString(c.bytes);
    for (const RichChar& ch : text) EXPECT_EQ(ch, (RichChar{ch.rune, rsBold, 3}));
  }
  // EF BF BC is U+FFFC, an ordinary character here: it and the line break must come back as the
  // same bytes.
  EXPECT_EQ(richTextToString(richTextFromString("x\xEF\xBF\xBC\ny", 0, 0)),
            "x\xEF\xBF\xBC\ny");
}

TEST(RichDocModel, PositionsNameTextsAndCells) {
  // Three blocks: a paragraph, a rule and a table of four columns whose last source row has only
  // three cells.
  auto doc = richDocFromMarkdown("a\n\n---\n\n| a | b | c | d |\n|---|---|---|---|\n| 1 | 2 | 3 |\n");
  ASSERT_EQ(doc->blocks.size(), 3u);
  EXPECT_TRUE(hasRichTextAt(*doc, richPos(0, 1)));
  EXPECT_FALSE(hasRichTextAt(*doc, richPos(1, 0)));
  // A rule has no text to edit, yet asking for it gives an empty text and doesn't throw.
  EXPECT_TRUE(richTextAt(*doc, richPos(1, 0)).empty());
  // The parser fills short rows; a hand-made ragged row is what the check is for.
  doc->blocks[2]->rows[1].pop_back();
  // The last two arguments are row and column. The header still has a column 3, row 1 has just
  // lost its own, and there is no row 2.
  EXPECT_TRUE(hasRichTextAt(*doc, richPos(2, 0, 0, 3)));
  EXPECT_FALSE(hasRichTextAt(*doc, richPos(2, 0, 1, 3)));
  EXPECT_FALSE(hasRichTextAt(*doc, richPos(2, 0, 2, 0)));
  EXPECT_EQ(richTextToString(richTextAt(*doc, richPos(2, 0, 1, 1))), "2");
  // The returned text is the document's own, so a push through it turns the block's "a" into "az".
  richTextAt(*doc, richPos(0, 0)).push_back(RichChar{'z', 0, 0});
  EXPECT_EQ(richTextToString(doc->blocks[0]->text), "az");
  // A block number past the end and a negative row throw even from the function that only asks. A
  // missing cell is merely false there, but throws once its text is requested.
  EXPECT_THROW(hasRichTextAt(*doc, richPos(3, 0)), IndexError);
  EXPECT_THROW(richTextAt(*doc, richPos(2, 0, 1, 3)), IndexError);
  EXPECT_THROW(hasRichTextAt(*doc, richPos(0, 0, -1, 0)), IndexError);

  // The clone must own its rows: emptying its first header cell leaves the "a" of the source block
  // alone.
  const RichBlockRef copy = cloneRichBlock(*doc->blocks[2]);
  copy->rows[0][0].clear();
  EXPECT_EQ(richTextToString(doc->blocks[2]->rows[0][0]), "a");
  // Equal records are not merged; the second gets a number of its own, so editing one link can't
  // change another.
  EXPECT_EQ(addRichLink(*doc, RichLink{"u", "", 0, ""}), 1);
  EXPECT_EQ(addRichLink(*doc, RichLink{"u", "", 0, ""}), 2);
}

TEST(MarkdownToRichText, BlocksAndTheirNesting) {
  struct Expected {
    RichBlockKind kind;
    std::int64_t quoteDepth;
    std::vector<ListLevel> path;
    std::string text;
  };
  using K = RichBlockKind;
  // The fields are kind, checked, start and continued. In the ordered cases below, start holds the
  // first item's number, 0 on an item that goes on counting, and -1 for a list beginning at 0,
  // because 0 is already taken. Continued marks a further block of an item already begun.
  const ListLevel bullet{ListKind::lkBullet, false, 0, false};
  const ListLevel bulletOn{ListKind::lkBullet, false, 0, true};
  // A source that shows nothing, even one with only a link definition, still gives one empty
  // paragraph, so there is a block to put a cursor in. Code text drops just its final line break:
  // "a" and two blank lines read as "a\n\n".
  const struct {
    std::string markdown;
    std::vector<Expected> blocks;
  } cases[] = {
      {"", {{K::rbParagraph, 0, {}, ""}}},
      {"\n\n", {{K::rbParagraph, 0, {}, ""}}},
      {"[x]: /url\n", {{K::rbParagraph, 0, {}, ""}}},
      {"# Word\n", {{K::rbHeading, 0, {}, "Word"}}},
      {"```c++\nint a;\n```\n", {{K::rbCodeBlock, 0, {}, "int a;"}}},
      {"```\na\n\n\n```\n", {{K::rbCodeBlock, 0, {}, "a\n\n"}}},
      {">\n", {{K::rbParagraph, 1, {}, ""}}},
      {"- [x] done\n", {{K::rbParagraph, 0, {{ListKind::lkTask, true, 0, false}}, "done"}}},
      {"- [ ] open\n", {{K::rbParagraph, 0, {{ListKind::lkTask, false, 0, false}}, "open"}}},
      {"3. a\n4. b\n",
       {{K::rbParagraph, 0, {{ListKind::lkOrdered, false, 3, false}}, "a"},
        {K::rbParagraph, 0, {{ListKind::lkOrdered, false, 0, false}}, "b"}}},
      {"0. a\n", {{K::rbParagraph, 0, {{ListKind::lkOrdered, false, -1, false}}, "a"}}},
      {"-\n", {{K::rbParagraph, 0, {bullet}, ""}}},
      {"- a\n\n  b\n", {{K::rbParagraph, 0, {bullet}, "a"}, {K::rbParagraph, 0, {bulletOn}, "b"}}},
      {"- - a\n  - b\n\n  c\n",
       {{K::rbParagraph, 0, {bullet, bullet}, "a"},
        {K::rbParagraph, 0, {bulletOn, bullet}, "b"},
        {K::rbParagraph, 0, {bulletOn}, "c"}}},
      {"> | a |\n> |---|\n> ---\n> # h\n",
       {{K::rbTable, 1, {}, ""}, {K::rbRule, 1, {}, ""}, {K::rbHeading, 1, {}, "h"}}},
      {"<div>\n*x*\n</div>\n", {{K::rbHtml, 0, {}, "<div>\n*x*\n</div>"}}},
  };
  for (const auto& c : cases) {
    const RichDocRef doc = richDocFromMarkdown(c.markdown);
    // Must stop this test on a mismatch, since the loop below indexes both lists by the same i.
    ASSERT_EQ(doc->blocks.size(), c.blocks.size()) << c.markdown;
    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
      const RichBlock& b = *doc->blocks[i];
      EXPECT_EQ(b.kind, c.blocks[i].kind) << c.markdown << " block " << i;
      EXPECT_EQ(b.quoteDepth, c.blocks[i].quoteDepth) << c.markdown << " block " << i;
      EXPECT_EQ(b.listPath, c.blocks[i].path) << c.markdown << " block " << i;
      EXPECT_EQ(richTextToString(b.text), c.blocks[i].text) << c.markdown << " block " << i;
    }
  }
  const RichDocRef code = richDocFromMarkdown("```c++\nint a;\n```\n");
  EXPECT_EQ(code->blocks[0]->info, "c++");
  const RichDocRef heading = richDocFromMarkdown("# Word\n");
  EXPECT_EQ(heading->blocks[0]->level, 1);
  // A heading is told by its level alone; its four characters carry no bold.
  EXPECT_EQ(styles(heading->blocks[0]->text), std::vector<RichStyle>(4, 0));
  const RichDocRef table =
      richDocFromMarkdown("| a | b |\n|:--|--:|\n| 1 | 2 |\n| 3 | 4 |\n");
  // The header counts as a row and the delimiter line doesn't: 1 + 2 = 3.
  ASSERT_EQ(table->blocks[0]->rows.size(), 3u);
  for (const RichRow& row : table->blocks[0]->rows) EXPECT_EQ(row.size(), 2u);
  EXPECT_EQ(table->blocks[0]->aligns,
            (std::vector<MdAlign>{MdAlign::alignLeft, MdAlign::alignRight}));
}

TEST(MarkdownToRichText, InlineStylesLinksAndTags) {
  // In the bare numbers 2 is italic and 3 is bold with italic. A tag with attributes, such as <b
  // x>, stays as literal text in the rsHtml style. In the mixed case </i> switches italics off for
  // " c", and they return for " d" once the emphasis closes, since the <i> was opened outside it.
  const struct {
    std::string markdown;
    std::string text;
    std::vector<RichStyle> styles;
  } cases[] = {
      {"a<b>b</b>c", "abc", {0, rsBold, 0}},
      {"a<B>b</B>c", "abc", {0, rsBold, 0}},
      {"<b x>y", "<b x>y", {rsHtml, rsHtml, rsHtml, rsHtml, rsHtml, 0}},
      {"*a<br>b*", "a\nb", {rsItalic, rsItalic, rsItalic}},
      // A closing tag inside the emphasis ends italics only there.
      {"<i>a *b</i> c* d", "a b c d", {2, 2, 2, 0, 0, 2, 2}},
      {"***a*** ~~b~~ `c`", "a b c", {3, 0, rsStrike, 0, rsCode}},
      {"**`a`**", "a", {rsBold | rsCode}},
      {"a\nb  \nc", "a b\nc", {0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const RichDocRef doc = richDocFromMarkdown(c.markdown);
    ASSERT_EQ(doc->blocks.size(), 1u) << c.markdown;
    EXPECT_EQ(richTextToString(doc->blocks[0]->text), c.text) << c.markdown;
    EXPECT_EQ(styles(doc->blocks[0]->text), c.styles) << c.markdown;
  }

  const RichDocRef link = richDocFromMarkdown("[a](/u)");
  ASSERT_EQ(link->links.size(), 1u);
  EXPECT_EQ(link->links[0], (RichLink{"/u", "", 0, ""}));
  EXPECT_EQ(link->blocks[0]->text, (RichText{{'a', 0, 1}}));

  // A picture takes up one character, whose record has kind 1; its description keeps the words and
  // loses the emphasis marks.
  const RichDocRef image = richDocFromMarkdown("![x *y*](/p.png \"t\")");
  EXPECT_EQ(image->links, (std::vector<RichLink>{{"/p.png", "t", 1, "x y"}}));
  EXPECT_EQ(image->blocks[0]->text, (RichText{{richImageRune, 0, 1}}));

  // Numbers follow the order of opening: the outer link is 1, the picture inside it 2, and the
  // last link 3 although its target equals the first. The "b" after the picture goes back to link
  // 1.
  const RichDocRef nested = richDocFromMarkdown("[a ![i](/p) b](/u) [c](/u)");
  ASSERT_EQ(nested->links.size(), 3u);
  EXPECT_EQ(nested->links[1].kind, 1);
  const RichText& text = nested->blocks[0]->text;
  EXPECT_EQ(text[0].link, 1);
  EXPECT_EQ(text[2], (RichChar{richImageRune, 0, 2}));
  EXPECT_EQ(text[4].link, 1);
  EXPECT_EQ(text.back().link, 3);
}

// A reader that recursed once per level would run out of the small stack at 25000 levels. Repeated
// bold adds nothing, so one bold character is left.
TEST(MarkdownToRichText, DeepInlineNestingNeedsNoDeepStack) {
  const std::size_t depth = 25000;
  std::string markdown;
  for (std::size_t i = 0; i < depth; ++i) markdown += "**";
  markdown += "x";
  for (std::size_t i = 0; i < depth; ++i) markdown += "**";
  RichDocRef doc;
  test::runOnSmallStack([&] { doc = richDocFromMarkdown(markdown); });
  ASSERT_EQ(doc->blocks.size(), 1u);
  EXPECT_EQ(doc->blocks[0]->text, (RichText{{'x', rsBold, 0}}));
}

TEST(OrderedListNumbers, CountFromTheStartAcrossNesting) {
  // One number per block, 0 where the innermost list level isn't a numbered one. Only the first
  // item's written number counts: "0. 1. 1." shows 0, 1, 2. A further block of an item repeats the
  // item's number.
  const struct {
    std::string markdown;
    std::vector<std::int64_t> numbers;
  } cases[] = {
      {"3. a\n4. b\n", {3, 4}},
      {"0. a\n1. b\n1. c\n", {0, 1, 2}},
      {"2. a\n\npara\n\n7. b\n8. c\n", {2, 0, 7, 8}},
      // A numbered step with a call-out keeps counting after it.
      {"1. Do this\n   > **Tip:** carefully\n2. Then this\n", {1, 1, 2}},
      {"1. a\n   > 1. x\n   > 2. y\n2. b\n", {1, 1, 2, 2}},
      // A new list after a quoted one starts afresh.
      {"> 1. a\n> 2. b\n\n- c\n1. d\n", {1, 2, 0, 1}},
      {"1. a\n   - b\n   - c\n2. d\n", {1, 0, 0, 2}},
      {"1. a\n\n   more\n2. b\n", {1, 1, 2}},
      // An item after a task item of the same list restarts at 1.
      {"1. [ ] a\n2. b\n3. c\n", {0, 1, 2}},
  };
  for (const auto& c : cases) {
    const RichDocRef doc = richDocFromMarkdown(c.markdown);
    EXPECT_EQ(orderedListNumbers(doc->blocks), c.numbers) << c.markdown;
  }
}

}  // namespace
}  // namespace torlen
