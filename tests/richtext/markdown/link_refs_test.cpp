/*
 * Checks link reference definitions from the scanners up to the finished reference map. The label
 * scanner reports the characters consumed, or 0 for no label, whereas destinations and titles
 * report -1 for failure, since a destination may succeed with nothing consumed. The last test
 * parses whole documents and looks at both results of a definition: what is left of its paragraph
 * and what was stored under its folded key.
 */
#include <gtest/gtest.h>

#include "richtext/markdown/markdown_steps.h"

namespace torlen {
namespace {

TEST(MdLinkRefs, ScannerLimits) {
  const std::string label999 = "[" + std::string(999, 'a') + "]";
  const std::string label1000 = "[" + std::string(1000, 'a') + "]";
  // The limit counts the text between the brackets: 999 characters plus the two brackets make
  // 1001.
  EXPECT_EQ(scanLinkLabel(label999, 0), 1001);
  EXPECT_EQ(scanLinkLabel(label1000, 0), 0);
  EXPECT_EQ(scanLinkLabel("[ \n ]", 0), 0);
  EXPECT_EQ(scanLinkLabel("[\\]]", 0), 4);
  EXPECT_EQ(scanLinkLabel("[a[b]", 0), 0);
  EXPECT_EQ(scanLinkLabel("[abc", 0), 0);
  const std::string nested32 = std::string(32, '(') + "x" + std::string(32, ')');
  const std::string nested33 = std::string(33, '(') + "x" + std::string(33, ')');
  // 32 levels of parentheses are accepted, giving 32 + 1 + 32 = 65 characters used; one level more
  // fails the whole destination.
  EXPECT_EQ(scanLinkDestination(nested32, 0).used, static_cast<std::int64_t>(nested32.size()));
  EXPECT_EQ(scanLinkDestination(nested33, 0).used, -1);
}

TEST(MdLinkRefs, DestinationsAndTitles) {
  struct Case {
    std::string text;
    std::int64_t used;
    std::string value;
  };
  // The used count measures the source while the value is unescaped: "/u\)x y" uses 5 characters
  // up to the blank but yields the 4 characters "/u)x".
  const Case destinations[] = {
      {"<a b>", 5, "a b"},     {"<a\nb>", -1, ""}, {"<>", 2, ""},          {"<a<b>", -1, ""},
      {"/u\\)x y", 5, "/u)x"}, {")", 0, ""},       {"a(b)c)", 5, "a(b)c"}, {"a(b", -1, ""},
      {"&amp;x", 6, "&x"},     {"", -1, ""},
  };
  for (const Case& c : destinations) {
    const MdScanned s = scanLinkDestination(c.text, 0);
    EXPECT_EQ(s.used, c.used) << c.text;
    // After a failed scan the text is left unchecked; the empty values in those rows are only
    // fillers.
    if (s.used >= 0) {
      EXPECT_EQ(s.text, c.value) << c.text;
    }
  }
  const Case titles[] = {
      {"\"t\\\"x\"", 6, "t\"x"}, {"'a\nb'", 5, "a\nb"}, {"(a)", 3, "a"},
      {"(a(b)", -1, ""},         {"\"open", -1, ""},    {"x", -1, ""},
  };
  for (const Case& c : titles) {
    const MdScanned s = scanLinkTitle(c.text, 0);
    EXPECT_EQ(s.used, c.used) << c.text;
    if (s.used >= 0) {
      EXPECT_EQ(s.text, c.value) << c.text;
    }
  }
}

TEST(MdLinkRefs, DefinitionsLeaveTheirParagraph) {
  struct Case {
    std::string markdown;
    std::string content;  // of the remaining paragraph; "-" when none is left
    std::string key, url, title;
  };
  // The first definition of a key wins, so "[FOO]: /2" does not replace "/1". A bad title on its
  // own line stays behind as text and the definition holds without it; a bad title on the
  // destination's line spoils the whole definition.
  const Case cases[] = {
      {"[Foo]: /url 'title'\n[foo] text\n", "[foo] text\n", "foo", "/url", "title"},
      {"[foo]: /url\n'title' ok\n", "'title' ok\n", "foo", "/url", ""},
      {"[foo]: /url 'title' ok\n", "[foo]: /url 'title' ok\n", "", "", ""},
      {"[a]: /1\n[b]: /2\n[c]: /3\n\n", "-", "c", "/3", ""},
      {"[a]: /1\n[b]: /2\n[c]: /3\ntext\n", "text\n", "b", "/2", ""},
      {"[foo]: /1\n[FOO]: /2\n", "-", "foo", "/1", ""},
      {"[a]:\n/u\n\"t\"\n", "-", "a", "/u", "t"},
      {"[a]: <>\n", "-", "a", "", ""},
      {"[a]:\n\nb\n", "[a]:\n", "", "", ""},
      {"[x]: /u\n===\n", "===\n", "x", "/u", ""},
  };
  for (const Case& c : cases) {
    const MdBlocks blocks = parseMdBlocks(c.markdown);
    const MdNode* first = blocks.root->firstChild.get();
    if (c.content == "-") {
      EXPECT_EQ(first, nullptr) << c.markdown;
    } else {
      // A fatal check, because the next line dereferences the node.
      ASSERT_NE(first, nullptr) << c.markdown;
      EXPECT_EQ(first->content, c.content) << c.markdown;
    }
    // An empty key states that the document defines nothing at all, so the whole map is checked
    // and not one entry.
    if (c.key.empty()) {
      EXPECT_TRUE(blocks.refMap.empty()) << c.markdown;
    } else {
      const auto it = blocks.refMap.find(c.key);
      ASSERT_NE(it, blocks.refMap.end()) << c.markdown;
      EXPECT_EQ(it->second.url, c.url) << c.markdown;
      EXPECT_EQ(it->second.title, c.title) << c.markdown;
    }
  }
}

}  // namespace
}  // namespace torlen
