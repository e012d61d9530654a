/*
 * Steps positions through the document and deletes at the caret, treating blocks and table cells
 * as one sequence of caret places. The stepping functions return a new RichPos and leave the
 * document alone. Deletions keep one order: save the undo step, look up and change the blocks, set
 * the caret, then call finishRichEdit. Single-character deletions in a row can share an undo step
 * through lastEdit, while structural ones, such as joining two blocks, push their own.
 */
#include <algorithm>

#include "richtext/editor/editor.h"
#include "richtext/editor/editor_steps.h"

namespace torlen {
namespace {

// For a table this is the end of the last cell in the last row; a row without cells gives cell 0.
RichPos endOfBlock(const RichDoc& doc, std::int64_t index) {
  const RichBlock& b = richBlockAt(doc, index);
  RichPos pos{index, 0, 0, 0};
  if (isRichTable(b) && !b.rows.empty()) {
    pos.row = static_cast<std::int64_t>(b.rows.size()) - 1;
    pos.cell = std::max<std::int64_t>(static_cast<std::int64_t>(b.rows.back().size()) - 1, 0);
  }
  pos.offset = richTextLen(doc, pos);
  return pos;
}

bool isWordGap(const RichChar& c) { return c.rune == ' ' || c.rune == '\t' || c.rune == '\n'; }

void endStructuralDelete(RichEditor& ed) {
  ed.anchor = ed.caret;
  finishRichEdit(ed);
  ed.pendingStyle = richStyleAt(*ed.doc, ed.caret);
  ed.pendingStyleSet = false;
  ed.lastEdit = RichEditKind::ekNone;
}

// Text joined to a verbatim block loses its styles and links, keeping only the runes. The text
// must not be the target's own, because push_back could move it during the loop.
void appendJoined(RichBlock& to, const RichText& text) {
  const bool plain = isVerbatimBlock(to);
  for (const RichChar& c : text) to.text.push_back(plain ? RichChar{c.rune, 0, 0} : c);
}

// A run of single deletions shares the step its first one pushed. An empty undo stack forces a
// push even within a run, so there is something to return to.
void pushDeleting(RichEditor& ed) {
  if (ed.lastEdit != RichEditKind::ekDeleting || ed.undo.empty())
    pushRichUndo(ed, RichEditKind::ekDeleting);
}

}  // namespace

void selectAllRich(RichEditor& ed) {
  ed.anchor = RichPos{};
  ed.caret = richDocEnd(*ed.doc);
}

// Goes back one character, else to the end of the previous cell, of the previous row's last cell,
// or of the previous block. The start of the document is returned unchanged.
RichPos richPosLeft(const RichDoc& doc, const RichPos& pos) {
  if (pos.offset >= 1) return RichPos{pos.block, pos.row, pos.cell, pos.offset - 1};
  const RichBlock& b = richBlockAt(doc, pos.block);
  if (isRichTable(b)) {
    if (pos.cell >= 1) {
      RichPos out{pos.block, pos.row, pos.cell - 1, 0};
      out.offset = richTextLen(doc, out);
      return out;
    }
    if (pos.row >= 1) {
      const auto& row = b.rows[static_cast<std::size_t>(pos.row - 1)];
      RichPos out{pos.block, pos.row - 1,
                  std::max<std::int64_t>(static_cast<std::int64_t>(row.size()) - 1, 0), 0};
      out.offset = richTextLen(doc, out);
      return out;
    }
  }
  if (pos.block >= 1) return endOfBlock(doc, pos.block - 1);
  return pos;
}

// Mirrors richPosLeft, but enters a cell or block at offset 0. A place without text, such as a
// rule, goes straight to the next block.
RichPos richPosRight(const RichDoc& doc, const RichPos& pos) {
  if (hasRichTextAt(doc, pos) && pos.offset < richTextLen(doc, pos))
    return RichPos{pos.block, pos.row, pos.cell, pos.offset + 1};
  const RichBlock& b = richBlockAt(doc, pos.block);
  if (isRichTable(b) && pos.row < static_cast<std::int64_t>(b.rows.size())) {
    const auto cells = static_cast<std::int64_t>(b.rows[static_cast<std::size_t>(pos.row)].size());
    if (pos.cell + 1 < cells) return RichPos{pos.block, pos.row, pos.cell + 1, 0};
    if (pos.row + 1 < static_cast<std::int64_t>(b.rows.size()))
      return RichPos{pos.block, pos.row + 1, 0, 0};
  }
  if (pos.block + 1 < static_cast<std::int64_t>(doc.blocks.size()))
    return RichPos{pos.block + 1, 0, 0, 0};
  return pos;
}

// Skips the gap before the caret, then the word before that: in "ab cd " offset 6 goes to 5 and
// then to 3. At offset 0 it takes a single step left instead, which can cross into another cell or
// block.
RichPos richWordLeft(const RichDoc& doc, const RichPos& pos) {
  if (!hasRichTextAt(doc, pos) || pos.offset <= 0) return richPosLeft(doc, pos);
  const RichText& t = richTextAt(doc, pos);
  std::int64_t k = std::min<std::int64_t>(pos.offset, static_cast<std::int64_t>(t.size()));
  while (k > 0 && isWordGap(t[static_cast<std::size_t>(k - 1)])) --k;
  while (k > 0 && !isWordGap(t[static_cast<std::size_t>(k - 1)])) --k;
  return RichPos{pos.block, pos.row, pos.cell, k};
}

// Skips the rest of the word and then the gap, so it lands on the start of the next word: in "ab
// cd" offset 0 goes to 2 and then to 3.
RichPos richWordRight(const RichDoc& doc, const RichPos& pos) {
  if (!hasRichTextAt(doc, pos) || pos.offset >= richTextLen(doc, pos))
    return richPosRight(doc, pos);
  const RichText& t = richTextAt(doc, pos);
  const auto n = static_cast<std::int64_t>(t.size());
  std::int64_t k = std::max<std::int64_t>(pos.offset, 0);
  while (k < n && !isWordGap(t[static_cast<std::size_t>(k)])) ++k;
  while (k < n && isWordGap(t[static_cast<std::size_t>(k)])) ++k;
  return RichPos{pos.block, pos.row, pos.cell, k};
}

bool deleteRichSelection(RichEditor& ed) {
  if (!hasRichSelection(ed)) return false;
  pushRichUndo(ed, RichEditKind::ekOther);
  deleteRichRange(ed, richSelStart(ed), richSelEnd(ed));
  finishRichEdit(ed);
  ed.pendingStyle = richStyleAt(*ed.doc, ed.caret);
  ed.pendingStyleSet = false;
  ed.lastEdit = RichEditKind::ekNone;
  return true;
}

// At the start of a block one press takes away one thing, tried in this order: heading style, an
// empty verbatim block's kind, a list level, a quote level. Only a block with none of these left
// reaches the block before it.
void richBackspace(RichEditor& ed) {
  if (hasRichSelection(ed)) {
    deleteRichSelection(ed);
    return;
  }
  RichDoc& doc = *ed.doc;
  if (ed.caret.offset >= 1 && hasRichTextAt(doc, ed.caret)) {
    pushDeleting(ed);
    RichText& t = richTextAt(doc, ed.caret);
    t.erase(t.begin() + (ed.caret.offset - 1));
    --ed.caret.offset;
    ed.anchor = ed.caret;
    finishRichEdit(ed);
    ed.pendingStyle = richStyleAt(*ed.doc, ed.caret);
    ed.pendingStyleSet = false;
    return;
  }
  pushRichUndo(ed, RichEditKind::ekOther);
  const std::int64_t i = ed.caret.block;
  RichBlock& b = richBlockAt(doc, i);
  // Cells are not joined: at the start of a cell the caret just moves to the end of the previous
  // one, and in the first cell it stays.
  if (isRichTable(b)) {
    if (ed.caret.cell >= 1 || ed.caret.row >= 1) ed.caret = richPosLeft(doc, ed.caret);
    ed.anchor = ed.caret;
    ed.pendingStyle = richStyleAt(doc, ed.caret);
    ed.pendingStyleSet = false;
    ed.lastEdit = RichEditKind::ekNone;
    return;
  }
  if (b.kind == RichBlockKind::rbHeading) {
    b.kind = RichBlockKind::rbParagraph;
  } else if (isVerbatimBlock(b) && b.text.empty()) {
    b.kind = RichBlockKind::rbParagraph;
  } else if (!b.listPath.empty()) {
    // A block that showed its marker becomes a continuation of the outer item rather than a new
    // item there. One that was already continued leaves the outer level's flag as it was.
    const bool showedMarker = !b.listPath.back().continued;
    b.listPath.pop_back();
    if (showedMarker && !b.listPath.empty()) b.listPath.back().continued = true;
  } else if (b.quoteDepth > 0) {
    --b.quoteDepth;
  } else if (i > 0) {
    RichBlock& p = richBlockAt(doc, i - 1);
    if (p.kind == RichBlockKind::rbRule) {
      doc.blocks.erase(doc.blocks.begin() + (i - 1));
      ed.caret = RichPos{i - 1, 0, 0, 0};
    } else if (isRichTable(p)) {
      // A table takes in no text from outside, so only an empty text block is removed. Otherwise
      // the block stays and just the caret moves into the last cell.
      if (hasText(b) && b.text.empty()) doc.blocks.erase(doc.blocks.begin() + i);
      ed.caret = endOfBlock(doc, i - 1);
    } else {
      // The join offset is read before the text grows: "ab" followed by "cd" gives "abcd" with the
      // caret at 2.
      const auto joinAt = static_cast<std::int64_t>(p.text.size());
      appendJoined(p, b.text);
      doc.blocks.erase(doc.blocks.begin() + i);
      ed.caret = RichPos{i - 1, 0, 0, joinAt};
    }
  }
  endStructuralDelete(ed);
}

void richDeleteForward(RichEditor& ed) {
  if (hasRichSelection(ed)) {
    deleteRichSelection(ed);
    return;
  }
  RichDoc& doc = *ed.doc;
  if (hasRichTextAt(doc, ed.caret) && ed.caret.offset < richTextLen(doc, ed.caret)) {
    pushDeleting(ed);
    RichText& t = richTextAt(doc, ed.caret);
    t.erase(t.begin() + ed.caret.offset);
    finishRichEdit(ed);
    return;
  }
  const std::int64_t i = ed.caret.block;
  RichBlock& b = richBlockAt(doc, i);
  if (isRichTable(b)) return;
  if (b.kind == RichBlockKind::rbRule) {
    pushRichUndo(ed, RichEditKind::ekOther);
    doc.blocks.erase(doc.blocks.begin() + i);
    finishRichEdit(ed);
    ed.pendingStyle = richStyleAt(*ed.doc, ed.caret);
    ed.pendingStyleSet = false;
    ed.lastEdit = RichEditKind::ekNone;
    return;
  }
  // At the end of the last block there is nothing to join, so it returns before an undo step is
  // pushed.
  if (i + 1 >= static_cast<std::int64_t>(doc.blocks.size())) return;
  pushRichUndo(ed, RichEditKind::ekOther);
  RichBlock& n = richBlockAt(doc, i + 1);
  if (n.kind == RichBlockKind::rbRule) {
    doc.blocks.erase(doc.blocks.begin() + (i + 1));
  } else if (isRichTable(n)) {
    // Removing the empty block moves the table to index i, hence the caret in its first cell. A
    // block with text before a table is left as it is.
    if (b.text.empty()) {
      doc.blocks.erase(doc.blocks.begin() + i);
      ed.caret = RichPos{i, 0, 0, 0};
    }
  } else {
    // The following block's text is joined on and its own kind, list path and quote depth go with
    // it. The caret keeps its offset, which is now the place of the join.
    const RichText moved = n.text;
    appendJoined(b, moved);
    doc.blocks.erase(doc.blocks.begin() + (i + 1));
  }
  ed.anchor = ed.caret;
  finishRichEdit(ed);
}

}  // namespace torlen
