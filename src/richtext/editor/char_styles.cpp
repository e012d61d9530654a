/*
 * Reads and changes the styles and links of characters, either across the selection or at the
 * caret. A selection is walked through styledSpans, which leaves verbatim blocks out. Without one,
 * a style toggle only changes the editor's pending style, while link commands act on the linked
 * run touching the caret. Characters store a link as a 1-based number into the document's link
 * list, with 0 for none, so many characters can share one record.
 */
#include "base/errors.h"
#include "richtext/editor/editor.h"
#include "richtext/editor/editor_steps.h"

namespace torlen {
namespace {

RichStyle styleBit(int bit) {
  // Only the low three bits count, which keeps the shift within 0 to 7; bit 9 acts as bit 1.
  return static_cast<RichStyle>(1u << (static_cast<unsigned>(bit) & 7u));
}

// The spans of the selection whose characters may carry styles and links.
std::vector<RichSpan> styledSpans(const RichEditor& ed) {
  std::vector<RichSpan> out;
  for (const RichSpan& span : richSelectionSpans(ed))
    if (!isVerbatimBlock(richBlockAt(*ed.doc, span.pos.block))) out.push_back(span);
  return out;
}

const RichLink& linkOf(const RichDoc& doc, std::int64_t link) {
  // Link 1 is links[0], so 0 is rejected here rather than wrapping to a huge index.
  if (link < 1 || link > static_cast<std::int64_t>(doc.links.size()))
    throw IndexError("rich-text link " + std::to_string(link) + " names no record");
  return doc.links[static_cast<std::size_t>(link - 1)];
}

}  // namespace

// One selected character without the style makes the answer false. With nothing selected, a
// pending style takes precedence over the style found at the caret.
bool isRichStyleActive(const RichEditor& ed, int bit) {
  const RichStyle mask = styleBit(bit);
  if (!hasRichSelection(ed)) {
    const RichStyle s = ed.pendingStyleSet ? ed.pendingStyle : richStyleAt(*ed.doc, ed.caret);
    return (s & mask) != 0;
  }
  // Stays false when the selection holds no character that can be styled, so such a selection does
  // not count as styled.
  bool walked = false;
  for (const RichSpan& span : styledSpans(ed)) {
    if (span.start >= span.stop) continue;
    const RichText& text = richTextAt(*ed.doc, span.pos);
    for (std::int64_t i = span.start; i < span.stop; ++i)
      if (!(text[static_cast<std::size_t>(i)].style & mask)) return false;
    walked = true;
  }
  return walked;
}

void toggleRichStyle(RichEditor& ed, int bit) {
  const RichStyle mask = styleBit(bit);
  if (!hasRichSelection(ed)) {
    // No undo state is pushed on this path, because the text does not change. Toggling again flips
    // the same bit back.
    ed.lastEdit = RichEditKind::ekNone;
    const RichStyle s = ed.pendingStyleSet ? ed.pendingStyle : richStyleAt(*ed.doc, ed.caret);
    ed.pendingStyleSet = true;
    ed.pendingStyle = static_cast<RichStyle>(s ^ mask);
    return;
  }
  pushRichUndo(ed, RichEditKind::ekOther);
  // Decided once, before the loop alters the characters it is based on. A partly styled selection
  // becomes fully styled; the next toggle then clears it.
  const bool on = isRichStyleActive(ed, bit);
  for (const RichSpan& span : styledSpans(ed)) {
    RichText& text = richTextAt(*ed.doc, span.pos);
    for (std::int64_t i = span.start; i < span.stop; ++i) {
      RichStyle& style = text[static_cast<std::size_t>(i)].style;
      style = static_cast<RichStyle>(on ? style & ~mask : style | mask);
    }
  }
  finishRichEdit(ed);
}

RichSpan richLinkRunAtCaret(const RichEditor& ed) {
  const RichSpan none{ed.caret, -1, -1};
  if (!hasRichTextAt(*ed.doc, ed.caret)) return none;
  const RichText& t = richTextAt(*ed.doc, ed.caret);
  const auto n = static_cast<std::int64_t>(t.size());
  const std::int64_t o = ed.caret.offset;
  auto linkAt = [&](std::int64_t i) { return t[static_cast<std::size_t>(i)].link; };
  std::int64_t b;
  // The character after the caret wins over the one before it, so between two links the right-hand
  // one is chosen. At the end of the text only the one before can match.
  if (o >= 0 && o < n && linkAt(o))
    b = o;
  else if (o > 0 && o <= n && linkAt(o - 1))
    b = o - 1;
  else
    return none;
  // The run grows both ways while the number stays equal, so neighbouring links with different
  // numbers remain apart. In "aaLLLb" with the caret at 5, b starts at 4 and the result is 2 to 5,
  // stop excluded.
  const std::int64_t link = linkAt(b);
  std::int64_t stop = b;
  while (b > 0 && linkAt(b - 1) == link) --b;
  while (stop < n && linkAt(stop) == link) ++stop;
  return {ed.caret, b, stop};
}

RichLink richLinkAtCaret(const RichEditor& ed) {
  const RichSpan run = richLinkRunAtCaret(ed);
  if (run.start < 0) return {};
  return linkOf(*ed.doc, richTextAt(*ed.doc, run.pos)[static_cast<std::size_t>(run.start)].link);
}

void setRichLink(RichEditor& ed, const std::string& url, const std::string& title) {
  pushRichUndo(ed, RichEditKind::ekOther);
  RichDoc& doc = *ed.doc;
  if (hasRichSelection(ed)) {
    // One record serves the whole selection. An empty url gives 0, which turns the same loop into
    // link removal.
    const std::int64_t ref = url.empty() ? 0 : addRichLink(doc, RichLink{url, title, 0, {}});
    for (const RichSpan& span : styledSpans(ed)) {
      RichText& text = richTextAt(doc, span.pos);
      for (std::int64_t i = span.start; i < span.stop; ++i) {
        RichChar& c = text[static_cast<std::size_t>(i)];
        // Image characters keep their link value whether links are being set or removed.
        if (c.rune != richImageRune) c.link = ref;
      }
    }
    finishRichEdit(ed);
    return;
  }
  const RichSpan run = richLinkRunAtCaret(ed);
  if (run.start < 0) {
    const bool placeForText =
        hasRichTextAt(doc, ed.caret) && !isVerbatimBlock(richBlockAt(doc, ed.caret.block));
    if (!url.empty() && placeForText) {
      // The address becomes the visible text of the new link.
      const std::int64_t ref = addRichLink(doc, RichLink{url, title, 0, {}});
      const RichStyle style = static_cast<RichStyle>(richStyleAt(doc, ed.caret) & ~rsCode);
      insertRichText(ed, url, style, ref);
    }
  } else {
    RichText& text = richTextAt(doc, run.pos);
    if (url.empty()) {
      // Only this run loses its number; the record stays in the list, so other link numbers remain
      // valid.
      for (std::int64_t i = run.start; i < run.stop; ++i)
        text[static_cast<std::size_t>(i)].link = 0;
    } else {
      const std::int64_t link = text[static_cast<std::size_t>(run.start)].link;
      // Called for its range check, because its result is const and the record is changed below.
      linkOf(doc, link);
      // Changing the record updates the characters that carry its number without touching them. An
      // empty title keeps the old one.
      RichLink& record = doc.links[static_cast<std::size_t>(link - 1)];
      record.url = url;
      if (!title.empty()) record.title = title;
    }
  }
  finishRichEdit(ed);
}

}  // namespace torlen
