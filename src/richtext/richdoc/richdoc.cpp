/*
 * Looks up the text of rich-document blocks, converts between UTF-8 and styled characters, and
 * numbers ordered lists. Text lookups go through one bounds check and then tell tables, whose text
 * lies in cells, from blocks that hold a single text. List numbers are not stored in the blocks:
 * orderedListNumbers works them out from the whole block sequence, so they have to be computed
 * again after blocks are added, removed or moved.
 */
#include "richtext/richdoc/richdoc.h"

#include <map>
#include <utility>

#include "base/errors.h"
#include "base/utf8.h"

namespace torlen {

bool hasText(const RichBlock& block) {
  switch (block.kind) {
    case RichBlockKind::rbParagraph:
    case RichBlockKind::rbHeading:
    case RichBlockKind::rbCodeBlock:
    case RichBlockKind::rbHtml:
      return true;
    case RichBlockKind::rbRule:
    case RichBlockKind::rbTable:
      return false;
  }
  return false;
}

namespace {

// Negative rows and cells are refused here for every kind of block, which lets the callers cast
// them to size_t. Upper bounds are left to the table code, since only tables have rows.
const RichBlock& blockAt(const RichDoc& doc, const RichPos& pos) {
  if (pos.block < 0 || pos.block >= static_cast<std::int64_t>(doc.blocks.size()) || pos.row < 0 ||
      pos.cell < 0)
    throw IndexError("rich-text position outside the document: block " + std::to_string(pos.block));
  return *doc.blocks[static_cast<std::size_t>(pos.block)];
}

}  // namespace

// Answers false for a rule or for a row or cell past the end of a table, but still throws for a
// block index out of range or a negative row or cell.
bool hasRichTextAt(const RichDoc& doc, const RichPos& pos) {
  const RichBlock& block = blockAt(doc, pos);
  if (hasText(block)) return true;
  if (block.kind != RichBlockKind::rbTable) return false;
  if (pos.row >= static_cast<std::int64_t>(block.rows.size())) return false;
  return pos.cell < static_cast<std::int64_t>(block.rows[static_cast<std::size_t>(pos.row)].size());
}

const RichText& richTextAt(const RichDoc& doc, const RichPos& pos) {
  const RichBlock& block = blockAt(doc, pos);
  // Row and cell are ignored outside tables. A rule passes here as well, although hasRichTextAt
  // answers false for it.
  if (block.kind != RichBlockKind::rbTable) return block.text;
  if (!hasRichTextAt(doc, pos))
    throw IndexError("rich-text position outside the table: row " + std::to_string(pos.row) +
                     ", cell " + std::to_string(pos.cell));
  return block.rows[static_cast<std::size_t>(pos.row)][static_cast<std::size_t>(pos.cell)];
}

RichText& richTextAt(RichDoc& doc, const RichPos& pos) {
  // Casting const away is valid because the document came in as non-const; this way both overloads
  // share the same checks.
  return const_cast<RichText&>(richTextAt(static_cast<const RichDoc&>(doc), pos));
}

// The offset comes before row and cell here, unlike in the fields of RichPos.
RichPos richPos(std::int64_t block, std::int64_t offset, std::int64_t row, std::int64_t cell) {
  return RichPos{block, row, cell, offset};
}

// Compares everything but the offset, so two positions match when they lie in the same block text
// or the same cell.
bool sameRichText(const RichPos& a, const RichPos& b) {
  return a.block == b.block && a.row == b.row && a.cell == b.cell;
}

void appendRichChars(RichText& out, std::string_view utf8, RichStyle style, std::int64_t link) {
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    // A run of ASCII is one character per byte: the text grows once for the run and is filled
    // through a plain pointer.
    std::size_t end = pos;
    while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) < 0x80) ++end;
    if (end > pos) {
      const std::size_t at = out.size();
      out.resize(at + (end - pos));
      RichChar* chars = out.data() + at;
      for (std::size_t k = pos; k < end; ++k)
        *chars++ = RichChar{static_cast<unsigned char>(utf8[k]), style, link};
      pos = end;
      continue;
    }
    char32_t c = nextLenientCodePoint(utf8, pos);
    // The writer, the fonts and the page encoder never see a value outside Unicode's scalars.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    out.push_back(RichChar{static_cast<std::int32_t>(c), style, link});
  }
}

RichText richTextFromString(std::string_view utf8, RichStyle style, std::int64_t link) {
  RichText out;
  // A character takes at least one byte, so the byte count is enough room.
  out.reserve(utf8.size());
  appendRichChars(out, utf8, style, link);
  return out;
}

std::string richTextToString(const RichText& text) {
  std::string out;
  out.reserve(text.size());
  for (const RichChar& c : text) appendUtf8(out, static_cast<char32_t>(c.rune));
  return out;
}

// Returns the index plus one, which leaves 0 free to mean no link: the first entry gets 1 and sits
// at links[0]. Removing or reordering entries would break the numbers already held by characters.
std::int64_t addRichLink(RichDoc& doc, RichLink link) {
  doc.links.push_back(std::move(link));
  return static_cast<std::int64_t>(doc.links.size());
}

RichBlockRef cloneRichBlock(const RichBlock& block) { return std::make_shared<RichBlock>(block); }

// Gives one number per block, and 0 where the innermost level is not ordered. A continued block
// repeats its item's number: an item starting at 3, a continuation and a new item give 3, 3, 4.
std::vector<std::int64_t> orderedListNumbers(const std::vector<RichBlockRef>& blocks) {
  struct Counters {
    std::vector<std::int64_t> counts;
    std::vector<ListKind> kinds;
  };
  std::vector<std::int64_t> numbers;
  numbers.reserve(blocks.size());
  Counters lists;
  // The counters of the shallower quote depths, kept while a deeper quote runs, so that a
  // call-out inside a numbered step does not restart the numbering after it.
  std::map<std::int64_t, Counters> saved;
  std::int64_t previousDepth = -1;
  for (const RichBlockRef& block : blocks) {
    const std::vector<ListLevel>& path = block->listPath;
    const std::size_t n = path.size();
    if (block->quoteDepth != previousDepth) {
      if (block->quoteDepth > previousDepth) {
        // The deeper quote starts from the same counters, so its continuation blocks keep the
        // item's number.
        saved[previousDepth] = lists;
      } else {
        // A depth that was skipped on the way in has no saved counters and starts empty: going
        // from depth 0 to 2 and back to 1 finds nothing, while a later return to 0 finds its own.
        // Entries at this depth and deeper are erased, so the next quote does not inherit them.
        auto kept = saved.find(block->quoteDepth);
        lists = kept == saved.end() ? Counters{} : std::move(kept->second);
        saved.erase(saved.lower_bound(block->quoteDepth), saved.end());
      }
      previousDepth = block->quoteDepth;
    }
    // Counts the leading levels whose list kind is unchanged. From the first difference on, the
    // counters are dropped, so a numbered list right after a bullet list at the same level begins
    // anew.
    std::size_t k = 0;
    while (k < n && k < lists.kinds.size() && path[k].kind == lists.kinds[k]) ++k;
    if (k < lists.kinds.size() && k < n) {
      lists.kinds.resize(k);
      lists.counts.resize(k);
    }
    if (n < lists.kinds.size()) {
      lists.kinds.resize(n);
      lists.counts.resize(n);
    }
    for (std::size_t j = 0; j < n; ++j) {
      if (j >= lists.kinds.size()) {
        lists.kinds.push_back(path[j].kind);
        lists.counts.push_back(0);
      }
      if (j == n - 1 && !path[j].continued) {
        std::int64_t& count = lists.counts[j];
        // A positive start sets the count, a negative one sets it to 0, and 0 counts on. Starts of
        // -1, 0, 0 give 0, 1, 2.
        if (path[j].start > 0)
          count = path[j].start;
        else if (path[j].start < 0)
          count = 0;
        else
          count = count == 0 ? 1 : count + 1;
      }
    }
    // Deeper levels left over from an earlier, more deeply nested item are forgotten.
    lists.kinds.resize(n);
    lists.counts.resize(n);
    numbers.push_back(n > 0 && path[n - 1].kind == ListKind::lkOrdered ? lists.counts[n - 1] : 0);
    // A block outside any list ends the lists at this quote depth; counters saved for shallower
    // depths are untouched.
    if (n == 0) lists = {};
  }
  return numbers;
}

}  // namespace torlen
