/*
 * Keeps the editor's state: block lookup, positions, selection, undo history and the repair that
 * ends an edit. A command calls pushRichUndo before it changes the document and finishRichEdit
 * after. pushRichUndo stores a full copy as the newest undo step and first shrinks the previous
 * one to its difference from the present document. richUndo and richRedo both run restore, which
 * applies the last step of one list and puts its reverse on the other. undoBytes is the sum of the
 * bytes of both lists, so code that adds, drops or resizes a step must adjust it.
 */
#include <algorithm>
#include <limits>
#include <utility>

#include "base/errors.h"
#include "richtext/editor/editor.h"
#include "richtext/editor/editor_steps.h"

namespace torlen {

RichBlock& richBlockAt(RichDoc& doc, std::int64_t index) {
  if (index < 0 || index >= static_cast<std::int64_t>(doc.blocks.size()))
    throw IndexError("rich-text block " + std::to_string(index) + " outside the document");
  return *doc.blocks[static_cast<std::size_t>(index)];
}

const RichBlock& richBlockAt(const RichDoc& doc, std::int64_t index) {
  // Shares the range check of the other overload; the const_cast changes nothing, as the result is
  // handed out as const again.
  return richBlockAt(const_cast<RichDoc&>(doc), index);
}

RichDocRef newBlankRichDoc() {
  auto doc = std::make_shared<RichDoc>();
  doc->blocks.push_back(std::make_shared<RichBlock>());
  return doc;
}

RichEditorRef newRichEditor(std::string_view markdown) {
  auto ed = std::make_shared<RichEditor>();
  ed->doc = markdown.empty() ? newBlankRichDoc() : richDocFromMarkdown(markdown);
  // Repairs parsed documents too, so that commands find at least one block and rectangular tables
  // from the start.
  normalizeRichDoc(*ed->doc);
  return ed;
}

std::string richEditorMarkdown(const RichEditor& ed, RichMarkdownCache* cache) {
  return richDocToMarkdown(*ed.doc, cache);
}

RichDocRef cloneRichDoc(const RichDoc& doc) {
  auto copy = std::make_shared<RichDoc>();
  copy->links = doc.links;
  copy->blocks.reserve(doc.blocks.size());
  // Blocks are cloned and not shared, because edits change blocks in place and would otherwise
  // reach into the copy.
  for (const RichBlockRef& b : doc.blocks) copy->blocks.push_back(cloneRichBlock(*b));
  return copy;
}

std::int64_t richSnapshotBytes(const RichDoc& doc) {
  std::int64_t chars = 0, cells = 0;
  for (const RichBlockRef& b : doc.blocks) {
    chars += static_cast<std::int64_t>(b->text.size());
    for (const RichRow& row : b->rows) {
      cells += static_cast<std::int64_t>(row.size());
      for (const RichText& cell : row) chars += static_cast<std::int64_t>(cell.size());
    }
  }
  // One paragraph of 10 characters counts 10 * 16 + 128 = 288. Links are not in this sum;
  // changeBytes adds them for a step that holds them.
  return chars * 16 + static_cast<std::int64_t>(doc.blocks.size()) * 128 + cells * 32;
}

// ---- Positions ----

std::int64_t richTextLen(const RichDoc& doc, const RichPos& pos) {
  return hasRichTextAt(doc, pos) ? static_cast<std::int64_t>(richTextAt(doc, pos).size()) : 0;
}

// Clamps from the outside in, since each bound depends on the part before it: block, then row,
// then cell, then offset. In a table of 2 rows and 3 columns, row 5 and cell 9 become row 1 and
// cell 2. Outside tables row and cell come out as 0.
RichPos clampRichPos(const RichDoc& doc, const RichPos& pos) {
  RichPos out;
  const auto blocks = static_cast<std::int64_t>(doc.blocks.size());
  out.block = std::clamp<std::int64_t>(pos.block, 0, std::max<std::int64_t>(blocks - 1, 0));
  // Without blocks there is nothing to look up, and the start position is the answer.
  if (blocks == 0) return out;
  const RichBlock& block = richBlockAt(doc, out.block);
  if (block.kind == RichBlockKind::rbTable && !block.rows.empty()) {
    out.row =
        std::clamp<std::int64_t>(pos.row, 0, static_cast<std::int64_t>(block.rows.size()) - 1);
    const auto cells =
        static_cast<std::int64_t>(block.rows[static_cast<std::size_t>(out.row)].size());
    out.cell = std::clamp<std::int64_t>(pos.cell, 0, std::max<std::int64_t>(cells - 1, 0));
  }
  out.offset = std::clamp<std::int64_t>(pos.offset, 0, richTextLen(doc, out));
  return out;
}

RichPos richDocEnd(const RichDoc& doc) {
  const auto last = static_cast<std::int64_t>(doc.blocks.size()) - 1;
  // Needs at least one block, as normalizeRichDoc ensures; in an empty document the index is -1
  // and the lookup raises IndexError.
  const RichBlock& block = richBlockAt(doc, last);
  RichPos end{last, 0, 0, 0};
  if (block.kind == RichBlockKind::rbTable && !block.rows.empty()) {
    end.row = static_cast<std::int64_t>(block.rows.size()) - 1;
    end.cell = std::max<std::int64_t>(static_cast<std::int64_t>(block.rows.back().size()) - 1, 0);
  }
  end.offset = richTextLen(doc, end);
  return end;
}

bool isWordRune(std::int32_t r) {
  if (r < 128)
    return (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || (r >= '0' && r <= '9') || r == '_';
  // Letters beyond ASCII: everything but white space, punctuation and the symbol, control and
  // private blocks.
  if (r < 0xC0) return r == 0xAA || r == 0xB5 || r == 0xBA;
  // The multiplication and division signs stand among the Latin-1 letters and are taken out one by
  // one.
  if (r == 0xD7 || r == 0xF7) return false;
  if (isSpaceRune(r) || isPunctRune(r)) return false;
  if (r >= 0x2000 && r <= 0x2BFF) return false;    // punctuation, symbols, arrows, shapes
  if (r >= 0x3000 && r <= 0x303F) return false;    // CJK punctuation
  if (r >= 0xD800 && r <= 0xF8FF) return false;    // surrogates, private use
  if (r >= 0xFE00 && r <= 0xFE0F) return false;    // variation selectors
  if (r >= 0xFF00 && r <= 0xFF20) return false;    // full-width punctuation and digits
  if (r >= 0xFFF0 && r <= 0xFFFF) return false;    // specials, the picture character among them
  if (r >= 0x1F000 && r <= 0x1FAFF) return false;  // emoji and pictographs
  return r <= 0x10FFFF;
}

std::pair<std::int64_t, std::int64_t> wordRangeAt(const RichDoc& doc, const RichPos& pos) {
  if (!hasRichTextAt(doc, pos)) return {0, 0};
  const RichText& t = richTextAt(doc, pos);
  const auto n = static_cast<std::int64_t>(t.size());
  const std::int64_t o = std::clamp<std::int64_t>(pos.offset, 0, n);
  auto word = [&](std::int64_t i) { return isWordRune(t[static_cast<std::size_t>(i)].rune); };
  // A single character is returned only when neither side of the offset touches a word. In "ab, c"
  // offset 3 gives (3, 4), the space, while offset 2, just behind "ab", falls through and gives
  // (0, 2).
  if (o < n && !word(o) && (o == 0 || !word(o - 1))) return {o, std::min(n, o + 1)};
  // Grows both ways from the offset, so a place inside a word finds all of it. At the end of a
  // text that does not end in a word the range stays empty.
  std::int64_t start = o, stop = o;
  while (start > 0 && word(start - 1)) --start;
  while (stop < n && word(stop)) ++stop;
  return {start, stop};
}

bool isVerbatimBlock(const RichBlock& block) {
  return block.kind == RichBlockKind::rbCodeBlock || block.kind == RichBlockKind::rbHtml;
}

bool isBlockObject(const RichBlock& block) {
  return block.kind != RichBlockKind::rbParagraph && block.kind != RichBlockKind::rbHeading;
}

// ---- Caret and selection ----

bool hasRichSelection(const RichEditor& ed) { return ed.caret != ed.anchor; }
RichPos richSelStart(const RichEditor& ed) { return std::min(ed.caret, ed.anchor); }
RichPos richSelEnd(const RichEditor& ed) { return std::max(ed.caret, ed.anchor); }

std::vector<std::int64_t> selectedBlocks(const RichEditor& ed) {
  std::vector<std::int64_t> out;
  for (std::int64_t b = richSelStart(ed).block; b <= richSelEnd(ed).block; ++b) out.push_back(b);
  return out;
}

// Walks the blocks from the earlier to the later end. Only the block or cell holding an end takes
// that end's offset; the others run from 0 to their full length. Without a selection both ends
// fall in the same text, which gives the one empty span.
std::vector<RichSpan> richSelectionSpans(const RichEditor& ed) {
  const RichPos s = richSelStart(ed), e = richSelEnd(ed);
  std::vector<RichSpan> spans;
  for (std::int64_t b = s.block; b <= e.block; ++b) {
    const RichBlock& block = richBlockAt(*ed.doc, b);
    if (block.kind == RichBlockKind::rbRule) continue;
    if (block.kind != RichBlockKind::rbTable) {
      const auto length = static_cast<std::int64_t>(block.text.size());
      spans.push_back(
          {RichPos{b, 0, 0, 0}, b == s.block ? s.offset : 0, b == e.block ? e.offset : length});
      continue;
    }
    for (std::size_t r = 0; r < block.rows.size(); ++r) {
      for (std::size_t c = 0; c < block.rows[r].size(); ++c) {
        const RichPos cell{b, static_cast<std::int64_t>(r), static_cast<std::int64_t>(c), 0};
        const bool isStart = b == s.block && cell.row == s.row && cell.cell == s.cell;
        const bool isEnd = b == e.block && cell.row == e.row && cell.cell == e.cell;
        // Row and cell compare as a pair, so the selection runs in reading order and is not a
        // rectangle: from (0,1) to (1,0) in a 2 by 2 table it takes just those two cells.
        if (b == s.block && std::pair(cell.row, cell.cell) < std::pair(s.row, s.cell)) continue;
        if (b == e.block && std::pair(cell.row, cell.cell) > std::pair(e.row, e.cell)) continue;
        const auto length = static_cast<std::int64_t>(block.rows[r][c].size());
        spans.push_back({cell, isStart ? s.offset : 0, isEnd ? e.offset : length});
      }
    }
  }
  return spans;
}

std::string selectedRichPlainText(const RichEditor& ed) {
  std::string out;
  for (const RichSpan& span : richSelectionSpans(ed)) {
    if (!out.empty()) out += '\n';
    const RichText& text = richTextAt(*ed.doc, span.pos);
    const RichText part(text.begin() + span.start, text.begin() + span.stop);
    out += richTextToString(part);
  }
  return out;
}

RichStyle richStyleAt(const RichDoc& doc, const RichPos& pos) {
  if (!hasRichTextAt(doc, pos) || isVerbatimBlock(richBlockAt(doc, pos.block))) return 0;
  const RichText& t = richTextAt(doc, pos);
  const auto n = static_cast<std::int64_t>(t.size());
  // Typed text continues the character before it, so typing at the end of a bold word stays bold.
  if (pos.offset > 0 && pos.offset <= n)
    return static_cast<RichStyle>(t[static_cast<std::size_t>(pos.offset - 1)].style & ~rsHtml);
  // At the start of a text the first character gives the style, but without code, so text typed in
  // front of a code span does not join it.
  if (n > 0) return static_cast<RichStyle>(t[0].style & ~(rsCode | rsHtml));
  return 0;
}

void resetPendingStyle(RichEditor& ed) {
  ed.pendingStyle = richStyleAt(*ed.doc, ed.caret);
  ed.pendingStyleSet = false;
  // Clearing lastEdit also ends a run of keystrokes: the next pushRichUndoMerged starts a step of
  // its own.
  ed.lastEdit = RichEditKind::ekNone;
}

void setRichCaret(RichEditor& ed, const RichPos& pos, bool extend) {
  // Clamped before the anchor copies it, so both hold the same valid position when the selection
  // is not extended.
  ed.caret = clampRichPos(*ed.doc, pos);
  if (!extend) ed.anchor = ed.caret;
  resetPendingStyle(ed);
}

// ---- Undo ----

namespace {

RichUndoStep snapshot(const RichEditor& ed) {
  RichUndoStep step;
  step.doc = cloneRichDoc(*ed.doc);
  step.caret = ed.caret;
  step.anchor = ed.anchor;
  step.bytes = richSnapshotBytes(*step.doc);
  return step;
}

// Everything of a block but its text.
bool sameBlockFrame(const RichBlock& a, const RichBlock& b) {
  // Table cells count as part of the frame, so an edit in a cell makes changeBetween keep the
  // whole block, not a stretch of characters. A field of a block that is missing from this
  // comparison would not be brought back by undo when it alone changed.
  return a.kind == b.kind && a.level == b.level && a.info == b.info &&
         a.quoteDepth == b.quoteDepth && a.listPath == b.listPath && a.rows == b.rows &&
         a.aligns == b.aligns && a.noLines == b.noLines;
}

bool sameBlock(const RichBlock& a, const RichBlock& b) {
  // The pointer test spares comparing texts when both documents share the block.
  return &a == &b || (a.text == b.text && sameBlockFrame(a, b));
}

std::int64_t linkBytes(const std::vector<RichLink>& links) {
  std::int64_t bytes = 0;
  for (const RichLink& l : links)
    bytes += 64 + static_cast<std::int64_t>(l.url.size() + l.title.size() + l.alt.size());
  return bytes;
}

std::int64_t changeBytes(const RichUndoStep& step) {
  // A temporary document lets richSnapshotBytes count the kept blocks; it shares them and copies
  // no text. A text step that keeps 5 characters and no links counts 64 + 5 * 16 = 144.
  RichDoc parts;
  parts.blocks = step.blocks;
  return 64 + richSnapshotBytes(parts) + static_cast<std::int64_t>(step.chars.size()) * 16 +
         (step.hasLinks ? linkBytes(step.links) : 0);
}

// The step that brings back wanted from present, with its caret and anchor. It shares the
// blocks of wanted that differ, which nothing changes once wanted is no longer the editor's
// document.
RichUndoStep changeBetween(const RichDoc& wanted, const RichDoc& present, const RichPos& caret,
                           const RichPos& anchor) {
  const RichDoc& older = wanted;
  const RichDoc& newer = present;
  RichUndoStep step;
  step.caret = caret;
  step.anchor = anchor;
  const std::size_t oldCount = older.blocks.size(), newCount = newer.blocks.size();
  const std::size_t shorter = std::min(oldCount, newCount);
  // Equal blocks are skipped from both ends and what is left is the change. If wanted is A B C and
  // present is A X Y C, head and tail are 1, first is 1, count is 2 and blocks holds B.
  std::size_t head = 0, tail = 0;
  while (head < shorter && sameBlock(*older.blocks[head], *newer.blocks[head])) ++head;
  // The limit shorter - head keeps the two runs from overlapping. For A A against A, head takes
  // the one common block and tail stays 0, so the step says to put one A at index 1 in place of
  // none.
  while (tail < shorter - head &&
         sameBlock(*older.blocks[oldCount - 1 - tail], *newer.blocks[newCount - 1 - tail]))
    ++tail;
  step.first = static_cast<std::int64_t>(head);
  step.count = static_cast<std::int64_t>(newCount - head - tail);
  // Only one block standing against one block with the same frame can be told by characters alone;
  // inserted, removed or restyled blocks are kept whole.
  if (oldCount - head - tail == 1 && step.count == 1 &&
      sameBlockFrame(*older.blocks[head], *newer.blocks[head])) {
    // Typing changes one text: only its changed characters are kept.
    const RichText& was = older.blocks[head]->text;
    const RichText& is = newer.blocks[head]->text;
    const std::size_t common = std::min(was.size(), is.size());
    // The same narrowing as for blocks. To get "cat" back from "cart", from is 2 and back is 1, so
    // at is 2, length is 1 and chars is empty: the "r" is to be replaced by nothing.
    std::size_t from = 0, back = 0;
    while (from < common && was[from] == is[from]) ++from;
    while (back < common - from && was[was.size() - 1 - back] == is[is.size() - 1 - back]) ++back;
    step.textOnly = true;
    step.at = static_cast<std::int64_t>(from);
    step.length = static_cast<std::int64_t>(is.size() - from - back);
    step.chars.assign(was.begin() + static_cast<std::ptrdiff_t>(from),
                      was.end() - static_cast<std::ptrdiff_t>(back));
  } else {
    step.blocks.assign(older.blocks.begin() + static_cast<std::ptrdiff_t>(head),
                       older.blocks.end() - static_cast<std::ptrdiff_t>(tail));
  }
  // Links are kept as a whole list, because characters refer to them by number and the numbers
  // must fit the text brought back.
  if (older.links != newer.links) {
    step.hasLinks = true;
    step.links = older.links;
  }
  step.bytes = changeBytes(step);
  return step;
}

// The step's change fits the document it is applied to: its blocks and characters are there.
bool changeFits(const RichDoc& doc, const RichUndoStep& step) {
  // restore asks this before swapChange, which builds iterators from these numbers without
  // checking them again.
  const auto blocks = static_cast<std::int64_t>(doc.blocks.size());
  if (step.first < 0 || step.count < 0 || step.first + step.count > blocks) return false;
  if (!step.textOnly) return true;
  if (step.count != 1) return false;
  const auto chars =
      static_cast<std::int64_t>(doc.blocks[static_cast<std::size_t>(step.first)]->text.size());
  return step.at >= 0 && step.length >= 0 && step.at + step.length <= chars;
}

// Puts the step's state in place of the document's, in place; the step then holds the
// document's state it replaced, as a step towards the other side.
void swapChange(RichDoc& doc, RichUndoStep& step) {
  // Applying the step twice gives the document back. With "cart" and a step of at 2, length 1 and
  // no characters, the text becomes "cat" and the step now holds "r" with length 0, which turns
  // "cat" into "cart" again. first and at stay as they are, since what stands before the change is
  // the same on both sides.
  if (step.textOnly) {
    RichText& text = doc.blocks[static_cast<std::size_t>(step.first)]->text;
    const auto begin = text.begin() + static_cast<std::ptrdiff_t>(step.at);
    const auto end = begin + static_cast<std::ptrdiff_t>(step.length);
    // Copied before the erase, which destroys these characters; the insert then uses the iterator
    // erase returns, as the old ones are no longer valid.
    RichText replaced(begin, end);
    const auto at = text.erase(begin, end);
    text.insert(at, step.chars.begin(), step.chars.end());
    step.length = static_cast<std::int64_t>(step.chars.size());
    step.chars = std::move(replaced);
  } else {
    const auto begin = doc.blocks.begin() + static_cast<std::ptrdiff_t>(step.first);
    const auto end = begin + static_cast<std::ptrdiff_t>(step.count);
    // Only references move here: the blocks themselves pass between document and step uncopied.
    std::vector<RichBlockRef> replaced(begin, end);
    const auto at = doc.blocks.erase(begin, end);
    doc.blocks.insert(at, step.blocks.begin(), step.blocks.end());
    step.count = static_cast<std::int64_t>(step.blocks.size());
    step.blocks = std::move(replaced);
  }
  if (step.hasLinks) std::swap(doc.links, step.links);
  // The step now holds the other side, which may be larger or smaller, so its size is counted
  // afresh.
  step.bytes = changeBytes(step);
}

// The newest undo step, while it still holds the whole document, keeps only what tells it from
// the document as it is now.
void keepOnlyTheChange(RichEditor& ed) {
  // Steps without a document have been narrowed already, as happens to the newest one once the
  // step after it was undone.
  if (ed.undo.empty() || !ed.undo.back().doc) return;
  RichUndoStep& newest = ed.undo.back();
  RichUndoStep change = changeBetween(*newest.doc, *ed.doc, newest.caret, newest.anchor);
  // Moves the total by the difference between the two sizes, before the assignment below
  // overwrites the old one.
  ed.undoBytes += change.bytes - newest.bytes;
  newest = std::move(change);
}

// The list must not be empty. The step's bytes are subtracted before it is erased, so that the
// total goes on matching the lists.
void dropFront(std::vector<RichUndoStep>& steps, std::int64_t& bytes) {
  bytes -= steps.front().bytes;
  steps.erase(steps.begin());
}

// Oldest undo steps go first, then the redo steps furthest from the present; the newest step of
// the list just added to always stays.
void keepUndoBound(RichEditor& ed, bool keepNewestRedo) {
  // After an undo the newest step is on the redo list, so the undo list may be emptied and one
  // redo step stays. After an edit or a redo one undo step stays, even if it alone passes the
  // bound.
  while (ed.undoBytes > kRichUndoBytes && ed.undo.size() > (keepNewestRedo ? 0u : 1u))
    dropFront(ed.undo, ed.undoBytes);
  while (ed.undoBytes > kRichUndoBytes && ed.redo.size() > 1) dropFront(ed.redo, ed.undoBytes);
}

void raiseVersion(RichEditor& ed) {
  // Tested before the increment, because overflowing a signed integer is undefined.
  if (ed.version == std::numeric_limits<std::int64_t>::max())
    throw OverflowError("rich-text editor version passed its maximum");
  ++ed.version;
}

void forgetHistory(RichEditor& ed) {
  ed.undo.clear();
  ed.redo.clear();
  ed.undoBytes = 0;
}

// Takes the last step of from, brings back its state and leaves the reverse step on to. The list
// must not be empty, which richUndo and richRedo check. The step's bytes leave the total on the
// way out, and those of its reverse are added at the end.
void restore(RichEditor& ed, std::vector<RichUndoStep>& from, std::vector<RichUndoStep>& to) {
  RichUndoStep step = std::move(from.back());
  from.pop_back();
  ed.undoBytes -= step.bytes;
  RichUndoStep back;
  if (step.doc) {
    // The newest step's whole document: the way back is what tells the two apart.
    back = changeBetween(*ed.doc, *step.doc, ed.caret, ed.anchor);
    ed.doc = std::move(step.doc);
  } else if (changeFits(*ed.doc, step)) {
    swapChange(*ed.doc, step);
    back = std::move(step);
    // The swaps put the step's caret and anchor into the editor and leave the present ones in the
    // reverse step. step was moved from, so it gets both again for the clamping below, which the
    // two branches share.
    std::swap(back.caret, ed.caret);
    std::swap(back.anchor, ed.anchor);
    step.caret = ed.caret;
    step.anchor = ed.anchor;
  } else {
    // The document was changed past the editor: its history no longer leads to it.
    forgetHistory(ed);
    // Leaves the document, caret, version and changed flag as they are; only the history is gone.
    return;
  }
  ed.caret = clampRichPos(*ed.doc, step.caret);
  ed.anchor = clampRichPos(*ed.doc, step.anchor);
  ed.undoBytes += back.bytes;
  to.push_back(std::move(back));
  ed.lastEdit = RichEditKind::ekNone;
  ed.changed = true;
  raiseVersion(ed);
}

}  // namespace

void pushRichUndo(RichEditor& ed, RichEditKind kind) {
  // Must come before the new snapshot: the document is still in the state that the previous edit
  // left, which is what the previous step is measured against.
  keepOnlyTheChange(ed);
  RichUndoStep step = snapshot(ed);
  ed.undoBytes += step.bytes;
  ed.undo.push_back(std::move(step));
  // A call adds one step and restore only moves steps between the lists, so dropping one is enough
  // to hold the limit.
  if (ed.undo.size() > kRichUndoLimit) dropFront(ed.undo, ed.undoBytes);
  // A new edit leaves the states that the redo steps lead to, so they are dropped, with their
  // bytes taken off the total first.
  for (const RichUndoStep& s : ed.redo) ed.undoBytes -= s.bytes;
  ed.redo.clear();
  keepUndoBound(ed, false);
  ed.lastEdit = kind;
}

// A merged keystroke records nothing: the snapshot from the start of the run stays the newest
// step, and one undo goes back to there. Edits of kind ekOther do not merge.
void pushRichUndoMerged(RichEditor& ed, RichEditKind kind) {
  const bool merges = (kind == RichEditKind::ekTyping || kind == RichEditKind::ekDeleting) &&
                      kind == ed.lastEdit && !ed.undo.empty();
  if (!merges) pushRichUndo(ed, kind);
}

void richUndo(RichEditor& ed) {
  if (ed.undo.empty()) return;
  restore(ed, ed.undo, ed.redo);
  keepUndoBound(ed, true);
}

void richRedo(RichEditor& ed) {
  if (ed.redo.empty()) return;
  restore(ed, ed.redo, ed.undo);
  keepUndoBound(ed, false);
}

bool canRichUndo(const RichEditor& ed) { return !ed.undo.empty(); }
bool canRichRedo(const RichEditor& ed) { return !ed.redo.empty(); }

// Repair comes before clamping, since it can remove list levels, fill table rows or add a block,
// and the positions must fit the result. The version is raised first, so an overflow raises before
// the repair.
void finishRichEdit(RichEditor& ed) {
  raiseVersion(ed);
  normalizeRichDoc(*ed.doc);
  ed.caret = clampRichPos(*ed.doc, ed.caret);
  ed.anchor = clampRichPos(*ed.doc, ed.anchor);
  ed.changed = true;
}

// ---- Repair ----

namespace {

void normalizeTable(RichBlock& block) {
  // A table without rows gets one row with one empty cell, so a caret in it has a text to stand
  // in.
  if (block.rows.empty()) block.rows.push_back(RichRow(1));
  std::size_t width = 1;
  for (const RichRow& row : block.rows) width = std::max(width, row.size());
  // Short rows are filled with empty cells up to the widest: rows of 2 and 3 cells both end with
  // 3. No cell is cut, but alignments beyond the width are.
  for (RichRow& row : block.rows) row.resize(width);
  block.aligns.resize(width, MdAlign::alignNone);
}

bool levelBacked(const RichBlock* before, const RichBlock& block, std::size_t j) {
  // Level j can go on from the block before only at the same quote depth and when that block is at
  // least as deep and has the same list kinds from level 0 to j. A bulleted level inside a
  // numbered one is not backed by two bulleted levels.
  if (!before || before->quoteDepth != block.quoteDepth || before->listPath.size() <= j)
    return false;
  for (std::size_t k = 0; k <= j; ++k)
    if (before->listPath[k].kind != block.listPath[k].kind) return false;
  return true;
}

}  // namespace

void normalizeRichDoc(RichDoc& doc) {
  if (doc.blocks.empty()) doc.blocks.push_back(std::make_shared<RichBlock>());
  // Points to the block before after its own repair, so one pass from front to back is enough: a
  // level cut there is already missing when the next block is checked.
  const RichBlock* before = nullptr;
  for (const RichBlockRef& ref : doc.blocks) {
    RichBlock& block = *ref;
    block.level = std::clamp<std::int64_t>(block.level, 1, 6);
    block.quoteDepth = std::max<std::int64_t>(block.quoteDepth, 0);
    if (block.kind == RichBlockKind::rbTable) normalizeTable(block);
    // The reader reads at most this many containers around a block: list levels go first,
    // innermost first, then quotes.
    std::vector<ListLevel>& path = block.listPath;
    const auto nesting = block.quoteDepth + static_cast<std::int64_t>(path.size());
    if (nesting > kRichNestingLimit) {
      // With 30 quotes and 5 list levels, 2 levels are kept and the quotes stay. With 40 quotes no
      // level is kept and the quotes drop to 32.
      const auto keepLevels =
          static_cast<std::size_t>(std::max<std::int64_t>(0, kRichNestingLimit - block.quoteDepth));
      if (path.size() > keepLevels) path.resize(keepLevels);
      block.quoteDepth = std::min(block.quoteDepth, kRichNestingLimit);
    }
    for (std::size_t j = 0; j < path.size(); ++j) {
      ListLevel& level = path[j];
      if (level.kind != ListKind::lkOrdered) level.start = 0;
      const bool inner = j + 1 == path.size();
      // An innermost level that is not continued starts a new item and needs nothing before it.
      // Outer levels are checked either way, because the item they stand for must have begun in an
      // earlier block.
      if (!level.continued && inner) continue;
      if (levelBacked(before, block, j)) continue;
      level.continued = false;
      // An outer level without backing becomes a new item itself and the deeper levels are cut
      // off: three levels in the first block of a document shrink to one.
      if (!inner) {
        path.resize(j + 1);
        break;
      }
    }
    before = &block;
  }
}

}  // namespace torlen
