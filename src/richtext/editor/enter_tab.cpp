/*
 * Carries out Enter and Tab at the caret. The kind of the caret's block decides what Enter does:
 * split, convert or step out of the block, add a newline, or go to the next table row. Both entry
 * points settle the caret first, then collapse the selection onto it, take the style found there
 * as pending and reset lastEdit, so a deletion that follows starts its own undo step.
 */
#include <algorithm>

#include "base/utf8.h"
#include "richtext/editor/editor.h"
#include "richtext/editor/editor_steps.h"

namespace torlen {
namespace {

// Marks each copied list level as continued, so the new paragraph stays inside the same items and
// quote without showing a marker.
RichBlockRef followingParagraph(const RichBlock& b) {
  auto p = std::make_shared<RichBlock>();
  p->quoteDepth = b.quoteDepth;
  p->listPath = b.listPath;
  for (ListLevel& level : p->listPath) level.continued = true;
  return p;
}

void enterParagraph(RichEditor& ed, RichBlock& b) {
  RichDoc& doc = *ed.doc;
  const std::int64_t i = ed.caret.block;
  RichText& t = b.text;
  const auto length = static_cast<std::int64_t>(t.size());
  const std::int64_t o = std::clamp<std::int64_t>(ed.caret.offset, 0, length);
  const std::string s = richTextToString(t);
  const bool atEnd = o == length;
  const bool paragraph = b.kind == RichBlockKind::rbParagraph;
  // A line "```cpp" becomes an empty code block with info "cpp"; a further backtick, as in
  // "```a```", leaves the text alone.
  if (paragraph && atEnd && s.size() >= 3 && s.compare(0, 3, "```") == 0 &&
      s.find('`', 3) == std::string::npos) {
    b.kind = RichBlockKind::rbCodeBlock;
    b.info = std::string(trimUnicodeSpace(std::string_view(s).substr(3)));
    t.clear();
    ed.caret = RichPos{i, 0, 0, 0};
    return;
  }
  const std::string_view trimmed = trimUnicodeSpace(s);
  if (paragraph && atEnd && (trimmed == "---" || trimmed == "***" || trimmed == "___")) {
    b.kind = RichBlockKind::rbRule;
    t.clear();
    doc.blocks.insert(doc.blocks.begin() + i + 1, followingParagraph(b));
    ed.caret = RichPos{i + 1, 0, 0, 0};
    return;
  }
  // An empty paragraph steps outwards instead of splitting: one list level per Enter, then one
  // quote level. The list level that is now innermost loses its continued flag, so the block
  // becomes a new item there.
  if (paragraph && t.empty()) {
    if (!b.listPath.empty()) {
      b.listPath.pop_back();
      if (!b.listPath.empty()) b.listPath.back().continued = false;
      return;
    }
    if (b.quoteDepth >= 1) {
      --b.quoteDepth;
      return;
    }
  }
  auto n = std::make_shared<RichBlock>();
  const bool heading = b.kind == RichBlockKind::rbHeading;
  n->kind = heading && o < length ? RichBlockKind::rbHeading : RichBlockKind::rbParagraph;
  n->level = b.level;
  n->quoteDepth = b.quoteDepth;
  n->listPath = b.listPath;
  // The new block starts unchecked and without a start number. It shows a marker only if the block
  // it was split from did.
  if (!n->listPath.empty()) {
    ListLevel& inner = n->listPath.back();
    const bool continued = b.listPath.back().continued;
    inner.checked = false;
    inner.start = 0;
    inner.continued = continued;
  }
  n->text.assign(t.begin() + o, t.end());
  t.resize(static_cast<std::size_t>(o));
  // At offset 0 the whole heading text has moved down, so the block above turns into an empty
  // paragraph. This also covers an empty heading, for which the kind chosen earlier was paragraph.
  if (o == 0 && heading) {
    n->kind = RichBlockKind::rbHeading;
    b.kind = RichBlockKind::rbParagraph;
  }
  doc.blocks.insert(doc.blocks.begin() + i + 1, std::move(n));
  ed.caret = RichPos{i + 1, 0, 0, 0};
}

}  // namespace

void richEnter(RichEditor& ed) {
  pushRichUndo(ed, RichEditKind::ekOther);
  if (hasRichSelection(ed)) deleteRichRange(ed, richSelStart(ed), richSelEnd(ed));
  RichDoc& doc = *ed.doc;
  const std::int64_t i = ed.caret.block;
  RichBlock& b = richBlockAt(doc, i);
  switch (b.kind) {
    case RichBlockKind::rbParagraph:
    case RichBlockKind::rbHeading:
      enterParagraph(ed, b);
      break;
    case RichBlockKind::rbCodeBlock:
    case RichBlockKind::rbHtml: {
      RichText& t = b.text;
      const std::int64_t o = ed.caret.offset;
      // Enter after a trailing newline leaves the block: "a\n" with the caret at 2 becomes "a"
      // with a paragraph below it.
      if (o == static_cast<std::int64_t>(t.size()) && o >= 1 && t.back().rune == '\n') {
        t.pop_back();
        doc.blocks.insert(doc.blocks.begin() + i + 1, followingParagraph(b));
        ed.caret = RichPos{i + 1, 0, 0, 0};
      } else {
        t.insert(t.begin() + o, RichChar{'\n', 0, 0});
        ed.caret.offset = o + 1;
      }
      break;
    }
    case RichBlockKind::rbRule:
      doc.blocks.insert(doc.blocks.begin() + i + 1, followingParagraph(b));
      ed.caret = RichPos{i + 1, 0, 0, 0};
      break;
    case RichBlockKind::rbTable: {
      const std::int64_t r = ed.caret.row, c = ed.caret.cell;
      // Below the last row a new one is added, as wide as the first row, and the caret keeps its
      // column.
      if (r + 1 >= static_cast<std::int64_t>(b.rows.size()))
        b.rows.push_back(RichRow(b.rows.empty() ? 1 : b.rows[0].size()));
      ed.caret = RichPos{i, r + 1, c, 0};
      break;
    }
  }
  ed.anchor = ed.caret;
  finishRichEdit(ed);
  ed.pendingStyle = richStyleAt(*ed.doc, ed.caret);
  ed.pendingStyleSet = false;
  ed.lastEdit = RichEditKind::ekNone;
}

void richTableTab(RichEditor& ed, bool backwards) {
  const RichBlockRef table = richTableAtCaret(ed);
  if (!table) return;
  std::int64_t r = ed.caret.row, c = ed.caret.cell;
  auto cellsOf = [&](std::int64_t row) {
    return static_cast<std::int64_t>(table->rows[static_cast<std::size_t>(row)].size());
  };
  if (backwards) {
    if (c >= 1) {
      --c;
    } else if (r >= 1) {
      --r;
      c = std::max<std::int64_t>(cellsOf(r) - 1, 0);
    }
  } else if (c + 1 < cellsOf(r)) {
    ++c;
  } else if (r + 1 < static_cast<std::int64_t>(table->rows.size())) {
    ++r;
    c = 0;
  } else {
    // Tab in the last cell adds a row. The row number is read back from the caret, since the call
    // may have moved it.
    insertTableRow(ed, true);
    r = ed.caret.row;
    c = 0;
  }
  ed.caret = RichPos{ed.caret.block, r, c, 0};
  ed.caret.offset = richTextLen(*ed.doc, ed.caret);
  ed.anchor = ed.caret;
  ed.pendingStyle = richStyleAt(*ed.doc, ed.caret);
  ed.pendingStyleSet = false;
  ed.lastEdit = RichEditKind::ekNone;
}

}  // namespace torlen
