/*
 * Deletes a range, and inserts styled text or a picture, in the editor's document, leaving caret
 * and anchor together. A deletion inside one block goes through deleteInOneBlock; one across
 * blocks cuts the end of the first block, then joins, replaces or removes blocks by the kind of
 * the last one. Offsets into text are checked before characters go. deleteRichRange and
 * insertRichText neither record an undo step nor call finishRichEdit; that is left to the caller,
 * in the order insertRichImage shows: record, delete the selection, insert, finish.
 */
#include <algorithm>
#include <limits>

#include "base/errors.h"
#include "richtext/editor/editor.h"
#include "richtext/editor/editor_steps.h"

namespace torlen {
namespace {

bool isTextBlock(const RichBlock& block) { return hasText(block); }

// The text at pos with pos's offset checked against it.
RichText& checkedText(RichDoc& doc, const RichPos& pos) {
  RichText& text = richTextAt(doc, pos);
  // An offset equal to the size is valid, being the place after the last character: a text of 5
  // characters takes 0 to 5.
  if (pos.offset < 0 || pos.offset > static_cast<std::int64_t>(text.size()))
    throw IndexError("rich-text offset " + std::to_string(pos.offset) + " outside its text");
  return text;
}

// The count must not pass the size, since resize would then append blank characters; callers check
// the offset first.
void keepHead(RichText& text, std::int64_t count) { text.resize(static_cast<std::size_t>(count)); }

void dropHead(RichText& text, std::int64_t count) {
  text.erase(text.begin(), text.begin() + count);
}

RichText tailOf(const RichText& text, std::int64_t from) {
  return RichText(text.begin() + from, text.end());
}

void removeBlocks(RichDoc& doc, std::int64_t first, std::int64_t stop) {
  // The range is half-open and may be empty, as when two neighbouring blocks have nothing between
  // them (f + 1 equals l).
  if (stop <= first) return;
  doc.blocks.erase(doc.blocks.begin() + first, doc.blocks.begin() + stop);
}

// Cells of a table in row-major order, between two cells inclusive.
template <typename F>
void forCells(RichBlock& table, std::int64_t row0, std::int64_t cell0, std::int64_t row1,
              std::int64_t cell1, F&& f) {
  for (std::int64_t r = row0; r <= row1 && r < static_cast<std::int64_t>(table.rows.size()); ++r) {
    RichRow& row = table.rows[static_cast<std::size_t>(r)];
    for (std::int64_t c = 0; c < static_cast<std::int64_t>(row.size()); ++c) {
      // The cell limits count only in the first and last row; rows between are taken whole. From
      // (0,1) to (2,0) in three columns this visits (0,1), (0,2), the whole of row 1, and (2,0).
      if (r == row0 && c < cell0) continue;
      if (r == row1 && c > cell1) continue;
      f(r, c, row[static_cast<std::size_t>(c)]);
    }
  }
}

void deleteInOneBlock(RichEditor& ed, const RichPos& from, const RichPos& to) {
  RichDoc& doc = *ed.doc;
  RichBlock& block = richBlockAt(doc, from.block);
  if (block.kind == RichBlockKind::rbRule) return;
  if (block.kind != RichBlockKind::rbTable || sameRichText(from, to)) {
    RichText& text = checkedText(doc, from);
    checkedText(doc, to);
    // The max turns an end offset before the start into an empty range, which erase accepts,
    // instead of a reversed one.
    text.erase(text.begin() + from.offset, text.begin() + std::max(from.offset, to.offset));
    return;
  }
  // Both ends are checked before a cell changes, so a bad offset raises with the table still
  // whole.
  checkedText(doc, from);
  checkedText(doc, to);
  forCells(block, from.row, from.cell, to.row, to.cell,
           [&](std::int64_t r, std::int64_t c, RichText& t) {
             const bool isFrom = r == from.row && c == from.cell;
             const bool isTo = r == to.row && c == to.cell;
             if (isFrom)
               keepHead(t, from.offset);
             else if (isTo)
               dropHead(t, to.offset);
             else
               t.clear();
           });
}

// Keeps what stands before from; in a table the cells after from's cell are emptied but stay, so
// the grid keeps its shape.
void cutEndOfFirst(RichDoc& doc, const RichPos& from) {
  RichBlock& first = richBlockAt(doc, from.block);
  if (first.kind == RichBlockKind::rbRule) return;
  RichText& text = checkedText(doc, from);
  keepHead(text, from.offset);
  if (first.kind != RichBlockKind::rbTable) return;
  const auto lastRow = static_cast<std::int64_t>(first.rows.size()) - 1;
  // With the largest integer as cell limit no cell of the last row is skipped, whatever its width.
  forCells(first, from.row, from.cell, lastRow, std::numeric_limits<std::int64_t>::max(),
           [&](std::int64_t r, std::int64_t c, RichText& t) {
             if (r != from.row || c != from.cell) t.clear();
           });
}

}  // namespace

void deleteRichRange(RichEditor& ed, const RichPos& from, const RichPos& to) {
  RichDoc& doc = *ed.doc;
  // These two lookups are made only for their range check, which raises before anything is
  // changed.
  richBlockAt(doc, from.block);
  richBlockAt(doc, to.block);
  if (to < from) throw IndexError("rich-text range ends before it starts");
  RichPos caret = from;
  if (from.block == to.block) {
    deleteInOneBlock(ed, from, to);
  } else {
    const RichBlock& lastBlock = richBlockAt(doc, to.block);
    // Checked here because cutEndOfFirst changes the document next; a bad end offset must raise
    // before that.
    if (lastBlock.kind != RichBlockKind::rbRule) checkedText(doc, to);
    cutEndOfFirst(doc, from);
    RichBlock& first = richBlockAt(doc, from.block);
    RichBlock& last = richBlockAt(doc, to.block);
    const std::int64_t f = from.block, l = to.block;
    bool firstRemoved = false;
    if (isTextBlock(last)) {
      // Copied out first, because last refers to a block that the removal below may release.
      RichText tail = tailOf(last.text, to.offset);
      if (isTextBlock(first)) {
        if (isVerbatimBlock(first))
          for (RichChar& c : tail) c = RichChar{c.rune, 0, 0};
        first.text.insert(first.text.end(), tail.begin(), tail.end());
        removeBlocks(doc, f + 1, l + 1);
      } else if (first.kind == RichBlockKind::rbRule) {
        // A rule has no text to join, so a copy of the last block holding only the tail takes its
        // slot and keeps the last block's own kind and nesting.
        RichBlockRef copy = cloneRichBlock(last);
        copy->text = std::move(tail);
        doc.blocks[static_cast<std::size_t>(f)] = std::move(copy);
        removeBlocks(doc, f + 1, l + 1);
        firstRemoved = true;
      } else {
        // Text does not flow into a table cell: the last block stays as a block of its own, and
        // only the blocks between go.
        last.text = std::move(tail);
        removeBlocks(doc, f + 1, l);
      }
    } else if (last.kind == RichBlockKind::rbTable) {
      forCells(last, 0, 0, to.row, to.cell, [&](std::int64_t r, std::int64_t c, RichText& t) {
        if (r == to.row && c == to.cell)
          dropHead(t, to.offset);
        else
          t.clear();
      });
      // A rule at the start of the range is deleted with the blocks between, while a table or text
      // block there stays.
      const bool dropFirst = first.kind == RichBlockKind::rbRule;
      removeBlocks(doc, dropFirst ? f : f + 1, l);
      firstRemoved = dropFirst;
    } else {
      const bool dropFirst = first.kind == RichBlockKind::rbRule;
      removeBlocks(doc, dropFirst ? f : f + 1, l + 1);
      firstRemoved = dropFirst;
    }
    // The caret goes to the block now at the rule's index, or to the last block if none follows.
    // With rules at 1 and 2 of three blocks, one block is left and min(1, 0) gives 0. An emptied
    // document gives -1, which the next step replaces.
    if (firstRemoved)
      caret = RichPos{std::min<std::int64_t>(f, static_cast<std::int64_t>(doc.blocks.size()) - 1),
                      0, 0, 0};
  }
  if (doc.blocks.empty()) {
    doc.blocks.push_back(std::make_shared<RichBlock>());
    caret = RichPos{};
  }
  ed.caret = ed.anchor = caret;
}

void insertRichText(RichEditor& ed, std::string_view text, RichStyle style, std::int64_t link) {
  RichDoc& doc = *ed.doc;
  const RichBlock& at = richBlockAt(doc, ed.caret.block);
  if (at.kind == RichBlockKind::rbRule) {
    // Typing on a rule goes into a new paragraph after it, in the same quote and list item.
    auto paragraph = std::make_shared<RichBlock>();
    paragraph->quoteDepth = at.quoteDepth;
    paragraph->listPath = at.listPath;
    for (ListLevel& level : paragraph->listPath) level.continued = true;
    doc.blocks.insert(doc.blocks.begin() + ed.caret.block + 1, std::move(paragraph));
    ed.caret = RichPos{ed.caret.block + 1, 0, 0, 0};
  }
  // Looked up again, since the caret may have moved to the new paragraph above.
  const RichBlock& block = richBlockAt(doc, ed.caret.block);
  const bool inTable = block.kind == RichBlockKind::rbTable;
  const bool verbatim = isVerbatimBlock(block);
  RichText chars;
  for (const RichChar& c : richTextFromString(text, style, link)) {
    // Dropping carriage returns makes a CR LF pair one line break.
    if (c.rune == '\r') continue;
    if (verbatim)
      chars.push_back(RichChar{c.rune, 0, 0});
    else if (inTable && c.rune == '\n')
      chars.push_back(RichChar{' ', style, link});
    else
      chars.push_back(c);
  }
  RichText& target = checkedText(doc, ed.caret);
  target.insert(target.begin() + ed.caret.offset, chars.begin(), chars.end());
  // Advances by the characters kept, not by the bytes of text, which differ for multi-byte UTF-8
  // and dropped carriage returns.
  ed.caret.offset += static_cast<std::int64_t>(chars.size());
  ed.anchor = ed.caret;
}

void insertRichImage(RichEditor& ed, const std::string& url, const std::string& alt) {
  // Recorded before the selection goes, so one undo brings back the selection's content and
  // removes the picture.
  pushRichUndo(ed, RichEditKind::ekOther);
  if (hasRichSelection(ed)) deleteRichRange(ed, richSelStart(ed), richSelEnd(ed));
  RichDoc& doc = *ed.doc;
  // A rule has no text and a verbatim block carries no links, so the picture gets a new paragraph
  // after the block.
  if (!hasRichTextAt(doc, ed.caret) || isVerbatimBlock(richBlockAt(doc, ed.caret.block))) {
    doc.blocks.insert(doc.blocks.begin() + ed.caret.block + 1, std::make_shared<RichBlock>());
    ed.caret = RichPos{ed.caret.block + 1, 0, 0, 0};
  }
  // A picture is a single character, richImageRune, whose link number leads to the entry with its
  // address and alternative text.
  const std::int64_t image = addRichLink(doc, RichLink{url, "", 1, alt});
  RichText& target = checkedText(doc, ed.caret);
  target.insert(target.begin() + ed.caret.offset, RichChar{richImageRune, 0, image});
  ++ed.caret.offset;
  ed.anchor = ed.caret;
  finishRichEdit(ed);
}

}  // namespace torlen
