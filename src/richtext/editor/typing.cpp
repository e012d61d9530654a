/*
 * Inserts typed text and turns Markdown typed by hand into formatting. typeRichText opens or
 * extends an undo step, inserts with the style and link that apply at the caret, and tries the
 * shortcuts after a single trigger character. A block prefix is tried before the inline markers,
 * and the first shortcut that applies ends the search. finishRichEdit comes last, so the insertion
 * and its conversion are settled together.
 */
#include <string>

#include "richtext/editor/editor.h"
#include "richtext/editor/editor_steps.h"

namespace torlen {
namespace {

// The inline markers in the order they are tried, with the style bit each sets. Two-character
// markers come first, so a closing "**" is never read as italic.
struct ShortcutMarker {
  std::string_view text;
  // A bit number, not a mask: 3 stands for 1 << 3.
  int bit;
};
constexpr ShortcutMarker kShortcutMarkers[] = {
    {"**", 0}, {"__", 0}, {"~~", 2}, {"`", 3}, {"*", 1}, {"_", 1},
};

// Before a typed run: its undo step, and the selection it replaces.
void beginTyping(RichEditor& ed) {
  // Replacing a selection takes a full undo step. Setting lastEdit to typing afterwards presents
  // that step as a typing one to the next call of pushRichUndoMerged.
  if (hasRichSelection(ed)) {
    pushRichUndo(ed, RichEditKind::ekOther);
    deleteRichRange(ed, richSelStart(ed), richSelEnd(ed));
    ed.lastEdit = RichEditKind::ekTyping;
  } else {
    pushRichUndoMerged(ed, RichEditKind::ekTyping);
  }
}

// Link and style are read before the insertion changes the text around the caret. A pending style
// that was set explicitly wins over the style found there.
void insertTyped(RichEditor& ed, std::string_view text) {
  const std::int64_t link = typingLinkAt(*ed.doc, ed.caret);
  const RichStyle style = ed.pendingStyleSet ? ed.pendingStyle : richStyleAt(*ed.doc, ed.caret);
  insertRichText(ed, text, style, link);
}

// Everything before the caret must be the marker and one space, so "# " gives a level 1 heading
// while "a # " gives nothing. On success the marker is erased and the text after the caret stays;
// the caller resets the caret.
bool blockPrefix(RichBlock& b, RichText& t, std::int64_t o) {
  RichText before(t.begin(), t.begin() + o);
  const std::string p = richTextToString(before);
  if (p.empty() || p.back() != ' ') return false;
  const std::string q = p.substr(0, p.size() - 1);
  const std::size_t L = q.size();
  bool applied = false;
  if (L >= 1 && L <= 6 && q.find_first_not_of('#') == std::string::npos) {
    b.kind = RichBlockKind::rbHeading;
    b.level = static_cast<std::int64_t>(L);
    applied = true;
  } else if (q == "-" || q == "*" || q == "+") {
    b.listPath.push_back(ListLevel{ListKind::lkBullet, false, 0, false});
    applied = true;
  } else if (q == ">") {
    ++b.quoteDepth;
    applied = true;
  } else if (L >= 2 && L <= 10 && (q.back() == '.' || q.back() == ')') &&
             q.find_first_not_of("0123456789") == L - 1) {
    // The length limit allows at most nine digits, so the conversion cannot overflow. "12. "
    // starts the list at 12, and "0. " is raised to 1.
    const std::int64_t number = std::stoll(q.substr(0, L - 1));
    b.listPath.push_back(
        ListLevel{ListKind::lkOrdered, false, std::max<std::int64_t>(1, number), false});
    applied = true;
  } else if ((q == "[ ]" || q == "[x]" || q == "[X]" || q == "[]") && !b.listPath.empty() &&
             !b.listPath.back().continued) {
    // Only an item that shows its own marker can become a task, so "- " comes first and "[ ] " or
    // "[x] " after it.
    b.listPath.back().kind = ListKind::lkTask;
    b.listPath.back().checked = q == "[x]" || q == "[X]";
    applied = true;
  }
  if (applied) t.erase(t.begin(), t.begin() + o);
  return applied;
}

// Looks for a marker ending at the caret and the nearest equal one before it. For "**hi**" at
// offset 6 the opener is at 0, the text at 2 to 3, and the caret ends at 2. Marker characters in
// code style do not count.
bool inlineMarker(RichEditor& ed, RichText& t, std::int64_t o, const ShortcutMarker& m) {
  const auto n = static_cast<std::int64_t>(m.text.size());
  auto is = [&](std::int64_t at) {
    for (std::int64_t k = 0; k < n; ++k) {
      const RichChar& c = t[static_cast<std::size_t>(at + k)];
      if (c.rune != m.text[static_cast<std::size_t>(k)] || (c.style & rsCode)) return false;
    }
    return true;
  };
  if (o < 2 * n + 1 || !is(o - n)) return false;
  std::int64_t s = -1;
  // The search stops at a newline, so both markers have to stand on one line.
  for (std::int64_t i = o - n - 1; i >= n - 1; --i) {
    if (t[static_cast<std::size_t>(i)].rune == '\n') return false;
    if (is(i - n + 1)) {
      s = i - n + 1;
      break;
    }
  }
  if (s < 0) return false;
  const std::int64_t first = s + n, last = o - n - 1;
  if (first > last) return false;
  const std::int32_t firstRune = t[static_cast<std::size_t>(first)].rune;
  const std::int32_t lastRune = t[static_cast<std::size_t>(last)].rune;
  if (isSpaceRune(firstRune) || isSpaceRune(lastRune)) return false;
  const std::int32_t markerRune = m.text[0];
  // A single marker next to its own rune may be half of a double one. This keeps "**a*" from
  // turning italic before the last star of "**a**" is typed.
  if (n == 1 && (markerRune == '*' || markerRune == '_')) {
    if (firstRune == markerRune || lastRune == markerRune) return false;
    if (s > 0 && t[static_cast<std::size_t>(s - 1)].rune == markerRune) return false;
  }
  // An underscore opens only at the start or after a space, so "snake_case_" stays plain.
  if (markerRune == '_' && s > 0 && !isSpaceRune(t[static_cast<std::size_t>(s - 1)].rune))
    return false;
  const auto bit = static_cast<RichStyle>(1u << m.bit);
  for (std::int64_t k = first; k <= last; ++k) t[static_cast<std::size_t>(k)].style |= bit;
  // The closing marker goes first; erasing the opener first would shift the closing one's offsets.
  t.erase(t.begin() + (o - n), t.begin() + o);
  t.erase(t.begin() + s, t.begin() + s + n);
  ed.caret.offset = o - 2 * n;
  ed.anchor = ed.caret;
  // The bit is taken out of the pending style, so typing goes on unformatted after the closed
  // marker.
  ed.pendingStyle = static_cast<RichStyle>(richStyleAt(*ed.doc, ed.caret) & ~bit);
  ed.pendingStyleSet = true;
  return true;
}

}  // namespace

// Link numbers start at 1 and 0 means none. Both neighbours of the caret must carry the same link,
// so typing at either edge of a link does not extend it.
std::int64_t typingLinkAt(const RichDoc& doc, const RichPos& pos) {
  if (!hasRichTextAt(doc, pos)) return 0;
  const RichText& t = richTextAt(doc, pos);
  if (pos.offset <= 0 || pos.offset >= static_cast<std::int64_t>(t.size())) return 0;
  const std::int64_t link = t[static_cast<std::size_t>(pos.offset)].link;
  if (link < 1 || t[static_cast<std::size_t>(pos.offset - 1)].link != link) return 0;
  if (link > static_cast<std::int64_t>(doc.links.size())) return 0;
  return doc.links[static_cast<std::size_t>(link - 1)].kind == 0 ? link : 0;
}

void applyMarkdownShortcut(RichEditor& ed) {
  RichDoc& doc = *ed.doc;
  RichBlock& b = richBlockAt(doc, ed.caret.block);
  if ((b.kind != RichBlockKind::rbParagraph && b.kind != RichBlockKind::rbHeading) ||
      !hasRichTextAt(doc, ed.caret))
    return;
  RichText& t = richTextAt(doc, ed.caret);
  const std::int64_t o = ed.caret.offset;
  // Prefixes work in paragraphs only, so "# " inside a heading stays text. Inline markers work in
  // both kinds.
  if (b.kind == RichBlockKind::rbParagraph && blockPrefix(b, t, o)) {
    ed.caret.offset = 0;
    ed.anchor = ed.caret;
    return;
  }
  for (const ShortcutMarker& m : kShortcutMarkers)
    if (inlineMarker(ed, t, o, m)) return;
}

void typeRichText(RichEditor& ed, std::string_view text) {
  if (text.empty()) return;
  beginTyping(ed);
  insertTyped(ed, text);
  // Longer insertions are left as they are; only a single typed character that could complete a
  // marker starts a search.
  if (text.size() == 1 && std::string_view(" *_`~").find(text[0]) != std::string_view::npos)
    applyMarkdownShortcut(ed);
  finishRichEdit(ed);
}

// Puts a newline inside the block, without the splitting that richEnter does and without trying
// shortcuts.
void insertRichLineBreak(RichEditor& ed) {
  beginTyping(ed);
  insertTyped(ed, "\n");
  finishRichEdit(ed);
}

}  // namespace torlen
