/*
 * Copies a range out as a document or Markdown, and pastes Markdown back in at the caret. Copying
 * keeps the whole link list, so link numbers in the copied characters still fit. Pasting parses
 * the text, appends its links to the document's list and shifts the pasted numbers to match before
 * any block is placed. The blocks then go after a rule, into the caret's text, or through
 * splitAndMerge; code, table and HTML blocks take the characters as plain text instead.
 */
#include <algorithm>

#include "base/utf8.h"
#include "richtext/editor/editor.h"
#include "richtext/editor/editor_steps.h"
#include "richtext/richdoc/richdoc_steps.h"

namespace torlen {
namespace {

bool isParagraphOrHeading(const RichBlock& b) {
  return b.kind == RichBlockKind::rbParagraph || b.kind == RichBlockKind::rbHeading;
}

bool isUnnested(const RichBlock& b) { return b.listPath.empty() && b.quoteDepth == 0; }

// With 3 links already present, pasted link 1 becomes 4. Characters with 0 have no link and must
// not be shifted.
void renumberLinks(RichText& text, std::int64_t base) {
  for (RichChar& c : text)
    if (c.link >= 1) c.link += base;
}

void dropTrailingUnicodeSpace(std::string& text) {
  const std::string_view trimmed = trimUnicodeSpace(text);
  // A blank text is cleared here, so the pointer difference below is taken only from a view that
  // has content.
  if (trimmed.empty()) {
    text.clear();
    return;
  }
  // Leading blanks survive because their length is added back: "  ab  " trims to 2 characters at
  // position 2, so 4 are kept.
  text.resize(static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

// Pasted blocks in place of the caret's block: the text before the caret joins the first, the
// text after it follows the last.
void splitAndMerge(RichEditor& ed, std::vector<RichBlockRef> list) {
  RichDoc& doc = *ed.doc;
  const std::int64_t i = ed.caret.block;
  // This reference keeps the old block alive after the erase, since its kind and nesting are still
  // needed. The list must not be empty, and the caret's offset must lie within the text.
  const RichBlockRef b = doc.blocks[static_cast<std::size_t>(i)];
  const std::int64_t o = ed.caret.offset;
  const RichText head(b->text.begin(), b->text.begin() + o);
  const RichText tail(b->text.begin() + o, b->text.end());
  doc.blocks.erase(doc.blocks.begin() + i);
  if (!head.empty()) {
    // A block that is neither paragraph nor heading cannot absorb the text before the caret, so a
    // copy of the old block carries it in front.
    if (!isParagraphOrHeading(*list[0])) {
      RichBlockRef front = cloneRichBlock(*b);
      front->text = head;
      list.insert(list.begin(), std::move(front));
    } else {
      // The text before the caret keeps its block: the pasted start continues it, in its item
      // and quote, so pasting a copied part of a nested item puts it back where it was.
      RichBlock& first = *list[0];
      first.text.insert(first.text.begin(), head.begin(), head.end());
      {
        first.kind = b->kind;
        first.level = b->level;
        first.listPath = b->listPath;
        first.quoteDepth = b->quoteDepth;
      }
    }
  } else if (isParagraphOrHeading(*list[0]) && isUnnested(*list[0])) {
    // With nothing before the caret, a plain first block takes over the old block's nesting; one
    // that brings its own list or quote keeps it.
    list[0]->listPath = b->listPath;
    list[0]->quoteDepth = b->quoteDepth;
  }
  doc.blocks.insert(doc.blocks.begin() + i, list.begin(), list.end());
  const std::int64_t k = i + static_cast<std::int64_t>(list.size()) - 1;
  // Measured before the tail is joined, so the caret lands between pasted and old text. Pasting
  // paragraphs "X" and "Y" into "abcd" at 2 gives "abX" and "Ycd", with the caret at 1 in the
  // second.
  const std::int64_t u = richTextLen(doc, RichPos{k, 0, 0, 0});
  if (!tail.empty()) {
    RichBlock& last = *doc.blocks[static_cast<std::size_t>(k)];
    if (isParagraphOrHeading(last)) {
      last.text.insert(last.text.end(), tail.begin(), tail.end());
    } else {
      RichBlockRef after = cloneRichBlock(*b);
      after->text = tail;
      // The tail belongs to the item that was split, so each list level is marked as continued.
      for (ListLevel& level : after->listPath) level.continued = true;
      doc.blocks.insert(doc.blocks.begin() + k + 1, std::move(after));
    }
  }
  ed.caret = RichPos{k, 0, 0, u};
}

}  // namespace

RichDocRef copyRichRange(const RichEditor& ed, const RichPos& from, const RichPos& to) {
  auto out = std::make_shared<RichDoc>();
  out->links = ed.doc->links;
  for (std::int64_t i = from.block; i <= to.block; ++i) {
    const RichBlock& b = richBlockAt(*ed.doc, i);
    RichBlockRef c = cloneRichBlock(b);
    if (b.kind == RichBlockKind::rbTable) {
      // A range inside one cell becomes a paragraph of that text. A range that reaches beyond one
      // cell takes the whole table, however little of it is covered.
      if (i == from.block && i == to.block && sameRichText(from, to)) {
        const RichText& cell = richTextAt(*ed.doc, from);
        auto paragraph = std::make_shared<RichBlock>();
        paragraph->text.assign(cell.begin() + from.offset, cell.begin() + to.offset);
        c = std::move(paragraph);
      }
    } else if (hasText(b)) {
      const auto length = static_cast<std::int64_t>(b.text.size());
      // Only the end blocks are cut: from offset 3 in block 1 to offset 2 in block 3 keeps block 1
      // from 3 on, all of block 2 and two characters of block 3. Using s as the lower bound for e
      // keeps the range from turning negative.
      const std::int64_t s = i == from.block ? std::clamp<std::int64_t>(from.offset, 0, length) : 0;
      const std::int64_t e =
          i == to.block ? std::clamp<std::int64_t>(to.offset, s, length) : length;
      c->text.assign(b.text.begin() + s, b.text.begin() + e);
    }
    out->blocks.push_back(std::move(c));
  }
  normalizeRichDoc(*out);
  return out;
}

std::string selectedRichMarkdown(const RichEditor& ed) {
  if (!hasRichSelection(ed)) return "";
  const RichPos s = richSelStart(ed), e = richSelEnd(ed);
  // A selection within one text yields inline Markdown without block markers, or bare characters
  // from a verbatim block. Wider selections go through copyRichRange.
  if (sameRichText(s, e) && hasRichTextAt(*ed.doc, s)) {
    const RichText& text = richTextAt(*ed.doc, s);
    const RichText part(text.begin() + s.offset, text.begin() + e.offset);
    if (isVerbatimBlock(richBlockAt(*ed.doc, s.block))) return richTextToString(part);
    return inlineMarkdown(*ed.doc, part, false);
  }
  std::string out = richDocToMarkdown(*copyRichRange(ed, s, e));
  dropTrailingUnicodeSpace(out);
  return out;
}

void pasteRichMarkdown(RichEditor& ed, std::string_view text) {
  if (text.empty()) return;
  pushRichUndo(ed, RichEditKind::ekOther);
  if (hasRichSelection(ed)) deleteRichRange(ed, richSelStart(ed), richSelEnd(ed));
  RichDoc& doc = *ed.doc;
  const RichBlock& b = richBlockAt(doc, ed.caret.block);
  if (b.kind == RichBlockKind::rbCodeBlock || b.kind == RichBlockKind::rbTable ||
      b.kind == RichBlockKind::rbHtml) {
    // Markdown is not parsed here, so its marks arrive as typed. Dropping carriage returns turns
    // "a\r\nb" into "a\nb".
    std::string plain;
    for (char c : text)
      if (c != '\r') plain += c;
    insertRichText(ed, plain, 0, 0);
  } else {
    RichDocRef pasted = richDocFromMarkdown(text);
    // Taken before the append, as it is both the shift for pasted numbers and the index of the
    // first new record.
    const auto base = static_cast<std::int64_t>(doc.links.size());
    doc.links.insert(doc.links.end(), pasted->links.begin(), pasted->links.end());
    // Records can refer to other records, so those references shift too: with base 3, inLink 2
    // becomes 5 and 0 stays 0.
    for (auto record = doc.links.begin() + base; record != doc.links.end(); ++record)
      if (record->inLink > 0) record->inLink += base;
    for (const RichBlockRef& block : pasted->blocks) {
      renumberLinks(block->text, base);
      for (RichRow& row : block->rows)
        for (RichText& cell : row) renumberLinks(cell, base);
    }
    std::vector<RichBlockRef>& blocks = pasted->blocks;
    const RichBlock& only = *blocks[0];
    // A rule has no text to split, so the blocks follow it and the caret goes to the end of the
    // last one.
    if (b.kind == RichBlockKind::rbRule) {
      const std::int64_t at = ed.caret.block + 1;
      doc.blocks.insert(doc.blocks.begin() + at, blocks.begin(), blocks.end());
      const std::int64_t last = at + static_cast<std::int64_t>(blocks.size()) - 1;
      ed.caret = RichPos{last, 0, 0, 0};
      ed.caret.offset = richTextLen(doc, ed.caret);
    } else if (blocks.size() == 1 && only.kind == RichBlockKind::rbParagraph && isUnnested(only)) {
      // The reader drops the blanks at both ends of a paragraph; they are put back. A text of
      // only blanks and line ends gives each blank once.
      std::size_t lead = 0;
      while (lead < text.size() && text[lead] == ' ') ++lead;
      // Stopping at lead prevents counting a blank twice. For "  hi \n" lead is 2 and trail is 1,
      // so "  hi " is inserted; for three blanks lead is 3 and trail is 0.
      std::size_t trail = 0;
      std::size_t k = text.size();
      while (k > lead && (text[k - 1] == ' ' || text[k - 1] == '\r' || text[k - 1] == '\n')) {
        if (text[k - 1] == ' ') ++trail;
        --k;
      }
      RichText chars(lead, RichChar{' ', 0, 0});
      chars.insert(chars.end(), only.text.begin(), only.text.end());
      chars.insert(chars.end(), trail, RichChar{' ', 0, 0});
      RichText& target = richTextAt(doc, ed.caret);
      target.insert(target.begin() + ed.caret.offset, chars.begin(), chars.end());
      ed.caret.offset += static_cast<std::int64_t>(chars.size());
    } else {
      splitAndMerge(ed, std::move(blocks));
    }
  }
  ed.anchor = ed.caret;
  finishRichEdit(ed);
  // Read after finishRichEdit, so the style is the one at the final caret. The cleared flag keeps
  // a style chosen before the paste from applying.
  ed.pendingStyle = richStyleAt(*ed.doc, ed.caret);
  ed.pendingStyleSet = false;
  ed.lastEdit = RichEditKind::ekNone;
}

}  // namespace torlen
