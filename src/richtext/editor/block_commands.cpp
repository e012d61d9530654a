/*
 * Inserts blocks at the caret or at an index, and reshapes the table the caret is in. The commands
 * push an undo state before their first change and call finishRichEdit after their last;
 * insertRichBlock does neither and relies on its caller for both. Table commands fetch the table
 * through richTableAtCaret and return without an undo entry when the caret is elsewhere. Inserting
 * and deleting collapse the selection by leaving the anchor on the caret.
 */
#include <algorithm>

#include "base/errors.h"
#include "richtext/editor/editor.h"
#include "richtext/editor/editor_steps.h"

namespace torlen {
namespace {

RichRow& rowAt(RichBlock& table, std::int64_t row) {
  if (row < 0 || row >= static_cast<std::int64_t>(table.rows.size()))
    throw IndexError("table row " + std::to_string(row) + " outside the table");
  return table.rows[static_cast<std::size_t>(row)];
}

// Row 0 alone sets the width. Other rows may differ in length, so the column commands test each
// row's own size as well.
std::int64_t columnCount(const RichBlock& table) {
  return table.rows.empty() ? 0 : static_cast<std::int64_t>(table.rows[0].size());
}

void removeTableAtCaret(RichEditor& ed) {
  RichDoc& doc = *ed.doc;
  doc.blocks.erase(doc.blocks.begin() + ed.caret.block);
  // The caret keeps its block number unless the table was last: removing block 4 of 0 to 4 moves
  // it to 3. The floor of 0 covers a document left with no blocks. The anchor is left to the
  // caller.
  const auto last = std::max<std::int64_t>(static_cast<std::int64_t>(doc.blocks.size()) - 1, 0);
  ed.caret = RichPos{std::min(ed.caret.block, last), 0, 0, 0};
}

}  // namespace

// Places nb at the caret, splitting a paragraph or heading if needed, and gives it the nesting of
// the caret's block. The block passed in is itself stored and changed, not a copy, so the caller
// must not reuse it elsewhere.
void insertRichBlock(RichEditor& ed, RichBlockRef nb) {
  RichDoc& doc = *ed.doc;
  const std::int64_t i = ed.caret.block;
  RichBlock& s = richBlockAt(doc, i);
  // Depth and path are copied now because erasing the caret's block below can destroy the object s
  // refers to.
  const std::int64_t depth = s.quoteDepth;
  const std::vector<ListLevel> path = continuedListPath(s.listPath);
  std::int64_t p = i + 1;
  if (s.kind == RichBlockKind::rbParagraph || s.kind == RichBlockKind::rbHeading) {
    const auto length = static_cast<std::int64_t>(s.text.size());
    const std::int64_t o = std::clamp<std::int64_t>(ed.caret.offset, 0, length);
    // An empty paragraph or heading is replaced by the new block rather than left beside it.
    if (length == 0) {
      doc.blocks.erase(doc.blocks.begin() + i);
      p = i;
    } else if (o >= length) {
      p = i + 1;
    } else if (o == 0) {
      p = i;
    } else {
      // Text "abcd" with the caret at 2 leaves "ab" in block i and puts "cd" in block i + 1; the
      // new block then goes between them. The second half is copied before the resize cuts it off.
      auto second = std::make_shared<RichBlock>();
      second->kind = s.kind;
      second->level = s.level;
      second->quoteDepth = s.quoteDepth;
      second->listPath = path;
      second->text.assign(s.text.begin() + o, s.text.end());
      s.text.resize(static_cast<std::size_t>(o));
      doc.blocks.insert(doc.blocks.begin() + i + 1, std::move(second));
      p = i + 1;
    }
  }
  nb->quoteDepth = depth;
  nb->listPath = path;
  const bool rule = nb->kind == RichBlockKind::rbRule;
  doc.blocks.insert(doc.blocks.begin() + p, nb);
  const std::int64_t q = p + 1;
  const bool last = q >= static_cast<std::int64_t>(doc.blocks.size());
  // At the document's end, or before a rule or table, a default block is added so that a place for
  // text follows. It also guarantees that q exists when the caret moves there after a rule.
  if (last || doc.blocks[static_cast<std::size_t>(q)]->kind == RichBlockKind::rbRule ||
      doc.blocks[static_cast<std::size_t>(q)]->kind == RichBlockKind::rbTable) {
    auto after = std::make_shared<RichBlock>();
    after->quoteDepth = depth;
    after->listPath = path;
    doc.blocks.insert(doc.blocks.begin() + q, std::move(after));
  }
  // A rule has no text to hold the caret, so the caret goes to the block after it; other kinds
  // receive the caret themselves.
  ed.caret = ed.anchor = RichPos{rule ? q : p, 0, 0, 0};
}

void insertRichRule(RichEditor& ed) {
  pushRichUndo(ed, RichEditKind::ekOther);
  // The selection goes first, since deleting it decides where the caret, and so the rule, ends up.
  // The undo state above precedes both changes.
  if (hasRichSelection(ed)) deleteRichRange(ed, richSelStart(ed), richSelEnd(ed));
  auto rule = std::make_shared<RichBlock>();
  rule->kind = RichBlockKind::rbRule;
  insertRichBlock(ed, std::move(rule));
  finishRichEdit(ed);
  resetPendingStyle(ed);
}

void insertRichTable(RichEditor& ed, std::int64_t rows, std::int64_t cols) {
  pushRichUndo(ed, RichEditKind::ekOther);
  if (hasRichSelection(ed)) deleteRichRange(ed, richSelStart(ed), richSelEnd(ed));
  auto table = std::make_shared<RichBlock>();
  table->kind = RichBlockKind::rbTable;
  // Clamping before the cast rules out negative sizes and leaves at least one cell for the caret:
  // a request for 0 by 500 gives 1 row of 100 cells.
  table->rows.assign(static_cast<std::size_t>(std::clamp<std::int64_t>(rows, 1, 1000)),
                     RichRow(static_cast<std::size_t>(std::clamp<std::int64_t>(cols, 1, 100))));
  insertRichBlock(ed, table);
  ed.caret = ed.anchor = RichPos{ed.caret.block, 0, 0, 0};
  finishRichEdit(ed);
  resetPendingStyle(ed);
}

void insertParagraphAt(RichEditor& ed, std::int64_t index) {
  RichDoc& doc = *ed.doc;
  // An index equal to the block count is valid and appends.
  index = std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(doc.blocks.size()));
  pushRichUndo(ed, RichEditKind::ekOther);
  doc.blocks.insert(doc.blocks.begin() + index, std::make_shared<RichBlock>());
  ed.caret = ed.anchor = RichPos{index, 0, 0, 0};
  finishRichEdit(ed);
  resetPendingStyle(ed);
}

// Returns a shared reference, so the table outlives its removal from the document while a command
// still holds it. The result is null when the caret's block is of another kind.
RichBlockRef richTableAtCaret(const RichEditor& ed) {
  richBlockAt(*ed.doc, ed.caret.block);
  const RichBlockRef& block = ed.doc->blocks[static_cast<std::size_t>(ed.caret.block)];
  return block->kind == RichBlockKind::rbTable ? block : nullptr;
}

void insertTableRow(RichEditor& ed, bool below) {
  const RichBlockRef table = richTableAtCaret(ed);
  if (!table) return;
  pushRichUndo(ed, RichEditKind::ekOther);
  // Called only for its bounds check, which the iterator arithmetic below depends on.
  rowAt(*table, ed.caret.row);
  // Row 0 stays first in either direction: inserting above it gives index 1, the same as below it.
  // From row 2, above gives 2 and below gives 3.
  const std::int64_t j = below ? ed.caret.row + 1 : std::max<std::int64_t>(ed.caret.row, 1);
  table->rows.insert(table->rows.begin() + j,
                     RichRow(static_cast<std::size_t>(columnCount(*table))));
  ed.caret.row = j;
  ed.caret.offset = 0;
  ed.anchor = ed.caret;
  finishRichEdit(ed);
}

void insertTableColumn(RichEditor& ed, bool right) {
  const RichBlockRef table = richTableAtCaret(ed);
  if (!table) return;
  pushRichUndo(ed, RichEditKind::ekOther);
  if (ed.caret.cell < 0 || ed.caret.cell >= columnCount(*table))
    throw IndexError("table column " + std::to_string(ed.caret.cell) + " outside the table");
  // A row shorter than k gets its new cell at its end: with k = 2, a row of one cell grows at
  // index 1. The alignment list, which may also be short, is treated the same way.
  const std::int64_t k = right ? ed.caret.cell + 1 : ed.caret.cell;
  for (RichRow& row : table->rows)
    row.insert(row.begin() + std::min<std::int64_t>(k, static_cast<std::int64_t>(row.size())),
               RichText{});
  const auto aligns = static_cast<std::int64_t>(table->aligns.size());
  table->aligns.insert(table->aligns.begin() + std::min(k, aligns), MdAlign::alignNone);
  ed.caret.cell = k;
  ed.caret.offset = 0;
  ed.anchor = ed.caret;
  finishRichEdit(ed);
}

void deleteTableRow(RichEditor& ed) {
  const RichBlockRef table = richTableAtCaret(ed);
  if (!table) return;
  pushRichUndo(ed, RichEditKind::ekOther);
  rowAt(*table, ed.caret.row);
  // The only row cannot be deleted alone, so the whole table goes and removeTableAtCaret picks the
  // new caret.
  if (table->rows.size() > 1) {
    table->rows.erase(table->rows.begin() + ed.caret.row);
    ed.caret.offset = 0;
  } else {
    removeTableAtCaret(ed);
  }
  ed.anchor = ed.caret;
  finishRichEdit(ed);
}

void deleteTableColumn(RichEditor& ed) {
  const RichBlockRef table = richTableAtCaret(ed);
  if (!table) return;
  pushRichUndo(ed, RichEditKind::ekOther);
  if (ed.caret.cell < 0 || ed.caret.cell >= columnCount(*table))
    throw IndexError("table column " + std::to_string(ed.caret.cell) + " outside the table");
  if (columnCount(*table) > 1) {
    // Rows that end before the caret's column have nothing to lose and stay as they are.
    for (RichRow& row : table->rows)
      if (ed.caret.cell < static_cast<std::int64_t>(row.size()))
        row.erase(row.begin() + ed.caret.cell);
    // Alignments are matched to columns by index, so the entry must go too: deleting column 1 of
    // three moves entry 2 to index 1.
    if (ed.caret.cell < static_cast<std::int64_t>(table->aligns.size()))
      table->aligns.erase(table->aligns.begin() + ed.caret.cell);
    ed.caret.offset = 0;
  } else {
    removeTableAtCaret(ed);
  }
  ed.anchor = ed.caret;
  finishRichEdit(ed);
}

void setColumnAlign(RichEditor& ed, MdAlign align) {
  const RichBlockRef table = richTableAtCaret(ed);
  if (!table) return;
  pushRichUndo(ed, RichEditKind::ekOther);
  if (ed.caret.cell < 0) throw IndexError("table column outside the table");
  // The list may be shorter than the table is wide. With the caret in column 2 and an empty list,
  // three alignNone entries are added and the last is then overwritten. The caret and selection
  // stay put.
  while (static_cast<std::int64_t>(table->aligns.size()) <= ed.caret.cell)
    table->aligns.push_back(MdAlign::alignNone);
  table->aligns[static_cast<std::size_t>(ed.caret.cell)] = align;
  finishRichEdit(ed);
}

}  // namespace torlen
