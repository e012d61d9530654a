// Oracle: libcmark-gfm. Its ATX headings judge the heading lines, and its HTML blocks the box
// markers; the remaining cases are tables of chapters and what the passes make of them.

#include <cmark-gfm.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.h"
#include "help/book/book_steps.h"

namespace torlen {
namespace {

using Ids = std::vector<std::string>;

// One line handed to extractHeadingIds by itself: whether it counts as a heading, the text it
// should come back as, and the ids taken from it. Where heading is false the ids are not compared,
// because no id list may exist then.
struct HeadingCase {
  std::string line;
  bool heading;
  std::string rewritten;
  Ids ids;
};

TEST(HeadingPass, LinesAndAttributeBlocks) {
  // A trailing attribute block is cut off only when it yields an id: "{#a .b #c}" goes and gives a
  // and c, while "{.x}", "{}" and an unclosed "{#a" stay in the text. Three leading spaces still
  // make a heading, four do not.
  const std::vector<HeadingCase> cases = {
      {"## Speed {#prefs-speed #speed}", true, "## Speed", {"prefs-speed", "speed"}},
      {"## Speed {.x}", true, "## Speed {.x}", {}},
      {"## Speed {#a .b #c}", true, "## Speed", {"a", "c"}},
      {"## Speed {#a}   ", true, "## Speed", {"a"}},
      {"## Speed {}", true, "## Speed {}", {}},
      {"## Speed {#a", true, "## Speed {#a", {}},
      {"## Speed #a}", true, "## Speed #a}", {}},
      {"## Speed { # }", true, "## Speed { # }", {}},
      {"   # Three spaces {#t}", true, "   # Three spaces", {"t"}},
      {"    # Four spaces {#t}", false, "    # Four spaces {#t}", {}},
      {"####### Seven", false, "####### Seven", {}},
      {"#Tag", false, "#Tag", {}},
      {"###", true, "###", {}},
      {"#\tTab {#t}", true, "#\tTab", {"t"}},
  };
  for (const HeadingCase& c : cases) {
    SCOPED_TRACE(c.line);
    const HeadingIds got = extractHeadingIds(c.line);
    EXPECT_EQ(got.text, c.rewritten);
    // A heading without ids still adds an empty list, so the lists stay in step with the headings.
    // The assertion also guards idLists[0] below.
    ASSERT_EQ(got.idLists.size(), c.heading ? 1u : 0u);
    if (c.heading) {
      EXPECT_EQ(got.idLists[0], c.ids);
    }
  }
}

TEST(HeadingPass, FencesPassThroughAndLineEndsBecomeLineFeeds) {
  const HeadingIds got = extractHeadingIds(
      "# One {#one}\r\n```\r\n# comment {#no}\r~~~ info\n## Two {#two}\n## Three\n");
  // Both "\r\n" and a lone "\r" come back as "\n". The "~~~ info" line ends the fence that "```"
  // opened, so "## Two" is read as a heading again, while "# comment {#no}" inside the fence keeps
  // its block.
  EXPECT_EQ(got.text, "# One\n```\n# comment {#no}\n~~~ info\n## Two\n## Three\n");
  EXPECT_EQ(got.idLists, (std::vector<Ids>{{"one"}, {"two"}, {}}));
  EXPECT_TRUE(isFenceLine("  ```cpp  "));
  EXPECT_FALSE(isFenceLine("``"));
}

// Parses the line as a whole document and looks at its first block, which is null for a blank
// line. The type is read before cmark_node_free, which frees the child together with the document.
bool cmarkHeading(const std::string& line) {
  cmark_node* doc = cmark_parse_document(line.data(), line.size(), CMARK_OPT_DEFAULT);
  cmark_node* first = cmark_node_first_child(doc);
  const bool heading = first && cmark_node_get_type(first) == CMARK_NODE_HEADING;
  cmark_node_free(doc);
  return heading;
}

TEST(HeadingPass, HeadingLinesAgreeWithCmarkAtxHeadings) {
  const std::vector<std::string> leads = {"", " ", "  ", "   ", "    ", "     ", "\t", " \t"};
  const std::vector<std::string> tails = {
      "", " Pass depth", "\tDepth", "Tag", " {#id}", " A {#a .b}", "#", "  ", " # closing #"};
  for (const std::string& lead : leads)
    for (int run = 1; run <= 8; ++run)
      for (const std::string& tail : tails) {
        const std::string line = lead + std::string(run, '#') + tail;
        // Leads that start with a tab, or with a space and a tab, are not compared. The other six
        // leads with eight runs and nine tails give 432 lines.
        if (line.starts_with('\t') || line.find(" \t") == 0) continue;
        SCOPED_TRACE(line);
        EXPECT_EQ(isHeadingLine(line), cmarkHeading(line));
      }
}

struct BoxCase {
  std::string name;
  std::string markdown;
  std::vector<std::string> blocks;
  std::vector<RichBox> boxes;
};

// Turns the boxes into one string that EXPECT_EQ can compare and print: {2, 3, "Try", 11} reads
// "2..3 'Try' 11; ".
std::string describe(const std::vector<RichBox>& boxes) {
  std::string out;
  for (const RichBox& b : boxes)
    out += std::to_string(b.first) + ".." + std::to_string(b.last) + " '" + b.title + "' " +
           std::to_string(b.colour) + "; ";
  return out;
}

TEST(BoxPass, BoxesAndTheirBlocks) {
  // A box's first and last are inclusive block indexes: the inner box of "nested" holds P2 alone,
  // so it is 1..1. An empty box and a stray closer leave nothing, and an unclosed box runs to the
  // last block.
  const std::vector<BoxCase> cases = {
      {"nested",
       ":::a\n\nP1\n\n:::b\n\nP2\n\n:::\n\nP3\n\n:::\n",
       {"P1", "P2", "P3"},
       {{0, 2, "", 1}, {1, 1, "", 1}}},
      {"kinds and titles",
       ":::danger\nD\n:::\n:::Note Mind the edge\nN\n:::\n::: WARNING  Hot  \nW\n:::\n",
       {"D", "N", "W"},
       {{0, 0, "", 11}, {1, 1, "Mind the edge", 1}, {2, 2, "Hot", 11}}},
      {"empty box, stray closer, unclosed box",
       "A\n:::tip\n:::\n:::\nB\n:::experimental Try\nC\n\nD\n",
       {"A", "B", "C", "D"},
       {{2, 3, "Try", 11}}},
      {"hand-written and too short",
       "<!--torlen-box info Hand made-->\n\nX\n\n<!--torlen-box-end-->\n\n<!--torlen-box "
       "-->\n\nY\n",
       {"X", "Y"},
       {{0, 0, "Hand made", 1}, {1, 1, "", 1}}},
      {"other HTML stays", "<!-- note -->\n\nZ\n", {"<!-- note -->", "Z"}, {}},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    const HelpBoxes got = convertHelpBoxes(c.markdown);
    std::vector<std::string> blocks;
    for (const RichBlockRef& block : got.doc->blocks)
      blocks.emplace_back(trimUnicodeSpace(richPlainText(block->text)));
    EXPECT_EQ(blocks, c.blocks);
    EXPECT_EQ(describe(got.boxes), describe(c.boxes));
  }
}

TEST(BoxPass, MarkerInsideAFenceShowsInTheCode) {
  // The ":::" line is turned into its marker before the Markdown is parsed, so within a fence the
  // marker ends up as code text and makes no box.
  const HelpBoxes got = convertHelpBoxes("```\n:::\n```\n");
  EXPECT_TRUE(got.boxes.empty());
  ASSERT_FALSE(got.doc->blocks.empty());
  EXPECT_EQ(got.doc->blocks[0]->kind, RichBlockKind::rbCodeBlock);
  EXPECT_NE(richPlainText(got.doc->blocks[0]->text).find("torlen-box-end"), std::string::npos);
}

// Each marker's three lines make an HTML block of its own, wherever the ":::" line stood.
TEST(BoxPass, MarkersAreCmarkHtmlBlocks) {
  const std::vector<std::string> chapters = {
      "Para\n:::warning Mind the clamps\nInside\n:::\nAfter\n",
      "- item\n:::tip\n- next\n:::\n",
      "> quote\n:::\ntext\n",
      "# Head\n:::note  Title with *stars*\n| a | b |\n|---|---|\n| 1 | 2 |\n:::\n",
  };
  for (const std::string& chapter : chapters) {
    SCOPED_TRACE(chapter);
    const std::string marked = markHelpBoxes(chapter);
    int markers = 0;
    for (std::string_view line : splitHelpLines(chapter))
      if (trimUnicodeSpace(line).starts_with(":::")) ++markers;
    cmark_node* doc = cmark_parse_document(marked.data(), marked.size(), CMARK_OPT_DEFAULT);
    int htmlMarkers = 0;
    // Walks the top-level blocks only: a marker swallowed by the paragraph, list or quote before
    // it would not be found, and the counts would differ.
    for (cmark_node* n = cmark_node_first_child(doc); n; n = cmark_node_next(n))
      if (cmark_node_get_type(n) == CMARK_NODE_HTML_BLOCK &&
          std::string(cmark_node_get_literal(n)).starts_with("<!--torlen-box"))
        ++htmlMarkers;
    cmark_node_free(doc);
    EXPECT_EQ(htmlMarkers, markers);
  }
}

TEST(LinkRule, TargetsInsideTheManualBecomeHelpReferences) {
  // A single leading "./" is dropped, so "././x.png" keeps one. Fragments and targets with a
  // scheme come back unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"images/tabs.svg", "help:images/tabs.svg"},
      {"./images/tabs.svg", "help:images/tabs.svg"},
      {"././x.png", "help:./x.png"},
      {"#pass-depth", "#pass-depth"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"https://example.com/a", "https://example.com/a"},
      {"help:images/a.png", "help:images/a.png"},
  };
  for (const auto& [target, want] : cases) EXPECT_EQ(helpLinkTarget(target), want) << target;
}

}  // namespace
}  // namespace torlen
