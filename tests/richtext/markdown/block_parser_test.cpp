// Oracle: libcmark-gfm 0.29 (table extension) block trees of the CommonMark 0.31.2 examples.
#include <gtest/gtest.h>

#include "richtext/markdown/markdown_steps.h"
#include "richtext/markdown/md_test_support.h"

namespace torlen {
namespace {

using K = MdNodeKind;

// Follows the sibling chain from firstChild through next. The pointers are borrowed from the tree,
// so they are valid only while the MdBlocks that owns it is alive.
std::vector<const MdNode*> childrenOf(const MdNode& node) {
  std::vector<const MdNode*> out;
  for (const MdNode* c = node.firstChild.get(); c; c = c->next.get()) out.push_back(c);
  return out;
}

// Each example is parsed by both parsers, and their trees are compared as skeleton strings. The
// expected count of 652 comes first, so a spec file that loads short or empty stops the test
// instead of passing with little or nothing compared.
TEST(MdBlockParser, SkeletonMatchesCmarkOnEveryExample) {
  const auto examples = test::loadSpecExamples();
  ASSERT_EQ(examples.size(), 652u);
  int failures = 0;
  for (const auto& e : examples) {
    const MdBlocks blocks = parseMdBlocks(e.markdown);
    const std::string ours = test::mdBlockSkeleton(*blocks.root);
    if (e.number == 171) {
      // <textarea> opens a raw HTML block since CommonMark 0.30; cmark-gfm 0.29 predates it.
      const auto top = childrenOf(*blocks.root);
      ASSERT_EQ(top.size(), 1u);
      EXPECT_EQ(top[0]->kind, K::mdHtmlBlock);
      // The HTML block's literal is kept without its last newline, which the expected HTML has, so
      // it is added back here.
      EXPECT_EQ(top[0]->literal + "\n", e.html);
      continue;
    }
    const std::string theirs = test::cmarkBlockSkeleton(e.markdown);
    // Every mismatch is counted, but only the first 20 are printed. The increment must stay behind
    // the comparison, or matching examples would count as failures too.
    if (ours != theirs && ++failures <= 20) {
      ADD_FAILURE() << "example " << e.number << " (" << e.section << ")\n"
                    << e.markdown << "--- ours\n"
                    << ours << "--- cmark-gfm\n"
                    << theirs;
    }
  }
  EXPECT_EQ(failures, 0);
}

// A compact outline of the block tree: kinds with their text, children in brackets.
std::string outline(const MdNode& node) {
  std::string out;
  switch (node.kind) {
    case K::mdDocument:
      out = "doc";
      break;
    case K::mdBlockQuote:
      out = "quote";
      break;
    case K::mdList:
      // The number after "ol" is the list's start, so "2) b" gives "tightol2". Bullet lists show
      // no number.
      out = std::string(node.tight ? "tight" : "loose") + (node.ordered ? "ol" : "ul");
      if (node.ordered) out += std::to_string(node.start);
      break;
    case K::mdListItem:
      out = "li";
      break;
    case K::mdParagraph:
      out = "p:" + node.content;
      break;
    case K::mdHeading:
      out = "h" + std::to_string(node.level) + ":" + node.content;
      break;
    case K::mdThematicBreak:
      out = "hr";
      break;
    case K::mdCodeBlock:
      out = (node.fenced ? "fence:" : "code:") + node.literal;
      break;
    case K::mdHtmlBlock:
      out = "html:" + node.literal;
      break;
    case K::mdTable:
      out = "table";
      break;
    // Kinds without a case of their own show as "?", but their children are still written out
    // below.
    default:
      out = "?";
      break;
  }
  // One call per level of nesting, so this suits the shallow trees of the cases below. Commas go
  // between siblings only, and a node without children gets no brackets.
  if (node.firstChild) {
    out += "[";
    for (const MdNode* c = node.firstChild.get(); c; c = c->next.get()) {
      out += outline(*c);
      if (c->next) out += ",";
    }
    out += "]";
  }
  return out;
}

std::string outlineOf(const std::string& markdown) {
  // The temporary MdBlocks lives until the whole expression is done, so the tree is still there
  // while outline() copies its text into the result.
  return outline(*parseMdBlocks(markdown).root);
}

TEST(MdBlockParser, EdgeCases) {
  // Each pair is an input and its outline. In "- foo\n\n\t\tbar\n" the two tabs reach column 8;
  // the item's content takes 2 columns and the code indent 4, which leaves the 2 spaces before
  // "bar". Inputs with a NUL give their length, since the literal would otherwise end at the first
  // NUL. The split literals keep the next letter from being read as part of the hex escape.
  const std::pair<std::string, std::string> cases[] = {
      // Tabs
      {"\tfoo\n", "doc[code:foo\n]"},
      {"- foo\n\n\t\tbar\n", "doc[looseul[li[p:foo\n,code:  bar\n]]]"},
      // ATX headings
      {"# foo #\n", "doc[h1:foo]"},
      {"# foo#\n", "doc[h1:foo#]"},
      {"#5 bolt\n", "doc[p:#5 bolt\n]"},
      {"####### x\n", "doc[p:####### x\n]"},
      {"#\n", "doc[h1:]"},
      // Setext headings
      {"foo\n===\n", "doc[h1:foo]"},
      {"[a]: /u\n===\n", "doc[p:===\n]"},
      // List interrupts and splits
      {"foo\n2. bar\n", "doc[p:foo\n2. bar\n]"},
      {"foo\n1. bar\n", "doc[p:foo\n,tightol1[li[p:bar\n]]]"},
      {"foo\n01. bar\n", "doc[p:foo\n01. bar\n]"},
      {"foo\n*\n", "doc[p:foo\n*\n]"},
      {"foo\n-\n", "doc[h2:foo]"},
      {"- a\n+ b\n", "doc[tightul[li[p:a\n]],tightul[li[p:b\n]]]"},
      {"1. a\n2) b\n", "doc[tightol1[li[p:a\n]],tightol2[li[p:b\n]]]"},
      {"- a\n\n- b\n", "doc[looseul[li[p:a\n],li[p:b\n]]]"},
      {"- a\n- b\n\n", "doc[tightul[li[p:a\n],li[p:b\n]]]"},
      // Lazy continuation
      {"> a\nb\n", "doc[quote[p:a\nb\n]]"},
      {"> a\n---\n", "doc[quote[p:a\n],hr]"},
      {"- a\nb\n", "doc[tightul[li[p:a\nb\n]]]"},
      {"> - a\nb\n", "doc[quote[tightul[li[p:a\nb\n]]]]"},
      {">     code\nb\n", "doc[quote[code:code\n],p:b\n]"},
      // Fences
      {"```\na\n``\n", "doc[fence:a\n``\n]"},
      {"```\na\n````\nb\n", "doc[fence:a\n,p:b\n]"},
      {"```\na\n``` x\n", "doc[fence:a\n``` x\n]"},
      {"```\na\n\nb", "doc[fence:a\n\nb\n]"},
      {"  ```\n  a\n   b\n c\n```\n", "doc[fence:a\n b\nc\n]"},
      // NUL
      {std::string("a\0b\n", 4),
       "doc[p:a\xEF\xBF\xBD"
       "b\n]"},
      {std::string("\0\0a\0", 4),
       "doc[p:\xEF\xBF\xBD\xEF\xBF\xBD"
       "a\xEF\xBF\xBD\n]"},
      // Line endings
      {"a\r\nb\rc\n", "doc[p:a\nb\nc\n]"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(outlineOf(in), out) << in;
  const MdBlocks fence = parseMdBlocks("``` rust &amp; \\*x\nfn\n```\n");
  // The info string is trimmed and has its character references and backslash escapes resolved,
  // unlike the body of the fence. Lines count from 1.
  EXPECT_EQ(fence.root->firstChild->info, "rust & *x");
  EXPECT_EQ(fence.root->firstChild->startLine, 1);
}

// Goes down through the last children for as long as they are open. Only quotes and list items
// count, not the list nodes between them, so "- - a" has depth 2 although four container nodes are
// open.
int openDepth(const MdBlockParser& parser) {
  int depth = 0;
  for (const MdNode* n = parser.root.get(); n->lastChild && n->lastChild->open; n = n->lastChild) {
    if (n->lastChild->kind == K::mdBlockQuote || n->lastChild->kind == K::mdListItem) ++depth;
  }
  return depth;
}

TEST(MdBlockParser, NestingStopsAtThirtyTwoContainers) {
  std::string line;
  // With 40 markers and a limit of 32, the last 8 are left over and must turn up as plain text in
  // the innermost paragraph.
  for (int i = 0; i < 40; ++i) line += "> ";
  const MdBlocks blocks = parseMdBlocks(line + "a\n");
  const MdNode* n = blocks.root.get();
  int quotes = 0;
  while (n->firstChild && n->firstChild->kind == K::mdBlockQuote) {
    n = n->firstChild.get();
    ++quotes;
  }
  EXPECT_EQ(quotes, kMdMaxContainers);
  ASSERT_NE(n->firstChild, nullptr);
  EXPECT_EQ(n->firstChild->content, "> > > > > > > > a\n");

  // A deep list followed by many blank lines keeps at most 32 containers open at every line.
  MdBlockParser parser;
  std::string items;
  for (int i = 0; i < 50000; ++i) items += "- ";
  feedMdLine(parser, items + "x");
  // The parser is driven line by line because the depth has to be sampled after each one; the
  // finished tree would not show a limit passed for a while. Lines are fed without their newline.
  int deepest = openDepth(parser);
  for (int i = 0; i < 100000; ++i) {
    feedMdLine(parser, "");
    deepest = std::max(deepest, openDepth(parser));
  }
  // Equality rather than an upper bound: the limit must also be reached, so a parser that nests
  // too little fails as well.
  EXPECT_EQ(deepest, kMdMaxContainers);
  finishMdBlocks(parser);
}

TEST(MdBlockParser, HugeNestingParsesAndReleasesOnASmallStack) {
  // Both trees are built and destroyed inside the lambda, so the release runs on the small stack
  // too. A parser or destructor that recursed once per marker, node or sibling could overflow it.
  // The checks on the first child matter less than getting to the end.
  test::runOnSmallStack([] {
    std::string items, quotes;
    for (int i = 0; i < 100000; ++i) items += "- ";
    quotes.assign(100000, '>');
    // The first newline ends the line of markers; the other 9999 are blank lines after it.
    quotes += std::string(10000, '\n');
    MdBlocks a = parseMdBlocks(items + "x\n");
    MdBlocks b = parseMdBlocks(quotes);
    EXPECT_EQ(a.root->firstChild->kind, K::mdList);
    EXPECT_EQ(b.root->firstChild->kind, K::mdBlockQuote);
  });
}

}  // namespace
}  // namespace torlen
