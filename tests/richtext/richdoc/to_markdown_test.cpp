// Oracles: our own reader (every written text reads back as the document it came from) and
// libcmark-gfm with the table, strikethrough and tasklist extensions, autolinks off, which must
// read the written text as our parser does.
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "base/utf8.h"
#include "richtext/markdown/gfm_generator.h"
#include "richtext/markdown/md_html.h"
#include "richtext/markdown/md_test_support.h"
#include "richtext/richdoc/richdoc.h"
#include "richtext/richdoc/richdoc_steps.h"

namespace torlen {
namespace {

std::string cmarkHtmlWithoutAutolinks(const std::string& markdown) {
  cmark_gfm_core_extensions_ensure_registered();
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_UNSAFE);
  for (const char* name : {"table", "strikethrough", "tasklist"})
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
  cmark_parser_feed(parser, markdown.data(), markdown.size());
  cmark_node* doc = cmark_parser_finish(parser);
  char* html = cmark_render_html(doc, CMARK_OPT_UNSAFE, cmark_parser_get_syntax_extensions(parser));
  std::string out(html);
  free(html);
  cmark_node_free(doc);
  cmark_parser_free(parser);
  return out;
}

bool isBlankRune(std::int32_t r) { return r == ' '; }

// The document as the round trip may bring it back: the writer's stated normalisations are
// applied to both sides before they are compared.
void normalizeForRoundTrip(RichDoc& doc) {
  for (const RichBlockRef& b : doc.blocks) {
    // Emphasis never starts or ends with white space.
    auto spaceStyles = [](RichText& text) {
      const std::vector<std::uint8_t> emphasis = spaceEmphasis(text);
      for (std::size_t i = 0; i < text.size(); ++i)
        if (isSpaceRune(text[i].rune) && !(text[i].style & rsCode))
          text[i].style = static_cast<RichStyle>((text[i].style & ~(rsBold | rsItalic | rsStrike)) |
                                                 emphasis[i]);
    };
    spaceStyles(b->text);
    for (RichRow& row : b->rows)
      for (RichText& cell : row) spaceStyles(cell);
    if (b->kind == RichBlockKind::rbParagraph) {
      // Blanks at the ends of each line go; an empty paragraph comes back as a no-break space.
      RichText kept;
      for (std::size_t i = 0; i < b->text.size(); ++i) {
        const RichChar& c = b->text[i];
        if (isBlankRune(c.rune)) {
          std::size_t back = i, fwd = i;
          while (back > 0 && isBlankRune(b->text[back - 1].rune)) --back;
          while (fwd < b->text.size() && isBlankRune(b->text[fwd].rune)) ++fwd;
          const bool lineStart = back == 0 || b->text[back - 1].rune == '\n';
          const bool lineEnd = fwd == b->text.size() || b->text[fwd].rune == '\n';
          if (lineStart || lineEnd) continue;
        }
        kept.push_back(c);
      }
      b->text = std::move(kept);
      if (b->text.size() == 1 && b->text[0].rune == 0xA0 && b->text[0].style == 0 &&
          b->text[0].link == 0)
        b->text.clear();
    }
    if (b->kind == RichBlockKind::rbHeading) {
      // Heading text loses white space at its ends.
      while (!b->text.empty() && isSpaceRune(b->text.back().rune)) b->text.pop_back();
      std::size_t lead = 0;
      while (lead < b->text.size() && isSpaceRune(b->text[lead].rune)) ++lead;
      b->text.erase(b->text.begin(), b->text.begin() + static_cast<std::ptrdiff_t>(lead));
    }
    if (b->kind == RichBlockKind::rbTable && !b->rows.empty())
      for (RichRow& row : b->rows) row.resize(b->rows[0].size());
  }
  // Empty paragraphs at the end are not written.
  while (doc.blocks.size() > 1 && doc.blocks.back()->kind == RichBlockKind::rbParagraph &&
         doc.blocks.back()->text.empty())
    doc.blocks.pop_back();
}

std::string describeReadText(const RichDoc& doc, const RichText& text) {
  std::ostringstream out;
  for (const RichChar& c : text) {
    out << std::hex << c.rune << std::dec;
    if (c.style) out << "/s" << int(c.style);
    if (c.link >= 1 && c.link <= static_cast<std::int64_t>(doc.links.size())) {
      const RichLink& l = doc.links[static_cast<std::size_t>(c.link - 1)];
      out << "/" << (l.kind ? "img " : "link ") << l.url << " \"" << l.title << "\" " << l.alt;
      if (l.inLink >= 1 && l.inLink <= static_cast<std::int64_t>(doc.links.size())) {
        const RichLink& around = doc.links[static_cast<std::size_t>(l.inLink - 1)];
        out << " in " << around.url << " \"" << around.title << "\"";
      }
    }
    out << ' ';
  }
  return out.str();
}

// Blocks one per line: kind, level, info, depth, list path with the shown numbers, texts with
// styles and links by value.
std::string describeRead(RichDoc doc) {
  normalizeForRoundTrip(doc);
  const std::vector<std::int64_t> numbers = orderedListNumbers(doc.blocks);
  std::ostringstream out;
  for (std::size_t i = 0; i < doc.blocks.size(); ++i) {
    const RichBlock& b = *doc.blocks[i];
    out << "kind " << int(b.kind) << " level " << (b.kind == RichBlockKind::rbHeading ? b.level : 0)
        << " info " << b.info << " depth " << b.quoteDepth << " number " << numbers[i] << " path";
    for (const ListLevel& l : b.listPath)
      out << " [" << int(l.kind) << (l.checked ? " x" : "") << (l.continued ? " +" : "") << "]";
    out << "\n  " << describeReadText(doc, b.text) << "\n";
    for (const RichRow& row : b.rows) {
      out << "  row";
      for (const RichText& cell : row) out << " | " << describeReadText(doc, cell);
      out << "\n";
    }
    out << "  aligns";
    for (MdAlign a : b.aligns) out << ' ' << int(a);
    out << "\n";
  }
  return out.str();
}

std::string roundTripFailure(const std::string& markdown) {
  const RichDocRef first = richDocFromMarkdown(markdown);
  const std::string m1 = richDocToMarkdown(*first);
  const RichDocRef second = richDocFromMarkdown(m1);
  const std::string m2 = richDocToMarkdown(*second);
  if (m1 != m2) return "written again differs:\n--- m1\n" + m1 + "--- m2\n" + m2;
  const std::string want = describeRead(*first);
  const std::string got = describeRead(*second);
  if (want != got)
    return "reads back differently:\n--- m1\n" + m1 + "--- read\n" + got + "--- want\n" + want;
  return {};
}

// The documents of the writer's edge cases, as Markdown.
const char* const kEdgeDocuments[] = {
    "a**(b)**c\n",
    "a<b>(b)</b> c\n",
    "**bold **x\n",
    "<b>bold </b>x\n",
    "`` a`b ``\n\n```` ``` ````\n",
    "````\n```\nx\n````\n",
    "\\# a\n\n\\- b\n\n\\+ c\n\n\\= d\n\n\\| e\n\n12\\. f\n\n3\\) g\n",
    "# ends with \\#\n\n## \\#\n",
    "> > deep\n>\n> shallow\n",
    "7. a\n8. b\n9. c\n10. d\n\n    second\n",
    "1. [x] done\n2. [ ] open\n",
    "| a \\| b | c | d |\n|---|:-:|--:|\n| 1 | 2 |\n| 1 | 2 | 3 | 4 |\n",
    "a ~~***all***~~ b\n",
    "[x](<a b> \"t \\\"q\\\"\") [y](a(b)c) [z](<a(b>)\n",
    "[a ![i](p.png \"t\") b](u)\n",
    "a <span class=\"x\">b</span> <b>c</b>\n",
    "&nbsp;\n\nb\n\n&nbsp;\n\n&nbsp;\n",
    "- a\n\n  &nbsp;\n- b\n",
    "&#x2003;&#x9;&nbsp;\n\nz\n",
    "- [x](u)\n- b\n",
    "# a<br>b\n\n| h |\n|---|\n| a<br>b |\n",
    "a<br>\n",
    "- - a\n  - b\n- c\n",
    "1. - a\n",
    "```\n   \n```\n",
    "1. a\n2. b\n3) c\n4) d\n\n5. e\n",
};

TEST(RichToMarkdown, EdgeCasesWriteAsExpected) {
  const struct {
    const char* markdown;
    const char* written;
  } cases[] = {
      {"", ""},
      {"a\n\nb", "a\n\nb\n"},
      {"a**b**c", "a**b**c\n"},
      {"a<b>(b)</b>c", "a<strong>(b)</strong>c\n"},
      {"<b>bold </b>x", "**bold** x\n"},
      {"``` a``b ```", "```a``b```\n"},
      {"````\n```\n````", "````\n```\n````\n"},
      {"\\#a\n\n\\-b\n\n\\+c\n\n\\=d\n\n\\|e\n\n12\\.f",
       "\\#a\n\n\\-b\n\n\\+c\n\n\\=d\n\n\\|e\n\n12\\.f\n"},
      {"# a #\\#", "# a #\\#\n"},
      {"> > a\n>\n> b", "> > a\n>\n> b\n"},
      {"7. a\n8. b\n9. c\n10. d\n\n    e", "7. a\n8. b\n9. c\n10. d\n\n    e\n"},
      {"1. [x] a\n2. [ ] b", "- [x] a\n- [ ] b\n"},
      {"| a \\| b | c | d |\n|---|:-:|--:|\n| 1 |",
       "| a \\| b | c | d |\n| --- | :-: | --: |\n| 1 |  |  |\n"},
      {"a ~~***b***~~ c", "a ~~***b***~~ c\n"},
      {"&nbsp;", ""},
      {"&nbsp;\n\nb", "&nbsp;\n\nb\n"},
      {"- a\n\n  &nbsp;\n- b", "- a\n\n  &nbsp;\n- b\n"},
      {"- [x](u)", "- [x](u)\n"},
      {"# a<br>b", "# a<br>b\n"},
      {"| h |\n|---|\n| a<br>b |", "| h |\n| --- |\n| a<br>b |\n"},
      {"* a\n\n* b\n\n---", "- a\n- b\n\n***\n"},
      {"1. a\n2. b\n3) c\n\n- d\n1. e", "1. a\n2. b\n3) c\n\n- d\n\n1. e\n"},
      {"- - a\n  - b", "- - a\n  - b\n"},
      {"Title\n=====\n\n~~~ py\nx\n~~~", "# Title\n\n```py\nx\n```\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(richDocToMarkdown(*richDocFromMarkdown(c.markdown)), c.written) << c.markdown;
}

TEST(RichToMarkdown, BuiltDocumentsKeepWhatTheReaderNeverMakes) {
  // An empty paragraph read back from "&nbsp;" writes the same bytes again.
  RichDoc nbsp;
  nbsp.blocks.push_back(std::make_shared<RichBlock>());
  nbsp.blocks.back()->text = richTextFromString("\xC2\xA0", 0, 0);
  nbsp.blocks.push_back(std::make_shared<RichBlock>());
  nbsp.blocks.back()->text = richTextFromString("z", 0, 0);
  EXPECT_EQ(richDocToMarkdown(nbsp), "&nbsp;\n\nz\n");

  // A picture character tied to a link record is a link without text, apart from the link
  // text around it; a link number that names no record is dropped.
  RichDoc odd;
  odd.blocks.push_back(std::make_shared<RichBlock>());
  odd.links.push_back({"u", "", 0, ""});
  odd.blocks.back()->text = {{'a', 0, 1}, {richImageRune, 0, 1}, {'b', 0, 1}, {'c', 0, 7}};
  EXPECT_EQ(richDocToMarkdown(odd), "[a](u)[](u)[b](u)c\n");

  // Bold ending with a blank closes before the blank.
  RichDoc bold;
  bold.blocks.push_back(std::make_shared<RichBlock>());
  bold.blocks.back()->text = richTextFromString("ab ", rsBold, 0);
  bold.blocks.back()->text.push_back({'c', 0, 0});
  EXPECT_EQ(richDocToMarkdown(bold), "**ab** c\n");
}

TEST(RichToMarkdown, RoundTripsEveryCorpus) {
  std::vector<std::pair<std::string, std::string>> corpus;
  for (const test::SpecExample& e : test::loadSpecExamples())
    corpus.emplace_back("example " + std::to_string(e.number), e.markdown);
  test::GfmGenerator generator(20240611);
  for (int i = 0; i < 2000; ++i)
    corpus.emplace_back("generated " + std::to_string(i), generator.document());
  for (const char* doc : kEdgeDocuments) corpus.emplace_back("edge", doc);
  int failures = 0;
  for (const auto& [name, markdown] : corpus) {
    const std::string failure = roundTripFailure(markdown);
    if (!failure.empty() && ++failures <= 8)
      ADD_FAILURE() << name << ":\n" << markdown << "--- " << failure;
  }
  EXPECT_EQ(failures, 0);
}

// What the round trip must keep of a parsed text, in document order: each link with its target,
// title and text, each picture with its target, title, description and the link around it,
// and each code block with its info and lines. Soft breaks read as the blank they are shown as;
// whether a list is tight or loose does not show here at all.
std::string keptItems(std::string_view markdown) {
  const MdNodeRef root = parseMarkdown(markdown, true);
  std::ostringstream out;
  struct Frame {
    const MdNode* node;
    std::int64_t link;  // the number of the link around it, 0 outside links
  };
  std::int64_t links = 0;
  std::vector<Frame> stack{{root.get(), 0}};
  while (!stack.empty()) {
    const Frame frame = stack.back();
    stack.pop_back();
    const MdNode& n = *frame.node;
    std::int64_t link = frame.link;
    switch (n.kind) {
      case MdNodeKind::mdLink:
        link = ++links;
        out << "link " << link << " <" << n.url << "> \"" << n.title << "\" [" << mdPlainText(n)
            << "]\n";
        break;
      case MdNodeKind::mdImage:
        // A picture's own inlines are its description.
        out << "image in " << link << " <" << n.url << "> \"" << n.title << "\" [" << mdPlainText(n)
            << "]\n";
        continue;
      case MdNodeKind::mdCodeBlock:
        out << "code \"" << n.info << "\" [" << n.literal << "]\n";
        continue;
      default:
        break;
    }
    for (const MdNode* c = n.lastChild; c; c = c->prev) stack.push_back({c, link});
  }
  return out.str();
}

TEST(RichToMarkdown, EveryLinkPictureAndCodeBlockSurvivesTheRoundTrip) {
  std::vector<std::pair<std::string, std::string>> corpus;
  for (const test::SpecExample& e : test::loadSpecExamples())
    corpus.emplace_back("example " + std::to_string(e.number), e.markdown);
  const char* const cases[] = {
      "[![pic](embedded:pic.png)](https://example.org/)\n",
      "[a ![pic](p.png) b](u \"t\")\n",
      "[![one](1.png)![two](2.png)](u) [![three](3.png)](v)\n",
      "*[![pic](p.png)](u)*\n",
      "[](u)\n",
      "a [](u \"t\") b [](v)\n",
      "| [](u) | [![p](p.png)](v) |\n| --- | --- |\n",
      "```\n```\n",
      "```py\n```\n",
      "- ```\n  ```\n",
      "```\n\n```\n",
  };
  for (const char* doc : cases) corpus.emplace_back("case", doc);
  int failures = 0;
  for (const auto& [name, markdown] : corpus) {
    const std::string written = richDocToMarkdown(*richDocFromMarkdown(markdown));
    const std::string want = keptItems(markdown);
    const std::string got = keptItems(written);
    if (want != got && ++failures <= 8)
      ADD_FAILURE() << name << ":\n"
                    << markdown << "--- written\n"
                    << written << "--- kept\n"
                    << got << "--- want\n"
                    << want;
  }
  EXPECT_EQ(failures, 0);
}

TEST(RichToMarkdown, CmarkGfmReadsTheWrittenTextAsWeDo) {
  std::vector<std::pair<std::string, std::string>> corpus;
  for (const test::SpecExample& e : test::loadSpecExamples())
    corpus.emplace_back("example " + std::to_string(e.number), e.markdown);
  test::GfmGenerator generator(20240612);
  for (int i = 0; i < 2000; ++i)
    corpus.emplace_back("generated " + std::to_string(i), generator.document());
  for (const char* doc : kEdgeDocuments) corpus.emplace_back("edge", doc);
  int failures = 0;
  for (const auto& [name, markdown] : corpus) {
    // Where the two parsers already part on the source, the written text may part too.
    if (test::normalizeHtml(test::mdHtml(*parseMarkdown(markdown, true))) !=
        test::normalizeHtml(test::cmarkHtml(markdown, true)))
      continue;
    const std::string m1 = richDocToMarkdown(*richDocFromMarkdown(markdown));
    const std::string ours = test::normalizeHtml(test::mdHtml(*parseMarkdown(m1, true)));
    const std::string theirs = test::normalizeHtml(cmarkHtmlWithoutAutolinks(m1));
    if (ours != theirs && ++failures <= 8)
      ADD_FAILURE() << name << ":\n" << m1 << "--- ours\n" << ours << "\n--- cmark-gfm\n" << theirs;
  }
  EXPECT_EQ(failures, 0);
}

TEST(RichToMarkdown, ACacheWritesWhatAFreshWritingWrites) {
  // One cache through many documents, so that lines written for one serve the next where they
  // may, and each document twice, the second time from the cache alone.
  std::vector<std::string> corpus;
  test::GfmGenerator generator(20240613);
  for (int i = 0; i < 400; ++i) corpus.push_back(generator.document());
  for (const char* doc : kEdgeDocuments) corpus.emplace_back(doc);
  RichMarkdownCache cache;
  for (const std::string& markdown : corpus) {
    const RichDocRef doc = richDocFromMarkdown(markdown);
    const std::string fresh = richDocToMarkdown(*doc);
    ASSERT_EQ(richDocToMarkdown(*doc, &cache), fresh) << markdown;
    ASSERT_EQ(richDocToMarkdown(*doc, &cache), fresh) << markdown;
  }

  // What a block's lines depend on besides its characters: the records of its links and its
  // place in a list.
  const RichDocRef doc = richDocFromMarkdown("1. [a](u)\n2. b\n");
  RichMarkdownCache edits;
  EXPECT_EQ(richDocToMarkdown(*doc, &edits), "1. [a](u)\n2. b\n");
  doc->links[0].url = "v";
  EXPECT_EQ(richDocToMarkdown(*doc, &edits), "1. [a](v)\n2. b\n");
  doc->blocks[0]->listPath.back().start = 4;
  EXPECT_EQ(richDocToMarkdown(*doc, &edits), "4. [a](v)\n5. b\n");
  EXPECT_EQ(edits.blocks.size(), 2u);
}

TEST(RichToMarkdown, WhiteSpaceRunsAreWrittenInLinearTime) {
  // A hundred thousand blanks and no-break spaces between bold words: each run's neighbours
  // are found once.
  RichDoc doc;
  doc.blocks.push_back(std::make_shared<RichBlock>());
  RichText& text = doc.blocks.back()->text;
  text.push_back({'a', rsBold, 0});
  for (int i = 0; i < 100000; ++i) text.push_back({i % 2 ? ' ' : 0xA0, rsBold, 0});
  text.push_back({'b', rsBold, 0});
  const std::string written = richDocToMarkdown(doc);
  EXPECT_EQ(written.substr(0, 3), "**a");
  EXPECT_EQ(written.substr(written.size() - 4), "b**\n");
  const RichDocRef back = richDocFromMarkdown(written);
  ASSERT_EQ(back->blocks[0]->text.size(), text.size());
  for (const RichChar& c : back->blocks[0]->text) ASSERT_EQ(c.style, rsBold);
}

}  // namespace
}  // namespace torlen
