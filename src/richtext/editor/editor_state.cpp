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
  return chars * 16 + static_cast<std::int64_t>(doc.blocks.size()) * 128 + cells * 32;
}

// ---- Positions ----

std::int64_t richTextLen(const RichDoc& doc, const RichPos& pos) {
  return hasRichTextAt(doc, pos) ? static_cast<std::int64_t>(richTextAt(doc, pos).size()) : 0;
}

RichPos clampRichPos(const RichDoc& doc, const RichPos& pos) {
  RichPos out;
  const auto blocks = static_cast<std::int64_t>(doc.blocks.size());
  out.block = std::clamp<std::int64_t>(pos.block, 0, std::max<std::int64_t>(blocks - 1, 0));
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
  if (o < n && !word(o) && (o == 0 || !word(o - 1))) return {o, std::min(n, o + 1)};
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
  if (pos.offset > 0 && pos.offset <= n)
    return static_cast<RichStyle>(t[static_cast<std::size_t>(pos.offset - 1)].style & ~rsHtml);
  if (n > 0) return static_cast<RichStyle>(t[0].style & ~(rsCode | rsHtml));
  return 0;
}

void resetPendingStyle(RichEditor& ed) {
  ed.pendingStyle = richStyleAt(*ed.doc, ed.caret);
  ed.pendingStyleSet = false;
  ed.lastEdit = RichEditKind::ekNone;
}

void setRichCaret(RichEditor& ed, const RichPos& pos, bool extend) {
  ed.caret = clampRichPos(*ed.doc, pos);
  if (!extend) ed.anchor = ed.caret;
  resetPendingStyle(ed);
}

// ---- Undo ----

namespace {

RichUndoStep snapshot(const RichEditor& ed) {
  RichUndoStep step{cloneRichDoc(*ed.doc), ed.caret, ed.anchor, 0};
  step.bytes = richSnapshotBytes(*step.doc);
  return step;
}

void dropFront(std::vector<RichUndoStep>& steps, std::int64_t& bytes) {
  bytes -= steps.front().bytes;
  steps.erase(steps.begin());
}

// Oldest undo steps go first, then the redo steps furthest from the present; the newest step of
// the list just added to always stays.
void keepUndoBound(RichEditor& ed, bool keepNewestRedo) {
  while (ed.undoBytes > kRichUndoBytes && ed.undo.size() > (keepNewestRedo ? 0u : 1u))
    dropFront(ed.undo, ed.undoBytes);
  while (ed.undoBytes > kRichUndoBytes && ed.redo.size() > 1) dropFront(ed.redo, ed.undoBytes);
}

void raiseVersion(RichEditor& ed) {
  if (ed.version == std::numeric_limits<std::int64_t>::max())
    throw OverflowError("rich-text editor version passed its maximum");
  ++ed.version;
}

void restore(RichEditor& ed, std::vector<RichUndoStep>& from, std::vector<RichUndoStep>& to) {
  RichUndoStep current = snapshot(ed);
  ed.undoBytes += current.bytes;
  to.push_back(std::move(current));
  RichUndoStep step = std::move(from.back());
  from.pop_back();
  ed.undoBytes -= step.bytes;
  ed.doc = std::move(step.doc);
  ed.caret = step.caret;
  ed.anchor = step.anchor;
  ed.lastEdit = RichEditKind::ekNone;
  ed.changed = true;
  raiseVersion(ed);
}

}  // namespace

void pushRichUndo(RichEditor& ed, RichEditKind kind) {
  RichUndoStep step = snapshot(ed);
  ed.undoBytes += step.bytes;
  ed.undo.push_back(std::move(step));
  if (ed.undo.size() > kRichUndoLimit) dropFront(ed.undo, ed.undoBytes);
  for (const RichUndoStep& s : ed.redo) ed.undoBytes -= s.bytes;
  ed.redo.clear();
  keepUndoBound(ed, false);
  ed.lastEdit = kind;
}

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
  if (block.rows.empty()) block.rows.push_back(RichRow(1));
  std::size_t width = 1;
  for (const RichRow& row : block.rows) width = std::max(width, row.size());
  for (RichRow& row : block.rows) row.resize(width);
  block.aligns.resize(width, MdAlign::alignNone);
}

bool levelBacked(const RichBlock* before, const RichBlock& block, std::size_t j) {
  if (!before || before->quoteDepth != block.quoteDepth || before->listPath.size() <= j)
    return false;
  for (std::size_t k = 0; k <= j; ++k)
    if (before->listPath[k].kind != block.listPath[k].kind) return false;
  return true;
}

}  // namespace

void normalizeRichDoc(RichDoc& doc) {
  if (doc.blocks.empty()) doc.blocks.push_back(std::make_shared<RichBlock>());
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
      const auto keepLevels =
          static_cast<std::size_t>(std::max<std::int64_t>(0, kRichNestingLimit - block.quoteDepth));
      if (path.size() > keepLevels) path.resize(keepLevels);
      block.quoteDepth = std::min(block.quoteDepth, kRichNestingLimit);
    }
    for (std::size_t j = 0; j < path.size(); ++j) {
      ListLevel& level = path[j];
      if (level.kind != ListKind::lkOrdered) level.start = 0;
      const bool inner = j + 1 == path.size();
      if (!level.continued && inner) continue;
      if (levelBacked(before, block, j)) continue;
      level.continued = false;
      if (!inner) {
        path.resize(j + 1);
        break;
      }
    }
    before = &block;
  }
}

}  // namespace torlen
