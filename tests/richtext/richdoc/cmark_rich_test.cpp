// Oracle: libcmark-gfm with the table, strikethrough, tasklist and autolink extensions. Its tree
// is turned into the expected blocks by the same rules, and every block, character and link of
// ours is compared with them.
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "richtext/markdown/gfm_generator.h"
#include "richtext/markdown/md_html.h"
#include "richtext/markdown/md_test_support.h"
#include "richtext/richdoc/richdoc.h"

namespace torlen {
namespace {

// The extensions register their node types at run time, so the code below tells nodes apart by
// type name. A task item is named "tasklist" rather than "item".
std::string typeOf(cmark_node* node) { return cmark_node_get_type_string(node); }
std::string literalOf(cmark_node* node) {
  // cmark returns null for a node that has no literal, and a std::string must not be built from
  // null.
  const char* text = cmark_node_get_literal(node);
  return text ? text : "";
}

// The text of a subtree without its markup, used as an image's alt: "a *b* c" gives "a b c".
// Inline HTML keeps its tags as text, and a nested image adds its own alt text, since its children
// are walked like those of any other node.
std::string cmarkPlain(cmark_node* node) {
  const std::string type = typeOf(node);
  if (type == "text" || type == "code" || type == "html_inline") return literalOf(node);
  if (type == "softbreak") return " ";
  if (type == "linebreak") return "\n";
  std::string out;
  for (cmark_node* c = cmark_node_first_child(node); c; c = cmark_node_next(c))
    out += cmarkPlain(c);
  return out;
}

// The expected document, built from cmark-gfm's tree.
class Expected {
 public:
  // Filled in document order by blocks and inlines. Links are numbered from 1 by their place in
  // doc.links, which leaves 0 for characters outside any link.
  RichDoc doc;

  // Containers mostly add no block of their own; they change the depth and path that the blocks
  // inside them carry. Both are passed by value, so a call can alter them without touching its
  // caller's copies. For "1. a", a second paragraph "b" in the same item, then "2. c", the level
  // of "a" is fresh with start 1, that of "b" is the same but continued, and that of "c" is fresh
  // again.
  void blocks(cmark_node* node, std::int64_t depth, std::vector<ListLevel> path) {
    const std::string type = typeOf(node);
    // Captures depth and path by reference and reads them when called. That is why the empty quote
    // and the empty item below change these variables before they call it.
    auto block = [&](RichBlockKind kind) {
      auto b = std::make_shared<RichBlock>();
      b->kind = kind;
      b->quoteDepth = depth;
      b->listPath = path;
      doc.blocks.push_back(b);
      return b;
    };
    // Marks every level as already shown, so that blocks after the first in an item carry no
    // marker of their own.
    auto mark = [](std::vector<ListLevel>& levels) {
      for (ListLevel& l : levels) l.continued = true;
    };
    if (type == "document") {
      for (cmark_node* c = cmark_node_first_child(node); c; c = cmark_node_next(c))
        blocks(c, depth, path);
    } else if (type == "block_quote") {
      // An empty quote has no child to carry its depth, so an empty paragraph one level deeper
      // stands for it.
      if (!cmark_node_first_child(node)) {
        ++depth;
        block(RichBlockKind::rbParagraph);
        return;
      }
      for (cmark_node* c = cmark_node_first_child(node); c; c = cmark_node_next(c)) {
        blocks(c, depth + 1, path);
        // Once the first child of the quote is out, the markers of the enclosing items have been
        // used. In "- > a" followed by a second quoted paragraph, that paragraph continues the
        // bullet's item.
        mark(path);
      }
    } else if (type == "list") {
      const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
      bool first = true;
      for (cmark_node* item = cmark_node_first_child(node); item; item = cmark_node_next(item)) {
        ListLevel level;
        if (typeOf(item) == "tasklist") {
          level.kind = ListKind::lkTask;
          level.checked = cmark_gfm_extensions_get_tasklist_item_checked(item);
        } else {
          level.kind = ordered ? ListKind::lkOrdered : ListKind::lkBullet;
        }
        // Only the first item carries the start. A list that begins at 0 stores -1, because
        // ourNumbers reads a start of 0 as an item that opens no list. The condition looks at the
        // list, not at the level's kind, so a task item that opens an ordered list gets the start
        // too.
        if (first && ordered) {
          const int start = cmark_node_get_list_start(node);
          level.start = start == 0 ? -1 : start;
        }
        first = false;
        // Copied from the outer path before the item's own level is added, so the new level is
        // fresh even where the outer levels are already continued.
        std::vector<ListLevel> itemPath = path;
        itemPath.push_back(level);
        if (!cmark_node_first_child(item)) {
          // block reads path, so the item's path is swapped in for this one call. Swapping back is
          // needed because the next item builds its path from the outer one.
          std::swap(path, itemPath);
          block(RichBlockKind::rbParagraph);
          std::swap(path, itemPath);
        }
        for (cmark_node* c = cmark_node_first_child(item); c; c = cmark_node_next(c)) {
          blocks(c, depth, itemPath);
          // Runs after each child, so the item's first block shows the marker and later ones do
          // not.
          mark(itemPath);
        }
        // After an item, the levels around this list count as shown. A nested list's second item
        // therefore has a fresh last level below continued outer ones.
        mark(path);
      }
    } else if (type == "paragraph" || type == "heading") {
      auto b = block(type == "heading" ? RichBlockKind::rbHeading : RichBlockKind::rbParagraph);
      if (type == "heading") b->level = cmark_node_get_heading_level(node);
      inlines(node, 0, 0, b->text);
    } else if (type == "thematic_break") {
      block(RichBlockKind::rbRule);
    } else if (type == "code_block") {
      auto b = block(RichBlockKind::rbCodeBlock);
      // The info may come back null, which must not be assigned to a std::string.
      b->info = cmark_node_get_fence_info(node) ? cmark_node_get_fence_info(node) : "";
      std::string literal = literalOf(node);
      // Removes one line feed, the one that ends the last line, so a blank last line in the code
      // survives: "a\n\n" becomes "a\n". An empty literal has no back() to look at.
      if (!literal.empty() && literal.back() == '\n') literal.pop_back();
      b->text = richTextFromString(literal, 0, 0);
    } else if (type == "html_block") {
      // Our tree keeps an HTML block's lines without the final line feed.
      std::string literal = literalOf(node);
      if (!literal.empty() && literal.back() == '\n') literal.pop_back();
      block(RichBlockKind::rbHtml)->text = richTextFromString(literal, 0, 0);
    } else if (type == "table") {
      // A whole table is one block. cmark-gfm gives the header as the table's first child, so it
      // becomes the first row without a mark of its own.
      auto b = block(RichBlockKind::rbTable);
      const int columns = cmark_gfm_extensions_get_table_columns(node);
      const std::uint8_t* aligns = cmark_gfm_extensions_get_table_alignments(node);
      // cmark-gfm writes the alignments as the letters l, c and r, and as 0 for a column without
      // one. They are copied here because the array goes away with the tree.
      for (int i = 0; i < columns; ++i)
        b->aligns.push_back(aligns[i] == 'l'   ? MdAlign::alignLeft
                            : aligns[i] == 'c' ? MdAlign::alignCenter
                            : aligns[i] == 'r' ? MdAlign::alignRight
                                               : MdAlign::alignNone);
      for (cmark_node* row = cmark_node_first_child(node); row; row = cmark_node_next(row)) {
        RichRow cells;
        for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell)) {
          RichText text;
          // Cells start again with no style and no link, so an HTML tag left open in one cell does
          // not reach the next.
          inlines(cell, 0, 0, text);
          cells.push_back(std::move(text));
        }
        b->rows.push_back(std::move(cells));
      }
    }
  }

 private:
  // Appends the text as characters that all carry the same style and link.
  static void add(RichText& target, const std::string& text, RichStyle style, std::int64_t link) {
    const RichText chars = richTextFromString(text, style, link);
    target.insert(target.end(), chars.begin(), chars.end());
  }

  // Emphasis adds its style bit for its children alone. An HTML tag instead changes the local
  // style, which holds for the siblings after it: in "a <b>b</b> c" just "b" is bold. As style is
  // passed by value, a tag left open ends with its container.
  void inlines(cmark_node* container, RichStyle style, std::int64_t link, RichText& target) {
    for (cmark_node* c = cmark_node_first_child(container); c; c = cmark_node_next(c)) {
      const std::string type = typeOf(c);
      if (type == "text") {
        add(target, literalOf(c), style, link);
      } else if (type == "softbreak") {
        target.push_back({' ', style, link});
      } else if (type == "linebreak") {
        target.push_back({'\n', style, link});
      } else if (type == "code") {
        add(target, literalOf(c), style | rsCode, link);
      } else if (type == "emph") {
        inlines(c, style | rsItalic, link, target);
      } else if (type == "strong") {
        inlines(c, style | rsBold, link, target);
      } else if (type == "strikethrough") {
        inlines(c, style | rsStrike, link, target);
      } else if (type == "link") {
        // The link is entered before its children are walked, so it gets a lower number than an
        // image inside it. For "[![a](i)](u)" the link is 1, the image is 2, and the image's
        // inLink is 1.
        doc.links.push_back({cmark_node_get_url(c), cmark_node_get_title(c), 0, ""});
        const auto number = static_cast<std::int64_t>(doc.links.size());
        // A link without text stands as one object character.
        if (!cmark_node_first_child(c)) target.push_back({richImageRune, style, number});
        inlines(c, style, number, target);
      } else if (type == "image") {
        // The image's character points to the image's own entry, so the link around it is kept in
        // the last field. The children go into the alt text alone and add no characters or links.
        doc.links.push_back(
            {cmark_node_get_url(c), cmark_node_get_title(c), 1, cmarkPlain(c), link});
        target.push_back({richImageRune, style, static_cast<std::int64_t>(doc.links.size())});
      } else if (type == "html_inline") {
        std::string tag = literalOf(c);
        // Makes the tag match in any case. The cast to unsigned char is needed because tolower is
        // undefined for negative values. The literal itself stays as written for the fallback
        // below.
        for (char& ch : tag) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // Tags match as a whole, so "<b>" changes the style, while a tag with attributes is kept
        // as text.
        const struct {
          const char* tag;
          RichStyle on, off;
        } table[] = {{"<b>", rsBold, 0},       {"<strong>", rsBold, 0},   {"</b>", 0, rsBold},
                     {"</strong>", 0, rsBold}, {"<i>", rsItalic, 0},      {"<em>", rsItalic, 0},
                     {"</i>", 0, rsItalic},    {"</em>", 0, rsItalic},    {"<s>", rsStrike, 0},
                     {"<del>", rsStrike, 0},   {"<strike>", rsStrike, 0}, {"</s>", 0, rsStrike},
                     {"</del>", 0, rsStrike},  {"</strike>", 0, rsStrike}};
        bool matched = false;
        for (const auto& entry : table) {
          if (tag == entry.tag) {
            // An opening tag sets its bit and a closing tag clears it. There is no nesting count:
            // one "</b>" ends two open "<b>", and also ends bold that came from a strong node
            // around it, up to the end of that node.
            style = static_cast<RichStyle>((style | entry.on) & ~entry.off);
            matched = true;
          }
        }
        if (tag == "<br>" || tag == "<br/>" || tag == "<br />") {
          target.push_back({'\n', style, link});
        } else if (!matched) {
          // A tag outside the table stays visible as its source text, marked with rsHtml.
          add(target, literalOf(c), style | rsHtml, link);
        }
      }
    }
  }
};

RichDoc cmarkRich(const std::string& markdown) {
  // Must come before the lookups below, which find an extension by name only once it is
  // registered.
  cmark_gfm_core_extensions_ensure_registered();
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_UNSAFE);
  for (const char* name : {"table", "strikethrough", "tasklist", "autolink"})
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
  cmark_parser_feed(parser, markdown.data(), markdown.size());
  cmark_node* root = cmark_parser_finish(parser);
  Expected expected;
  expected.blocks(root, 0, {});
  // The document owns copies of its strings, so the tree can be freed before it is returned.
  cmark_node_free(root);
  cmark_parser_free(parser);
  // Text without any block, such as an empty string, is expected to give one default block rather
  // than an empty document.
  if (expected.doc.blocks.empty()) expected.doc.blocks.push_back(std::make_shared<RichBlock>());
  // A member of a local is not moved by a plain return, so the move is spelled out to avoid a
  // copy.
  return std::move(expected.doc);
}

// Writes the code point in hex, then style and link where they are not zero: a plain "a" in link 2
// is "61/l2". The switch back to decimal keeps the other numbers readable.
std::string describe(const RichText& text) {
  std::ostringstream out;
  for (const RichChar& c : text) {
    out << std::hex << c.rune << std::dec;
    if (c.style) out << "/s" << int(c.style);
    if (c.link) out << "/l" << c.link;
    out << ' ';
  }
  return out.str();
}

// Writes out block fields, text, rows, alignments and links, so comparing two documents comes down
// to comparing two strings. Comparing the block references would compare pointers. A field left
// out here would not be tested by compare.
std::string describe(const RichDoc& doc) {
  std::ostringstream out;
  for (const RichBlockRef& b : doc.blocks) {
    out << "kind " << int(b->kind) << " level " << b->level << " info " << b->info << " depth "
        << b->quoteDepth << " path";
    for (const ListLevel& l : b->listPath)
      out << " [" << int(l.kind) << (l.checked ? " x" : "") << " " << l.start
          << (l.continued ? " +" : "") << "]";
    out << "\n  " << describe(b->text) << "\n";
    for (const RichRow& row : b->rows) {
      out << "  row";
      for (const RichText& cell : row) out << " | " << describe(cell);
      out << "\n";
    }
    out << "  aligns";
    for (MdAlign a : b->aligns) out << ' ' << int(a);
    out << "\n";
  }
  for (const RichLink& l : doc.links)
    out << "link " << int(l.kind) << " " << l.url << " \"" << l.title << "\" alt " << l.alt
        << " in " << l.inLink << "\n";
  return out.str();
}

// Compares one document; texts whose parses already differ as HTML are the parsers' known
// differences, and are counted apart.
struct Tally {
  int compared = 0;
  int parseDiffers = 0;
  int failures = 0;
};

void compare(const std::string& markdown, Tally& tally, const std::string& name) {
  // The HTML of both parsers is compared first, so a later difference comes from building the rich
  // document and not from parsing.
  const std::string ours = test::normalizeHtml(test::mdHtml(*parseMarkdown(markdown, true)));
  const std::string theirs = test::normalizeHtml(test::cmarkHtml(markdown, true));
  if (ours != theirs) {
    ++tally.parseDiffers;
    return;
  }
  ++tally.compared;
  const std::string got = describe(*richDocFromMarkdown(markdown));
  const std::string want = describe(cmarkRich(markdown));
  // The count goes up only on a difference, as && stops early; from the sixth on, failures are
  // counted but not printed.
  if (got != want && ++tally.failures <= 5)
    ADD_FAILURE() << name << ":\n" << markdown << "--- ours\n" << got << "--- cmark-gfm\n" << want;
}

TEST(RichFromMarkdownOracle, CommonMarkExamplesAndGeneratedDocuments) {
  Tally tally;
  for (const test::SpecExample& example : test::loadSpecExamples())
    compare(example.markdown, tally, "example " + std::to_string(example.number));
  // The fixed seed is there to make a failing document come back on the next run.
  test::GfmGenerator generator(20240601);
  for (int i = 0; i < 2000; ++i)
    compare(generator.document(), tally, "generated " + std::to_string(i));
  EXPECT_EQ(tally.failures, 0);
  // Keeps the test from passing by leaving out most documents: more must be compared than are
  // skipped.
  EXPECT_GT(tally.compared, tally.parseDiffers);
  std::printf("compared %d documents, %d left out where the parses differ\n", tally.compared,
              tally.parseDiffers);
}

// Every ordered list without task items (and whose items do not open with a nested list, whose
// marker stands in the item's place) numbers its items from its start, one more per item,
// as <ol start> counts them.
void expectedNumbers(cmark_node* node, std::vector<std::vector<std::int64_t>>& lists) {
  if (typeOf(node) == "list" && cmark_node_get_list_type(node) == CMARK_ORDERED_LIST) {
    bool task = false;
    std::vector<std::int64_t> numbers;
    std::int64_t n = cmark_node_get_list_start(node);
    for (cmark_node* item = cmark_node_first_child(node); item; item = cmark_node_next(item)) {
      // One such item drops the whole list, though the loop goes on to its end.
      task = task || typeOf(item) == "tasklist" ||
             (cmark_node_first_child(item) && typeOf(cmark_node_first_child(item)) == "list");
      numbers.push_back(n++);
    }
    if (!task) lists.push_back(numbers);
  }
  // Walks on below lists that were dropped too, so an ordered list nested in one is still
  // collected.
  for (cmark_node* c = cmark_node_first_child(node); c; c = cmark_node_next(c))
    expectedNumbers(c, lists);
}

// Ours: the numbers of the blocks that show an ordered marker, grouped by the list they open.
std::vector<std::vector<std::int64_t>> ourNumbers(const RichDoc& doc) {
  const std::vector<std::int64_t> numbers = orderedListNumbers(doc.blocks);
  // A list is known by its depth and the path above it; its first item carries the start.
  std::vector<std::vector<std::int64_t>> lists;
  std::vector<std::size_t> open;  // index into lists per list depth
  for (std::size_t i = 0; i < doc.blocks.size(); ++i) {
    const std::vector<ListLevel>& path = doc.blocks[i]->listPath;
    // A block outside lists, or a later block of an item, shows no marker and so has no number to
    // collect.
    if (path.empty() || path.back().continued) continue;
    const ListLevel& level = path.back();
    if (level.kind != ListKind::lkOrdered) continue;
    // Folds quote depth and list depth into one index: a path of 2 levels inside one quote gives
    // 66. The two stay apart as long as paths are shorter than 64 levels.
    const std::size_t depth =
        path.size() + static_cast<std::size_t>(doc.blocks[i]->quoteDepth) * 64;
    if (open.size() <= depth) open.resize(depth + 1, SIZE_MAX);
    // A nonzero start begins a new group, even where an earlier list stood at the same depth; -1
    // stands for a list that starts at 0. Items without a start join the group last opened at
    // their depth.
    if (level.start != 0) {
      open[depth] = lists.size();
      lists.emplace_back();
    }
    lists[open[depth]].push_back(numbers[i]);
  }
  return lists;
}

TEST(RichFromMarkdownOracle, OrderedListNumbersCountAsCmarkGfm) {
  std::vector<std::string> corpus;
  for (const test::SpecExample& example : test::loadSpecExamples())
    corpus.push_back(example.markdown);
  test::GfmGenerator generator(20240602);
  for (int i = 0; i < 2000; ++i) corpus.push_back(generator.document());
  // The quote belongs to item 1, so its block is a continued one and must not break the count: the
  // expected group is 1, 2, 3.
  corpus.push_back("1. Do this\n   > **Tip:** carefully\n2. Then this\n3. And this\n");
  // Two lists that must not mix: the outer one counts 4, 5, 6 across both quotes, while the one
  // inside the first quote counts 1, 2.
  corpus.push_back("4. a\n   > **Warning:** x\n   >\n   > 1. y\n   > 2. z\n5. b\n\n   > c\n6. d\n");
  int failures = 0;
  for (const std::string& markdown : corpus) {
    // As in compare, documents that the two parsers read differently are left out.
    if (test::normalizeHtml(test::mdHtml(*parseMarkdown(markdown, true))) !=
        test::normalizeHtml(test::cmarkHtml(markdown, true)))
      continue;
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_UNSAFE);
    for (const char* name : {"table", "strikethrough", "tasklist", "autolink"})
      cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    cmark_parser_feed(parser, markdown.data(), markdown.size());
    cmark_node* root = cmark_parser_finish(parser);
    std::vector<std::vector<std::int64_t>> want;
    expectedNumbers(root, want);
    // The numbers in want are plain copies, so the tree is no longer needed.
    cmark_node_free(root);
    cmark_parser_free(parser);
    const RichDocRef doc = richDocFromMarkdown(markdown);
    bool hasTask = false;
    for (const RichBlockRef& b : doc->blocks)
      for (const ListLevel& l : b->listPath) hasTask = hasTask || l.kind == ListKind::lkTask;
    // A single task item leaves out the whole document here, whereas expectedNumbers drops just
    // the list that holds it.
    if (hasTask) continue;
    // Lists come out in document order of their first items on both sides.
    auto got = ourNumbers(*doc);
    // After sorting, the order in which the groups were found does not matter, but their contents
    // and how often each occurs still do.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    if (got != want && ++failures <= 5)
      ADD_FAILURE() << markdown << "--- ours " << testing::PrintToString(got) << "\n--- cmark-gfm "
                    << testing::PrintToString(want);
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace torlen
