#pragma once

// The flat rich-text document: a list of blocks, each carrying its own quote depth and list
// path, whose texts carry style bits and a link number per character. Made from Markdown by
// richDocFromMarkdown; positions are four indices.

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "richtext/markdown/markdown.h"

namespace torlen {

enum class RichBlockKind : std::uint8_t {
  rbParagraph = 0,
  rbHeading = 1,
  rbCodeBlock = 2,
  rbRule = 3,
  rbTable = 4,
  rbHtml = 5,
};

enum class ListKind : std::uint8_t { lkBullet = 0, lkOrdered = 1, lkTask = 2 };

// One list item enclosing a block. start is set on an ordered list's first item only (a start
// of 0 is kept as -1); continued is false on the first block made inside the item.
struct ListLevel {
  ListKind kind = ListKind::lkBullet;
  bool checked = false;
  std::int64_t start = 0;
  bool continued = false;
  bool operator==(const ListLevel&) const = default;
};

// Style bits of one character.
using RichStyle = std::uint8_t;
inline constexpr RichStyle rsBold = 1;
inline constexpr RichStyle rsItalic = 2;
inline constexpr RichStyle rsStrike = 4;
inline constexpr RichStyle rsCode = 8;
inline constexpr RichStyle rsHtml = 16;

// U+FFFC stands for an inline image (link names its image record), or, with a link record, for
// a link without text ("[](url)"); 10 is a hard line break. link is 0 or the 1-based number of
// an entry of the document's links.
struct RichChar {
  std::int32_t rune = 0;
  RichStyle style = 0;
  std::int64_t link = 0;
  bool operator==(const RichChar&) const = default;
};
using RichText = std::vector<RichChar>;
using RichRow = std::vector<RichText>;

inline constexpr std::int32_t richImageRune = 0xFFFC;

// One link or image occurrence; kind 0 link, 1 image. alt is an image's plain description;
// inLink the number of the link record around an image ("[![alt](p.png)](url)"), 0 for none.
struct RichLink {
  std::string url;
  std::string title;
  std::uint8_t kind = 0;
  std::string alt;
  std::int64_t inLink = 0;
  bool operator==(const RichLink&) const = default;
};

struct RichBlock {
  RichBlockKind kind = RichBlockKind::rbParagraph;
  std::int64_t level = 0;
  std::string info;
  std::int64_t quoteDepth = 0;
  std::vector<ListLevel> listPath;
  RichText text;
  std::vector<RichRow> rows;
  std::vector<MdAlign> aligns;
  // A code block of no line at all ("```" and "```"), which an empty text would write as one
  // empty line.
  bool noLines = false;
};
using RichBlockRef = std::shared_ptr<RichBlock>;

struct RichDoc {
  std::vector<RichBlockRef> blocks;
  std::vector<RichLink> links;
};
using RichDocRef = std::shared_ptr<RichDoc>;

// A place in a document: row and cell only inside tables, offset a character index.
struct RichPos {
  std::int64_t block = 0;
  std::int64_t row = 0;
  std::int64_t cell = 0;
  std::int64_t offset = 0;
  // Ordered by block, row, cell, then offset.
  auto operator<=>(const RichPos&) const = default;
};

// The document of a Markdown text; always at least one block.
RichDocRef richDocFromMarkdown(std::string_view markdown);

// Paragraphs, headings, code and HTML blocks: the blocks whose text is shown and edited.
bool hasText(const RichBlock& block);
// The position names a text: a block with text, or an existing cell of a table. Raises
// IndexError when the block does not exist or the row or cell is negative.
bool hasRichTextAt(const RichDoc& doc, const RichPos& pos);
// The text at the position, to change in place: a table's cell, any other block's text.
// Raises IndexError for a position outside the document.
RichText& richTextAt(RichDoc& doc, const RichPos& pos);
const RichText& richTextAt(const RichDoc& doc, const RichPos& pos);
// Note the order: offset comes second.
RichPos richPos(std::int64_t block, std::int64_t offset, std::int64_t row = 0,
                std::int64_t cell = 0);
// Both positions name the same text, whatever their offsets.
bool sameRichText(const RichPos& a, const RichPos& b);

// One character per code point of lenient UTF-8: a form cut off by the end gives U+FFFD, a
// stray byte its own value, surrogates and values past U+10FFFF give U+FFFD.
RichText richTextFromString(std::string_view utf8, RichStyle style, std::int64_t link);
std::string richTextToString(const RichText& text);

// Appends the record and returns its 1-based number.
std::int64_t addRichLink(RichDoc& doc, RichLink link);
RichBlockRef cloneRichBlock(const RichBlock& block);

// What one writing of a document keeps for the next: each block's lines by everything they
// depend on (the block, the records of its links and the prefix of its first line). Entries the
// last writing did not use are dropped, so an editor that writes after every key writes again
// only the blocks that changed.
struct RichMarkdownCache {
  struct Lines {
    std::vector<std::string> lines;
    std::uint64_t pass = 0;
  };
  std::unordered_map<std::string, Lines> blocks;
  std::uint64_t pass = 0;
  std::string key;  // the key being looked up, kept to reuse its buffer
};

// The Markdown of the document: reading it back gives the same blocks, styles and links, and
// writing that again the same bytes. Ends in one line feed, or is empty. With a cache, the
// lines of blocks written before are reused; the text is the same as without one.
std::string richDocToMarkdown(const RichDoc& doc, RichMarkdownCache* cache = nullptr);
// The inline Markdown of one text (possibly several lines); inTable escapes bars and writes
// line breaks as tags.
std::string inlineMarkdown(const RichDoc& doc, const RichText& text, bool inTable);
// ASCII punctuation, U+00A1..U+00BF and U+2010..U+205E.
bool isPunctRune(std::int32_t rune);
// Unicode white space.
bool isSpaceRune(std::int32_t rune);

// The number shown before each ordered list item, 0 for every other block. Continuation blocks
// of an item get the item's number too.
std::vector<std::int64_t> orderedListNumbers(const std::vector<RichBlockRef>& blocks);

}  // namespace torlen
