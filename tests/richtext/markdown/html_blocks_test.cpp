/*
 * Table-driven checks of how raw HTML blocks are recognised, closed and collected. A line is first
 * classified into a start type from 1 to 7, or 0 when it opens no block; that type then selects
 * the condition that closes the block. The tag scanners are tested directly as well, returning the
 * offset after the tag or 0 on failure. The last test runs whole documents through parseMdBlocks,
 * so the start and end rules are seen working together with blank lines and containers.
 */
#include <gtest/gtest.h>

#include "richtext/markdown/markdown_steps.h"

namespace torlen {
namespace {

TEST(MdHtmlBlocks, StartConditions) {
  struct Case {
    std::string line;
    bool inParagraph;
    int type;
  };
  // Type 7 may not interrupt a paragraph, so "<prefix>" gives 7 outside one and 0 inside, while
  // the type 6 "<DIV CLASS" line gives 6 even inside. Tag names match in any case, but "<![cdata["
  // must be upper case.
  const Case cases[] = {
      {"<script>", false, 1},
      {"<pre x>", false, 1},
      {"<PRE", false, 1},
      {"<textarea>", false, 1},
      {"<style\t", false, 1},
      {"<prefix>", false, 7},
      {"<prefix>", true, 0},
      {"<!-- c -->", false, 2},
      {"<?php", false, 3},
      {"<!DOCTYPE html>", false, 4},
      {"<!x", false, 4},
      {"<![CDATA[", false, 5},
      {"<![cdata[", false, 0},
      {"<div>", false, 6},
      {"<DIV CLASS=\"a\">", true, 6},
      {"</div>", false, 6},
      {"<search>", false, 6},
      {"<hr/>", false, 6},
      {"<divx>", false, 7},
      {"<divx>", true, 0},
      {"<source>", false, 7},
      {"<a href=\"x>", false, 0},
      {"</a> text", false, 0},
      {"</a>", false, 7},
      {"<a b='c' d=e f>  ", false, 7},
      {"<a =x>", false, 0},
      {"<", false, 0},
      {"x<div>", false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(htmlBlockStartType(c.line, c.inParagraph), c.type) << c.line;
  }
}

TEST(MdHtmlBlocks, EndConditions) {
  struct Case {
    int type;
    std::string line;
    bool ends;
  };
  // The check sees just the type and the line, so for type 1 a closing tag need not match the one
  // that opened the block. Types 6 and 7 do not end on a line's content.
  const Case cases[] = {
      {1, "x </SCRIPT> y", true},
      {1, "</pre", false},
      {1, "</textarea>", true},
      {1, "</style>", true},
      {2, "a --> b", true},
      {2, "- ->", false},
      {3, "?>", true},
      {4, ">", true},
      {4, "x", false},
      {5, "]]>", true},
      {5, "]]", false},
      {6, "</div>", false},
      {7, ">", false},
  };
  for (const Case& c : cases) EXPECT_EQ(htmlBlockEnds(c.type, c.line), c.ends) << c.line;
}

TEST(MdHtmlBlocks, TagScanners) {
  EXPECT_EQ(scanOpenTag("<a>", 0), 3);
  EXPECT_EQ(scanOpenTag("<a/>", 0), 4);
  EXPECT_EQ(scanOpenTag("<a b = 'x\ny' >", 0), 14);
  EXPECT_EQ(scanOpenTag("<a b=>", 0), 0);
  EXPECT_EQ(scanOpenTag("<a b=\"x", 0), 0);
  EXPECT_EQ(scanOpenTag("<1a>", 0), 0);
  EXPECT_EQ(scanOpenTag("<a b c>", 0), 7);
  EXPECT_EQ(scanClosingTag("</a >", 0), 5);
  EXPECT_EQ(scanClosingTag("</a", 0), 0);
  EXPECT_EQ(scanClosingTag("</a b>", 0), 0);
  EXPECT_EQ(scanTagName("h1-x!", 0), std::optional<std::size_t>(4));
  EXPECT_EQ(scanTagName("-x", 0), std::nullopt);
}

TEST(MdHtmlBlocks, BlocksEndAsTheirTypeSays) {
  struct Case {
    std::string markdown;
    std::vector<std::string> literals;
  };
  // A div stops at a blank line, an unclosed comment runs across blank lines to the end of input,
  // and a block in a quote ends when the next line lacks the '>'.
  const Case cases[] = {
      {"<div>\n*a*\n\nb\n", {"<div>\n*a*"}}, {"<!-- a -->\nb\n", {"<!-- a -->"}},
      {"<!-- a\n\nb\n", {"<!-- a\n\nb"}},    {"> <!-- a\nb\n", {"<!-- a"}},
      {"  <div>\n  \n", {"  <div>"}},
  };
  for (const Case& c : cases) {
    const MdBlocks blocks = parseMdBlocks(c.markdown);
    std::vector<std::string> literals;
    std::vector<const MdNode*> stack{blocks.root.get()};
    while (!stack.empty()) {
      const MdNode* n = stack.back();
      stack.pop_back();
      if (n->kind == MdNodeKind::mdHtmlBlock) literals.push_back(n->literal);
      // Children go on the stack last to first, so they are popped in document order and the
      // literals line up with the expected list.
      for (const MdNode* ch = n->lastChild; ch; ch = ch->prev) stack.push_back(ch);
    }
    EXPECT_EQ(literals, c.literals) << c.markdown;
  }
}

}  // namespace
}  // namespace torlen
