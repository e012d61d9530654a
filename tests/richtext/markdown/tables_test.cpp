/*
 * Checks table parsing from the line scanners up to whole blocks. scanDelimiterRow and
 * splitTableCells are tested on single lines, then parseMdBlocks on documents, where the tests
 * look at the raw content that blocks hold before any inline parsing. The last test checks the
 * limit on cells added to fill short rows.
 */
#include <gtest/gtest.h>

#include "richtext/markdown/markdown_steps.h"

namespace torlen {
namespace {

using A = MdAlign;
using K = MdNodeKind;

TEST(MdTables, DelimiterRows) {
  struct Case {
    std::string row;
    std::vector<A> aligns;
  };
  // An empty result means that the line is no delimiter row. One column needs a pipe, so ":--" is
  // refused, and each cell needs a hyphen.
  const Case cases[] = {
      {"|---|:-:|", {A::alignNone, A::alignCenter}},
      {":--|--:", {A::alignLeft, A::alignRight}},
      {" | - | ", {A::alignNone}},
      {":--", {}},
      {"|:|", {}},
      {"|- -|", {}},
      {"|--x|", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(scanDelimiterRow(c.row), c.aligns) << c.row;
}

TEST(MdTables, SplitCells) {
  struct Case {
    std::string row;
    std::vector<std::string> cells;
  };
  // A backslash is dropped just before a pipe, and an escaped pipe at the end is text, not the
  // closing one. Code spans do not protect a pipe, and an empty line still gives one empty cell.
  const Case cases[] = {
      {"| a | b |", {"a", "b"}},
      {"a|b", {"a", "b"}},
      {"| a \\| b |", {"a | b"}},
      {"| `a|b` |", {"`a", "b`"}},
      {"|a\\|", {"a|"}},
      {"", {""}},
      {"x", {"x"}},
      {"| \\a |", {"\\a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitTableCells(c.row), c.cells) << c.row;
}

// Kinds of the root's children, with a table's column count.
std::string topKinds(const std::string& markdown) {
  const MdBlocks blocks = parseMdBlocks(markdown);
  std::string out;
  for (const MdNode* c = blocks.root->firstChild.get(); c; c = c->next.get()) {
    switch (c->kind) {
      case K::mdParagraph:
        out += "p(" + c->content + ")";
        break;
      case K::mdTable:
        out += "t" + std::to_string(c->alignments.size()) + "(" + c->content + ")";
        break;
      case K::mdHeading:
        out += "h";
        break;
      case K::mdBlockQuote:
        out += "q";
        break;
      case K::mdCodeBlock:
        out += "c";
        break;
      default:
        out += "?";
        break;
    }
  }
  return out;
}

TEST(MdTables, TableRowsAtBlockLevel) {
  // The delimiter row is left out of a table's content. Only the last paragraph line becomes the
  // header, so "x" above it stays a paragraph, while a link definition above it leaves no block.
  const std::pair<std::string, std::string> cases[] = {
      {"| a | b |\n|---|:-:|\n| 1 | 2 |\n", "t2(| a | b |\n| 1 | 2 |\n)"},
      {"| a | b |\n|---|---|---|\n", "p(| a | b |\n|---|---|---|\n)"},
      {"a\n---\n", "h"},
      {"a\n:--\n", "p(a\n:--\n)"},
      {"x\na|b\n-|-\n", "p(x\n)t2(a|b\n)"},
      {"a|b\n-|-\nno pipe\n", "t2(a|b\nno pipe\n)"},
      {"a|b\n-|-\n\nafter\n", "t2(a|b\n)p(after\n)"},
      {"a|b\n-|-\n> q\n", "t2(a|b\n)q"},
      {"a|b\n-|-\n    code\n", "t2(a|b\n)c"},
      {"[r]: /u\na|b\n-|-\n", "t2(a|b\n)"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(topKinds(in), out) << in;
}

TEST(MdTables, MadeUpCellsEndTheTableAtTheBound) {
  // 10,000 columns and one-character rows: each row lacks 9,999 cells.
  std::string header, delimiter;
  for (int i = 0; i < 10000; ++i) {
    header += "|a";
    delimiter += "|-";
  }
  std::string text = header + "|\n" + delimiter + "|\n";
  for (int i = 0; i < 10000; ++i) text += "x\n";
  const MdBlocks blocks = parseMdBlocks(text);
  const MdNode* table = blocks.root->firstChild.get();
  ASSERT_EQ(table->kind, K::mdTable);
  EXPECT_LE(blocks.madeUpCells, kMdMaxMadeUpCells);
  // Ten rows make up 99,990 cells; an eleventh would bring the total to 109,989.
  EXPECT_EQ(blocks.madeUpCells, 10 * 9999);
  // Ten rows fit; the eleventh line starts the paragraph after the table.
  EXPECT_EQ(std::count(table->content.begin(), table->content.end(), '\n'), 11);
  ASSERT_NE(table->next, nullptr);
  EXPECT_EQ(table->next->kind, K::mdParagraph);
}

}  // namespace
}  // namespace torlen
