// Oracle: libcmark-gfm 0.29 with its extensions, for the cases where the two agree.
#include <gtest/gtest.h>

#include "richtext/markdown/markdown_steps.h"
#include "richtext/markdown/md_html.h"

namespace torlen {
namespace {

using K = MdNodeKind;

struct Case {
  std::string markdown;
  std::string html;  // of the paragraph's content, without <p> and </p>
};

std::string inlineHtml(const std::string& markdown, bool extended) {
  std::string html = test::mdHtml(*parseMarkdown(markdown, extended));
  if (html.rfind("<p>", 0) == 0 && html.size() >= 8 &&
      html.compare(html.size() - 5, 5, "</p>\n") == 0) {
    html = html.substr(3, html.size() - 8);
  }
  return html;
}

void checkCases(const std::vector<Case>& cases, bool extended) {
  for (const Case& c : cases) EXPECT_EQ(inlineHtml(c.markdown, extended), c.html) << c.markdown;
}

TEST(MdInline, BreaksEscapesReferencesCodeAndHtml) {
  checkCases(
      {
          {"a  \nb", "a<br />\nb"},
          {"a \nb", "a\nb"},
          {"a\n   b", "a\nb"},
          {"a\\\nb", "a<br />\nb"},
          {"\\*x\\*", "*x*"},
          {"\\q", "\\q"},
          {"` x `", "<code>x</code>"},
          {"`  x  `", "<code> x </code>"},
          {"`  `", "<code>  </code>"},
          {"` x`", "<code> x</code>"},
          {"`foo\nbar`", "<code>foo bar</code>"},
          {"``foo`", "``foo`"},
          {"`a``b`", "<code>a``b</code>"},
          {"&amp; &#35; &#x41; &nope;", "&amp; # A &amp;nope;"},
          {"x <!-->", "x <!-->"},
          {"x <!--->", "x <!--->"},
          {"x <!-- a -- b -->", "x <!-- a -- b -->"},
          {"x <?php x ?>", "x <?php x ?>"},
          {"x <![CDATA[ x ]]>", "x <![CDATA[ x ]]>"},
          {"x <!DOCTYPE html>", "x <!DOCTYPE html>"},
          {"x <!x", "x &lt;!x"},
          {"a < b", "a &lt; b"},
          {"<a href='x\ny'>", "<a href='x\ny'>"},
      },
      false);
}

TEST(MdInline, EmphasisAndStrikethrough) {
  checkCases(
      {
          {"*a*", "<em>a</em>"},
          {"**a**", "<strong>a</strong>"},
          {"***a***", "<em><strong>a</strong></em>"},
          {"**a*", "*<em>a</em>"},
          {"*a**", "<em>a</em>*"},
          {"*foo**bar**baz*", "<em>foo<strong>bar</strong>baz</em>"},
          {"foo*bar*", "foo<em>bar</em>"},
          {"foo_bar_", "foo_bar_"},
          {"x * a *", "x * a *"},
          {"~a~", "<del>a</del>"},
          {"~~a~~", "<del>a</del>"},
          {"x ~~~a~~~", "x ~~~a~~~"},
          {"~~a~", "~~a~"},
          {"~~a ~b~ c~~", "<del>a <del>b</del> c</del>"},
          {"~a ~~b~", "<del>a ~~b</del>"},
          {"_a_", "<em>a</em>"},
          {"a_b_c", "a_b_c"},
          {"(_a_)", "(<em>a</em>)"},
          {"*a", "*a"},
          {"a*", "a*"},
          {"*[a*](b)", "*<a href=\"b\">a*</a>"},
          // The fixed punctuation table: U+1F600 is no punctuation here, U+00A3 is.
          {"*\xF0\x9F\x98\x80*a", "<em>\xF0\x9F\x98\x80</em>a"},
          {"*\xC2\xA3*bravo", "*\xC2\xA3*bravo"},
          // A lead byte without its continuation byte stands for itself; the 'A' stays a letter.
          {"a*\xC3"
           "A*",
           "a<em>\xC3"
           "A</em>"},
      },
      false);
}

TEST(MdInline, LinksAndImages) {
  checkCases(
      {
          {"[a](b)", "<a href=\"b\">a</a>"},
          {"![a](b)", "<img src=\"b\" alt=\"a\" />"},
          {"[a]( b 't' )", "<a href=\"b\" title=\"t\">a</a>"},
          {"[a](<b c>)", "<a href=\"b%20c\">a</a>"},
          {"[a]()", "<a href=\"\">a</a>"},
          {"[a](b c)", "[a](b c)"},
          {"[a](b", "[a](b"},
          {"[a] (b)", "[a] (b)"},
          {"[b]: /u\n\n[a][b] [a][B]", "<a href=\"/u\">a</a> <a href=\"/u\">a</a>"},
          {"[a]: /u\n\n[a][] [a] [a][x]", "<a href=\"/u\">a</a> <a href=\"/u\">a</a> [a][x]"},
          {"[a [b](c) d](e)", "[a <a href=\"c\">b</a> d](e)"},
          {"![a [b](c)](d)", "<img src=\"d\" alt=\"a b\" />"},
          {"[[a]](b)", "<a href=\"b\">[a]</a>"},
          {"[] []()", "[] <a href=\"\"></a>"},
          {"[x]\n\n[x]: /u", "<a href=\"/u\">x</a>"},
      },
      false);
}

TEST(MdInline, LongLinkTextsAreNeverLookedUp) {
  // "[a b]" is defined; a link text of "a", a thousand blanks and "b" folds to the same key but
  // is too long to be a label.
  const std::string blanks(1000, ' ');
  EXPECT_EQ(inlineHtml("[a b]: /u\n\n[a" + blanks + "b]", false), "[a" + blanks + "b]");
  EXPECT_EQ(inlineHtml("[a b]: /u\n\n[a" + std::string(997, ' ') + "b]", false),
            "<a href=\"/u\">a" + std::string(997, ' ') + "b</a>");
}

TEST(MdInline, Autolinks) {
  checkCases(
      {
          {"<https://a.b/c?d=e>", "<a href=\"https://a.b/c?d=e\">https://a.b/c?d=e</a>"},
          {"<a+b:x>", "<a href=\"a+b:x\">a+b:x</a>"},
          {"<m:x>", "&lt;m:x&gt;"},
          {"<x@a.b>", "<a href=\"mailto:x@a.b\">x@a.b</a>"},
          {"<x@-a.b>", "&lt;x@-a.b&gt;"},
          {"<https://a b>", "&lt;https://a b&gt;"},
      },
      false);
  checkCases(
      {
          {"Visit www.a.b.", "Visit <a href=\"http://www.a.b\">www.a.b</a>."},
          {"(see https://a.b/c_(d))", "(see <a href=\"https://a.b/c_(d)\">https://a.b/c_(d)</a>)"},
          {"(https://a.b)", "(<a href=\"https://a.b\">https://a.b</a>)"},
          {"www.c_d.a.b", "<a href=\"http://www.c_d.a.b\">www.c_d.a.b</a>"},
          {"www.a.c_d", "www.a.c_d"},
          {"http://ab", "<a href=\"http://ab\">http://ab</a>"},
          {"www.ab", "<a href=\"http://www.ab\">www.ab</a>"},
          {"http:// x", "http:// x"},
          {"awww.a.b", "awww.a.b"},
          {"_www.a.b", "_<a href=\"http://www.a.b\">www.a.b</a>"},
          {"www.", "www."},
          {"`www.a.b`", "<code>www.a.b</code>"},
          {"[www.a.b](x)", "<a href=\"x\">www.a.b</a>"},
          {"ftp://a.b/x and (ftp://c.d)",
           "<a href=\"ftp://a.b/x\">ftp://a.b/x</a> and (<a href=\"ftp://c.d\">ftp://c.d</a>)"},
          {"ftp:// x", "ftp:// x"},
          {"a www.x.y and https://z.w",
           "a <a href=\"http://www.x.y\">www.x.y</a> and "
           "<a href=\"https://z.w\">https://z.w</a>"},
      },
      true);
  const std::pair<std::string, std::int64_t> trims[] = {
      {"https://a.b/x&amp;", 5},
      {"https://a.b/x;", 0},
      {"https://a.b/x?!.", 3},
      {"https://a.b/(x))", 1},
      {"...", 3},
  };
  for (const auto& [candidate, trim] : trims) {
    EXPECT_EQ(autolinkTrailingTrim(candidate), trim) << candidate;
  }
}

// Rules where this parser and cmark-gfm 0.29 part, each pinned with the rule behind it.
TEST(MdInline, DecidedDifferencesFromCmarkGfm) {
  const Case cases[] = {
      // No extended e-mail autolinks.
      {"x@y.com", "x@y.com"},
      // "www." with only punctuation after it is no link.
      {"www.,", "www.,"},
      // A candidate may start where a text node starts, after a code span.
      {"`x`www.a.b", "<code>x</code><a href=\"http://www.a.b\">www.a.b</a>"},
      // Only the host's last segment is checked for '_'.
      {"https://a_b.c/", "<a href=\"https://a_b.c/\">https://a_b.c/</a>"},
      // A trailing ';' stays unless it ends an entity-like tail.
      {"https://a.b/x;", "<a href=\"https://a.b/x;\">https://a.b/x;</a>"},
      // A tilde closer pairs only with an opener of its own length.
      {"~a ~~b~", "<del>a ~~b</del>"},
      // A delimiter row without a pipe is no table.
      {"a\n:--", "a\n:--"},
      // A box opens a task item even when its item opens on the line of another container;
      // cmark-gfm sees the box only on an item that starts its line.
      {"> - [x] a",
       "<blockquote>\n<ul>\n<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> "
       "a</li>\n</ul>\n</blockquote>\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inlineHtml(c.markdown, true), c.html) << c.markdown;
    EXPECT_NE(test::normalizeHtml(test::mdHtml(*parseMarkdown(c.markdown, true))),
              test::normalizeHtml(test::cmarkHtml(c.markdown, true)))
        << "cmark-gfm now agrees on " << c.markdown;
  }
}

TEST(MdInline, TaskItemsAndTableCells) {
  const std::pair<std::string, std::string> cases[] = {
      {"- [x] done",
       "<ul>\n<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> done</li>\n</ul>\n"},
      {"- [X] done",
       "<ul>\n<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> done</li>\n</ul>\n"},
      {"- [ ]", "<ul>\n<li><input type=\"checkbox\" disabled=\"\" /> </li>\n</ul>\n"},
      {"- [x]done", "<ul>\n<li>[x]done</li>\n</ul>\n"},
      {"[x] done", "<p>[x] done</p>\n"},
      {"- > [x] a", "<ul>\n<li>\n<blockquote>\n<p>[x] a</p>\n</blockquote>\n</li>\n</ul>\n"},
      {"a | b\n--|--\nc",
       "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n"
       "<td>c</td>\n<td></td>\n</tr>\n</tbody>\n</table>\n"},
      {"a|b|c\n-|-|-\n1|2|3|4",
       "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n<th>c</th>\n</tr>\n</thead>\n<tbody>\n"
       "<tr>\n<td>1</td>\n<td>2</td>\n<td>3</td>\n</tr>\n</tbody>\n</table>\n"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(test::mdHtml(*parseMarkdown(in, true)), out) << in;
  const MdNodeRef list = parseMarkdown("- [x] a\n- b\n", true);
  const MdNode* first = list->firstChild->firstChild.get();
  EXPECT_EQ(first->taskState, 1);
  EXPECT_EQ(first->next->taskState, -1);
  const MdNodeRef table = parseMarkdown("a | b\n--|--\nc\n", true);
  const MdNode* header = table->firstChild->firstChild.get();
  EXPECT_TRUE(header->isHeader);
  EXPECT_FALSE(header->next->isHeader);
}

TEST(MdInline, ParseEntryLineEndings) {
  for (const char* empty : {"", "\r\n", "\r\r\n", "\n\n"}) {
    EXPECT_EQ(parseMarkdown(empty, true)->firstChild, nullptr) << empty;
  }
  const std::string expected = test::mdHtml(*parseMarkdown("a\nb", true));
  EXPECT_EQ(expected, "<p>a\nb</p>\n");
  for (const char* same : {"a\r\nb", "a\rb", "a\nb\n", "a\nb\n\n"}) {
    EXPECT_EQ(test::mdHtml(*parseMarkdown(same, true)), expected) << same;
  }
}

}  // namespace
}  // namespace torlen
