/*
 * Turns runs of '*', '_' and '~' into emphasis, strong and strikethrough nodes in two phases.
 * While the inline scan runs, each run becomes a plain text node, and one that can open or close
 * is also pushed on the parser's delimiter stack. processEmphasis then takes the entries above a
 * given bottom, pairs closers with openers and moves the siblings between them into a new node.
 * Stack entries point into the tree, so a text node must stay there while its entry is on the
 * stack.
 */
#include "base/utf8.h"
#include "richtext/markdown/markdown_steps.h"

namespace torlen {

namespace {

using K = MdNodeKind;

// Both ends are inclusive. The table must stay in ascending order, because isUnicodePunct stops at
// the first range that starts above the code point.
struct Range {
  char32_t first, last;
};

// The punctuation that decides how emphasis runs flank: a fixed table, ASCII punctuation and the
// common punctuation and symbol blocks of the Basic Multilingual Plane.
constexpr Range kPunctRanges[] = {
    {0x21, 0x2F},     {0x3A, 0x40},     {0x5B, 0x60},     {0x7B, 0x7E},     {0xA1, 0xA9},
    {0xAB, 0xB1},     {0xB4, 0xB4},     {0xB6, 0xB8},     {0xBB, 0xBB},     {0xBF, 0xBF},
    {0xD7, 0xD7},     {0xF7, 0xF7},     {0x589, 0x58A},   {0x5BE, 0x5C6},   {0x60C, 0x61F},
    {0x66A, 0x66D},   {0x6D4, 0x6D4},   {0x964, 0x965},   {0x970, 0x970},   {0xE4F, 0xE5B},
    {0x2010, 0x2027}, {0x2030, 0x205E}, {0x20A0, 0x20C0}, {0x2100, 0x2101}, {0x2103, 0x2106},
    {0x2108, 0x2109}, {0x210B, 0x2114}, {0x2116, 0x2123}, {0x2125, 0x2125}, {0x2127, 0x2127},
    {0x2129, 0x212C}, {0x212E, 0x214F}, {0x2190, 0x2BFF}, {0x2E00, 0x2E5D}, {0x3001, 0x303F},
    {0xFE30, 0xFE4F}, {0xFF01, 0xFF0F}, {0xFF1A, 0xFF20}, {0xFF3B, 0xFF40}, {0xFF5B, 0xFF65},
};

// The code point that ends just before pos; a line feed at the start.
char32_t runeBefore(std::string_view s, std::size_t pos) {
  // The edges of the text count as whitespace, so a run at the very start cannot close and one at
  // the very end cannot open.
  if (pos == 0) return U'\n';
  std::size_t start = pos - 1;
  // A sequence is at most six bytes long; step back over continuation bytes to its lead.
  while (start > 0 && pos - start < 6 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
    --start;
  }
  std::size_t at = start;
  nextLenientCodePoint(s, at);
  // When the lead's sequence does not end at pos, the byte before pos stands alone.
  if (at != pos) start = pos - 1;
  return runeAtIndex(s, start);
}

char32_t runeAt(std::string_view s, std::size_t pos) {
  return pos >= s.size() ? U'\n' : runeAtIndex(s, pos);
}

int charIndex(char c) { return c == '*' ? 0 : c == '_' ? 1 : 2; }

}  // namespace

bool isMdUnicodeSpace(char32_t c) {
  return c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isUnicodePunct(char32_t c) {
  // Symbols outside the Basic Multilingual Plane, emoji among them, count as ordinary characters
  // when flanking is decided.
  if (c > 0xFFFF) return false;
  for (const Range& r : kPunctRanges) {
    if (c < r.first) return false;
    if (c <= r.last) return true;
  }
  return false;
}

MdDelimiterRun scanDelimiterRun(const MdInlineParser& p, char ch) {
  const std::string_view s = p.input;
  std::size_t end = p.pos;
  while (end < s.size() && s[end] == ch) ++end;
  if (end == p.pos) return {};
  const char32_t before = runeBefore(s, p.pos);
  const char32_t after = runeAt(s, end);
  const bool beforeSpace = isMdUnicodeSpace(before), afterSpace = isMdUnicodeSpace(after);
  const bool beforePunct = isUnicodePunct(before), afterPunct = isUnicodePunct(after);
  // A run opens towards text and closes away from it. In a*"b" the run has a letter before it and
  // punctuation after it, so left is false and right is true: it can close but not open.
  const bool left = !afterSpace && (!afterPunct || beforeSpace || beforePunct);
  const bool right = !beforeSpace && (!beforePunct || afterSpace || afterPunct);
  MdDelimiterRun run;
  run.length = static_cast<std::int64_t>(end - p.pos);
  // Underscores inside a word must stay literal: in snake_case the run flanks on both sides with
  // no punctuation around it, so both flags come out false.
  if (ch == '_') {
    run.canOpen = left && (!right || beforePunct);
    run.canClose = right && (!left || afterPunct);
  } else {
    run.canOpen = left;
    run.canClose = right;
  }
  return run;
}

void handleMdDelimiter(MdInlineParser& p, char ch, MdNode& container) {
  const MdDelimiterRun run = scanDelimiterRun(p, ch);
  MdNodeRef text = newMdText(p.input.substr(p.pos, static_cast<std::size_t>(run.length)));
  MdNode* raw = text.get();
  appendMdChild(container, std::move(text));
  p.pos += static_cast<std::size_t>(run.length);
  // Three or more tildes stay in the tree as text and get no stack entry, which also keeps the
  // count of any '~' entry at 1 or 2.
  if (ch == '~' && run.length > 2) return;
  if (!run.canOpen && !run.canClose) return;
  // Entries are linked by raw address, so the pool must not relocate its elements when it grows.
  MdDelimiter& d = p.delimiterPool.emplace_back();
  d.delimChar = ch;
  // count shrinks as marks are paired, while origCount keeps the scanned length for the
  // multiple-of-three test.
  d.count = d.origCount = run.length;
  d.textNode = raw;
  d.canOpen = run.canOpen;
  d.canClose = run.canClose;
  d.previous = p.delimiters;
  if (p.delimiters) p.delimiters->next = &d;
  p.delimiters = &d;
}

// Unlinks the entry from the stack and leaves its text node alone. The entry's own links are
// cleared, so a caller that walks the stack must read next or previous first.
void removeMdDelimiter(MdInlineParser& p, MdDelimiter* entry) {
  if (entry->previous) entry->previous->next = entry->next;
  if (entry->next)
    entry->next->previous = entry->previous;
  else
    p.delimiters = entry->previous;
  entry->previous = entry->next = nullptr;
}

// Gives 0 to 17, the size of the openersBottom array. A '_' closer of length 4 that can also open
// gets 6 + 3 + 1 = 10. For '~' the remainder is the exact length, since those runs hold at most
// two marks.
int openersBottomKey(const MdDelimiter& closer) {
  return charIndex(closer.delimChar) * 6 + (closer.canOpen ? 3 : 0) +
         static_cast<int>(closer.origCount % 3);
}

// stackBottom is null for the whole stack, or an entry that is still on it and is left untouched.
// On return nothing remains above it; unpaired marks survive as text.
void processEmphasis(MdInlineParser& p, MdDelimiter* stackBottom) {
  // For each kind of closer, the entry at which an opener search can stop because an earlier
  // search already failed there. Without it, many unmatched closers would rescan the same openers.
  MdDelimiter* openersBottom[18];
  for (MdDelimiter*& b : openersBottom) b = stackBottom;
  MdDelimiter* closer = p.delimiters;
  if (closer == stackBottom) closer = nullptr;
  while (closer && closer->previous != stackBottom) closer = closer->previous;
  while (closer) {
    if (!closer->canClose) {
      closer = closer->next;
      continue;
    }
    const int key = openersBottomKey(*closer);
    MdDelimiter* opener = closer->previous;
    bool found = false;
    while (opener && opener != stackBottom && opener != openersBottom[key]) {
      // The multiple-of-three rule: in *foo**bar* the middle run can both open and close, and 1 +
      // 2 = 3, so it pairs with neither end and stays literal inside the emphasis.
      const bool oddMatch = (closer->canOpen || opener->canClose) && closer->origCount % 3 != 0 &&
                            (opener->origCount + closer->origCount) % 3 == 0;
      if (opener->delimChar == closer->delimChar && opener->canOpen && !oddMatch &&
          (closer->delimChar != '~' || opener->count == closer->count)) {
        found = true;
        break;
      }
      opener = opener->previous;
    }
    if (!found) {
      openersBottom[key] = closer->previous;
      MdDelimiter* next = closer->next;
      // A closer that can also open stays on the stack as a possible opener for a later run.
      if (!closer->canOpen) removeMdDelimiter(p, closer);
      closer = next;
      continue;
    }
    K kind;
    std::int64_t use;
    if (closer->delimChar == '~') {
      kind = K::mdStrikethrough;
      use = closer->count;
    } else if (closer->count >= 2 && opener->count >= 2) {
      // Two marks are taken before one, so ***a*** first builds strong around the text, then
      // emphasis around that from the mark left on each side.
      kind = K::mdStrong;
      use = 2;
    } else {
      kind = K::mdEmphasis;
      use = 1;
    }
    opener->count -= use;
    closer->count -= use;
    MdNode* openText = opener->textNode;
    MdNode* closeText = closer->textNode;
    openText->literal.resize(static_cast<std::size_t>(opener->count));
    closeText->literal.resize(static_cast<std::size_t>(closer->count));
    MdNodeRef node = newMdNode(kind);
    node->open = false;
    // With nothing between the two text nodes, the range to move would run backwards.
    if (openText->next.get() != closeText) {
      moveMdSiblingsInto(openText->next.get(), closeText->prev, *node);
    }
    insertMdAfter(*openText, std::move(node));
    // Entries between the pair now lie inside the new node. They are dropped so that they cannot
    // pair with a run outside it.
    for (MdDelimiter* d = closer->previous; d != opener;) {
      MdDelimiter* older = d->previous;
      removeMdDelimiter(p, d);
      d = older;
    }
    if (opener->count == 0) {
      unlinkMdNode(*openText);
      removeMdDelimiter(p, opener);
    }
    // A closer with marks left stays current and looks for another opener further out.
    if (closer->count == 0) {
      MdDelimiter* next = closer->next;
      unlinkMdNode(*closeText);
      removeMdDelimiter(p, closer);
      closer = next;
    }
  }
  while (p.delimiters && p.delimiters != stackBottom) removeMdDelimiter(p, p.delimiters);
}

}  // namespace torlen
