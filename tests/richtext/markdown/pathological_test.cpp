/*
 * Parses large inputs made by repeating short pieces, and checks that the result is still a
 * well-formed tree of bounded size. checkInvariants walks a tree from its root with its own stack,
 * reports broken links and misplaced kinds, and returns the totals on which the tests set bounds.
 * The families run one after another on a thread with a small stack, so recursion as deep as the
 * tree would overflow there. No time limit is asserted: a slow parse shows just as a long run.
 */
#include <gtest/gtest.h>

#include "richtext/markdown/markdown_steps.h"
#include "richtext/markdown/md_test_support.h"

namespace torlen {
namespace {

using K = MdNodeKind;

bool isBlockContainer(K k) {
  return k == K::mdDocument || k == K::mdBlockQuote || k == K::mdListItem;
}
bool takesInlines(K k) {
  return k == K::mdParagraph || k == K::mdHeading || k == K::mdTableCell || k == K::mdEmphasis ||
         k == K::mdStrong || k == K::mdStrikethrough || k == K::mdLink || k == K::mdImage;
}
bool isLeaf(K k) {
  return k == K::mdThematicBreak || k == K::mdCodeBlock || k == K::mdHtmlBlock || k == K::mdText ||
         k == K::mdSoftBreak || k == K::mdHardBreak || k == K::mdCodeSpan || k == K::mdHtmlInline;
}

// Totals of one walk: depth counts the edges below the document, which stands at 0, and urlBytes
// sums URLs and titles over the nodes.
struct TreeFacts {
  std::size_t nodes = 0;
  std::size_t urlBytes = 0;
  std::size_t depth = 0;
};

// Every invariant of a finished tree; walks without recursion, as the trees here are deep.
TreeFacts checkInvariants(const MdNode& root) {
  TreeFacts facts;
  EXPECT_EQ(root.kind, K::mdDocument);
  EXPECT_EQ(root.parent, nullptr);
  std::vector<std::pair<const MdNode*, std::size_t>> stack{{&root, 0}};
  int reported = 0;
  // Prints at most five faults per tree, as one broken link in a huge tree can set off thousands.
  auto fail = [&](const MdNode& n, const char* what) {
    if (++reported <= 5) ADD_FAILURE() << what << " at a node of kind " << static_cast<int>(n.kind);
  };
  while (!stack.empty()) {
    // The reference is to the node, not to the stack entry, so it stays valid after pop_back.
    const MdNode& n = *stack.back().first;
    const std::size_t depth = stack.back().second;
    stack.pop_back();
    ++facts.nodes;
    facts.depth = std::max(facts.depth, depth);
    facts.urlBytes += n.url.size() + n.title.size();
    if (n.open) fail(n, "open node");
    if (!n.content.empty()) fail(n, "content left");
    if (isLeaf(n.kind) && n.firstChild) fail(n, "leaf with children");
    if (n.kind == K::mdTable) {
      for (const MdNode* row = n.firstChild.get(); row; row = row->next.get()) {
        std::size_t cells = 0;
        for (const MdNode* c = row->firstChild.get(); c; c = c->next.get()) {
          if (c->kind != K::mdTableCell) fail(*c, "row holds a non-cell");
          ++cells;
        }
        if (row->kind != K::mdTableRow) fail(*row, "table holds a non-row");
        // Rows of any written width must have been padded or cut to the column count that the
        // delimiter row set.
        if (cells != n.alignments.size()) fail(*row, "row width differs from the table");
      }
    }
    const MdNode* prev = nullptr;
    for (const MdNode* c = n.firstChild.get(); c; c = c->next.get()) {
      if (c->parent != &n) fail(*c, "wrong parent");
      if (c->prev != prev) fail(*c, "wrong previous sibling");
      if (c->kind == K::mdDocument) fail(*c, "second document");
      if (n.kind == K::mdList) {
        if (c->kind != K::mdListItem) fail(*c, "list holds a non-item");
        if (c->ordered != n.ordered || c->delimiter != n.delimiter ||
            c->bulletChar != n.bulletChar) {
          fail(*c, "item differs from its list");
        }
      }
      if (c->kind == K::mdListItem && n.kind != K::mdList) fail(*c, "item outside a list");
      // Relies on the enum's order: block kinds that may stand in a container lie between
      // mdBlockQuote and mdTable, so a new one has to be added inside that range.
      if (isBlockContainer(n.kind) && !(c->kind >= K::mdBlockQuote && c->kind <= K::mdTable)) {
        fail(*c, "container holds a non-block");
      }
      if (takesInlines(n.kind) && !isMdInlineKind(c->kind)) fail(*c, "inline parent holds a block");
      prev = c;
      stack.emplace_back(c, depth + 1);
    }
    if (n.lastChild != prev) fail(n, "wrong last child");
  }
  return facts;
}

// Stops at the first whole piece that reaches the size, so "a_ " for 50,000 bytes gives 16,667
// copies, or 50,001 bytes. The piece must not be empty, or the loop would not end.
std::string repeat(std::string_view piece, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + piece.size());
  while (out.size() < bytes) out += piece;
  return out;
}

TEST(MdPathological, FamiliesParseToSoundTrees) {
  constexpr std::size_t kSize = 50000;
  std::string backticks;
  // Runs of 1, 2, 3 and more backticks, each length used once, so no run finds a closer of its own
  // length. The size is reached after 315 runs.
  for (int i = 1; backticks.size() < kSize; ++i) backticks += std::string(i, '`') + "a";
  // 5,000 columns, then 25,000 lines of one cell each: filling every row would take about 125
  // million cells.
  std::string wideTable = repeat("|a", 10000) + "|\n" + repeat("|-", 10000) + "|\n";
  wideTable += repeat("x\n", kSize);
  const std::pair<const char*, std::string> families[] = {
      {"nested strong", repeat("*a **a ", kSize / 2) + "b" + repeat(" a** a*", kSize / 2)},
      {"closers without openers", repeat("a_ ", kSize)},
      {"openers without closers", repeat("_a ", kSize)},
      {"multiple of 3", "a**b" + repeat("c* ", kSize)},
      {"multiple of 3 openers", repeat("*a** ", kSize)},
      {"link openers and emphasis closers", repeat("[ a_", kSize)},
      {"bracket parentheses", repeat("[ (](", kSize)},
      {"nested brackets", repeat("[", kSize / 2) + "a" + repeat("]", kSize / 2)},
      {"unclosed angle destinations", repeat("[a](<b", kSize)},
      {"unclosed titles", repeat("[a](b \"", kSize)},
      {"unclosed parenthesised titles", repeat("[a](b (", kSize)},
      {"backtick runs", backticks},
      {"unclosed comments", repeat("a <!--", kSize)},
      {"unclosed processing", repeat("a <?", kSize)},
      {"unclosed declarations", repeat("a <!X", kSize)},
      {"unclosed cdata", repeat("a <![CDATA[", kSize)},
      {"unclosed attributes", repeat("a <x y='", kSize)},
      {"nul bytes", repeat(std::string_view("a\0*", 3), kSize)},
      {"deep quotes", repeat(">", kSize) + repeat("\n", kSize / 10)},
      {"deep lists", repeat("- ", kSize) + "a" + repeat("\n", kSize / 10)},
      {"deep emphasis", repeat("*", kSize) + "a" + repeat("*", kSize)},
      {"image chain", repeat("![", kSize / 2) + "a" + repeat("](b)", kSize / 2)},
      {"wide table", wideTable},
      {"autolink runs", repeat("(www.x_y", kSize)},
      {"label folding", repeat("[", kSize) + repeat("]", kSize)},
  };
  // On a worker's small stack: the deep families make inline chains thousands of nodes deep,
  // which the parse, the check and the release must walk without recursion.
  test::runOnSmallStack([&] {
    for (const auto& [name, text] : families) {
      SCOPED_TRACE(name);
      // The tree is a temporary that lives to the end of this statement, so its release also runs
      // on the small stack; facts keeps just numbers.
      const TreeFacts facts = checkInvariants(*parseMarkdown(text, true));
      if (std::string_view(name).rfind("deep", 0) == 0 || std::string_view(name) == "image chain") {
        // Guards against a parser that passes by flattening its input. The 50,000 asterisks on
        // each side pair off two at a time into 25,000 nested strong nodes, and half of that is
        // demanded; the other families need 32 levels.
        EXPECT_GE(facts.depth, std::string_view(name) == "deep emphasis" ? kSize / 4 : 32u);
      }
    }
  });
}

// One definition with a 50,001-byte destination is used 12,500 times; copying it for each use
// would take over 600 million bytes from an input of 100,008.
TEST(MdPathological, ReferenceExpansionIsBounded) {
  const std::string url(50000, 'u');
  std::string text = "[a]: /" + url + "\n\n" + repeat("[a] ", 50000);
  const MdNodeRef root = parseMarkdown(text, true);
  const TreeFacts facts = checkInvariants(*root);
  // Resolution stops once the copied bytes pass the input's length.
  EXPECT_LE(facts.urlBytes, text.size() + url.size() + 1);
  // The lower bound is 50,008 bytes, just above one copy, so at least two references must have
  // resolved.
  EXPECT_GE(facts.urlBytes, text.size() - url.size());
}

}  // namespace
}  // namespace torlen
