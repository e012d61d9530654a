/*
 * Changes the kind, list path and quote depth of the selected blocks. Each command pushes one undo
 * step, asks selectedBlocks for the indices, changes those blocks and calls finishRichEdit, so one
 * undo covers the whole selection. The toggles first test all selected blocks and then treat them
 * alike, instead of flipping each by itself. In a list path the last level is the innermost and
 * decides the block's own marker; the levels before it place the block inside outer items.
 */
#include <algorithm>
#include <string>

#include "richtext/editor/editor.h"
#include "richtext/editor/editor_steps.h"

namespace torlen {
namespace {

// The selected text blocks become one code block of their plain text, at the place of the
// first selected block, or of the first text block or rule when a table comes first. Rules and
// tables stay, after it.
void joinIntoCodeBlock(RichEditor& ed, const std::vector<std::int64_t>& blocks) {
  RichDoc& doc = *ed.doc;
  // The value -1 means no place found yet, so each later pass acts only if the earlier ones
  // failed. A selection of tables alone ends here with nothing changed.
  std::int64_t target = -1;
  if (!isRichTable(richBlockAt(doc, blocks.front()))) target = blocks.front();
  for (std::int64_t b : blocks)
    if (target < 0 && hasText(richBlockAt(doc, b))) target = b;
  for (std::int64_t b : blocks)
    if (target < 0 && isRichRule(richBlockAt(doc, b))) target = b;
  if (target < 0) return;
  std::string joined;
  bool first = true;
  for (std::int64_t b : blocks) {
    const RichBlock& block = richBlockAt(doc, b);
    if (!hasText(block)) continue;
    // A flag rather than a test for empty text decides on the separator, so a blank first block
    // keeps its line: "" and "a" give "\na".
    if (!first) joined += '\n';
    joined += richTextToString(block.text);
    first = false;
  }
  RichBlock& code = richBlockAt(doc, target);
  code.kind = RichBlockKind::rbCodeBlock;
  code.text = richTextFromString(joined, 0, 0);
  // Erasing from the back keeps the remaining indices right, which relies on blocks being in
  // ascending order. The target is the first text block or lies before it, so its own index does
  // not shift.
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
    if (*it != target && hasText(richBlockAt(doc, *it))) doc.blocks.erase(doc.blocks.begin() + *it);
  ed.anchor = RichPos{target, 0, 0, 0};
  ed.caret = RichPos{target, 0, 0, static_cast<std::int64_t>(code.text.size())};
}

// Style 0 is a paragraph, 1 to 6 are heading levels and 7 is code. Blocks without text, such as
// rules and tables, are left alone.
void setOneBlockStyle(RichBlock& block, int style) {
  if (!hasText(block)) return;
  if (style == 0) {
    block.kind = RichBlockKind::rbParagraph;
  } else if (style <= 6) {
    // Newlines of a verbatim block turn into spaces, so "a\nb" becomes the heading "a b". This has
    // to precede the change of kind, while the block still counts as verbatim.
    if (isVerbatimBlock(block))
      for (RichChar& c : block.text)
        if (c.rune == '\n') c.rune = ' ';
    block.kind = RichBlockKind::rbHeading;
    block.level = style;
  } else {
    for (RichChar& c : block.text) c = RichChar{c.rune, 0, 0};
    block.kind = RichBlockKind::rbCodeBlock;
  }
}

}  // namespace

// Reports the caret's block in the numbering that setRichParagraphStyle takes, whatever else is
// selected.
int richParagraphStyle(const RichEditor& ed) {
  const RichBlock& block = richBlockAt(*ed.doc, ed.caret.block);
  if (block.kind == RichBlockKind::rbHeading)
    return static_cast<int>(std::clamp<std::int64_t>(block.level, 1, 6));
  return isVerbatimBlock(block) ? 7 : 0;
}

void setRichParagraphStyle(RichEditor& ed, int style) {
  style = std::clamp(style, 0, 7);
  pushRichUndo(ed, RichEditKind::ekOther);
  const std::vector<std::int64_t> blocks = selectedBlocks(ed);
  // A single block is converted in place; only a selection of several is merged into one code
  // block.
  if (style == 7 && blocks.size() > 1)
    joinIntoCodeBlock(ed, blocks);
  else
    for (std::int64_t b : blocks) setOneBlockStyle(richBlockAt(*ed.doc, b), style);
  finishRichEdit(ed);
}

void toggleRichList(RichEditor& ed, ListKind kind) {
  pushRichUndo(ed, RichEditKind::ekOther);
  const std::vector<std::int64_t> blocks = selectedBlocks(ed);
  bool already = true;
  for (std::int64_t b : blocks) {
    const std::vector<ListLevel>& path = richBlockAt(*ed.doc, b).listPath;
    already = already && !path.empty() && path.back().kind == kind;
  }
  for (std::int64_t b : blocks) {
    RichBlock& block = richBlockAt(*ed.doc, b);
    if (isRichRule(block)) continue;
    std::vector<ListLevel>& path = block.listPath;
    // The list is removed only if each selected block had this kind innermost, so there is a level
    // to pop. A block with an outer level left goes on inside that outer item without a marker.
    if (already) {
      path.pop_back();
      if (!path.empty()) path.back().continued = true;
    } else if (path.empty()) {
      path.push_back(ListLevel{kind, false, 0, false});
    } else {
      path.back().kind = kind;
      path.back().continued = false;
    }
  }
  finishRichEdit(ed);
}

void outdentRich(RichEditor& ed) {
  pushRichUndo(ed, RichEditKind::ekOther);
  for (std::int64_t b : selectedBlocks(ed)) {
    RichBlock& block = richBlockAt(*ed.doc, b);
    std::vector<ListLevel>& path = block.listPath;
    if (path.empty()) {
      if (block.quoteDepth > 0) --block.quoteDepth;
      continue;
    }
    // The outer level takes over the removed level's kind, check mark and continued flag, so the
    // block looks the same one step further out. The outer start number is kept.
    const ListLevel removed = path.back();
    path.pop_back();
    if (path.empty()) continue;
    path.back().kind = removed.kind;
    path.back().checked = removed.checked;
    path.back().continued = removed.continued;
  }
  finishRichEdit(ed);
}

// Only the first selected block is tested. The block before it must be at least as deep in lists
// and equally quoted, so that there is an item to nest under.
bool canIndentRich(const RichEditor& ed) {
  const std::int64_t b = richSelStart(ed).block;
  const RichBlock& block = richBlockAt(*ed.doc, b);
  if (block.listPath.empty() || b == 0) return false;
  const RichBlock& before = richBlockAt(*ed.doc, b - 1);
  return before.listPath.size() >= block.listPath.size() && before.quoteDepth == block.quoteDepth;
}

void indentRich(RichEditor& ed) {
  if (!canIndentRich(ed)) return;
  pushRichUndo(ed, RichEditKind::ekOther);
  for (std::int64_t b : selectedBlocks(ed)) {
    std::vector<ListLevel>& path = richBlockAt(*ed.doc, b).listPath;
    if (path.empty()) continue;
    // Copied by value, because push_back may move the path's storage. The new level takes over the
    // marker and check mark, and the former one becomes continued: a bullet turns into a continued
    // bullet holding a bullet.
    const ListLevel outer = path.back();
    path.push_back(ListLevel{outer.kind, outer.checked, 0, outer.continued});
    ListLevel& former = path[path.size() - 2];
    former.continued = true;
    former.checked = false;
  }
  finishRichEdit(ed);
}

void toggleRichQuote(RichEditor& ed) {
  pushRichUndo(ed, RichEditKind::ekOther);
  const std::vector<std::int64_t> blocks = selectedBlocks(ed);
  bool allQuoted = true;
  for (std::int64_t b : blocks) allQuoted = allQuoted && richBlockAt(*ed.doc, b).quoteDepth > 0;
  // A mixed selection goes one level deeper throughout, so depths 1 and 0 become 2 and 1. Levels
  // are taken away only when each block has one.
  for (std::int64_t b : blocks) richBlockAt(*ed.doc, b).quoteDepth += allQuoted ? -1 : 1;
  finishRichEdit(ed);
}

void toggleTaskChecked(RichEditor& ed, std::int64_t block) {
  std::vector<ListLevel>& path = richBlockAt(*ed.doc, block).listPath;
  if (path.empty() || path.back().kind != ListKind::lkTask) return;
  pushRichUndo(ed, RichEditKind::ekOther);
  // The level is looked up again after the undo push, so the change lands in the block that the
  // document holds then.
  ListLevel& level = richBlockAt(*ed.doc, block).listPath.back();
  level.checked = !level.checked;
  finishRichEdit(ed);
}

}  // namespace torlen
