/*
 * Scans the parts of a link, namely label, destination and title, and collects reference
 * definitions. The scanners report how many bytes they used, delimiters included, and return
 * destinations and titles with escapes resolved. Inline links call them with a memo that remembers
 * failed searches; definitions call them without one. takeReferenceDefs peels definitions off the
 * front of a paragraph one after another, stores them in the map and leaves the remaining text in
 * place.
 */
#include "richtext/markdown/markdown_steps.h"

namespace torlen {

namespace {

// Crosses at most one line feed, so a blank line stays in front of the next scanner and makes it
// fail.
std::size_t skipBlanks(std::string_view text, std::size_t p) {
  while (p < text.size() && isMdSpaceOrTab(text[p])) ++p;
  if (p < text.size() && text[p] == '\n') {
    ++p;
    while (p < text.size() && isMdSpaceOrTab(text[p])) ++p;
  }
  return p;
}

// Spaces and tabs, then the end of the text or a line feed (consumed); npos otherwise.
std::size_t lineEndAfter(std::string_view text, std::size_t p) {
  while (p < text.size() && isMdSpaceOrTab(text[p])) ++p;
  if (p == text.size()) return p;
  if (text[p] == '\n') return p + 1;
  return std::string_view::npos;
}

// The scanners step over both bytes of such a pair, so an escaped bracket, quote or parenthesis
// does not end or nest anything. i must be inside the text.
bool isEscapePair(std::string_view text, std::size_t i) {
  return text[i] == '\\' && i + 1 < text.size() && isAsciiPunct(text[i + 1]);
}

}  // namespace

// Returns the length with both brackets, or 0. [a] gives 3, while [] and [ ] give 0 because a
// label needs something other than whitespace.
std::int64_t scanLinkLabel(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || text[pos] != '[') return 0;
  bool hasContent = false;
  // Nothing longer than the label limit is a label, so the scan gives up there.
  const std::size_t limit = std::min(text.size(), pos + 1 + kMdMaxLabelBytes + 1);
  for (std::size_t i = pos + 1; i < limit; ++i) {
    const char c = text[i];
    if (isEscapePair(text, i)) {
      hasContent = true;
      ++i;
      continue;
    }
    if (c == '[') return 0;
    if (c == ']') {
      if (!hasContent || i - pos - 1 > static_cast<std::size_t>(kMdMaxLabelBytes)) return 0;
      return static_cast<std::int64_t>(i - pos + 1);
    }
    if (!isMdWhitespace(c)) hasContent = true;
  }
  return 0;
}

MdScanned scanLinkDestination(std::string_view text, std::size_t pos, MdScanMemo* memo) {
  if (pos < text.size() && text[pos] == '<') {
    if (memo && pos >= memo->noAngleCloseFrom) return {};
    for (std::size_t i = pos + 1; i < text.size(); ++i) {
      const char c = text[i];
      if (isEscapePair(text, i)) {
        ++i;
        continue;
      }
      // These exits leave the memo alone: a line break or a second '<' says nothing about a later
      // start. Reaching the end of the text without a '>' does.
      if (c == '\n' || c == '\r' || c == '<') return {};
      if (c == '>') {
        return {static_cast<std::int64_t>(i - pos + 1),
                unescapeMarkdown(text.substr(pos + 1, i - pos - 1))};
      }
    }
    if (memo) memo->noAngleCloseFrom = pos;
    return {};
  }
  int depth = 0;
  std::size_t i = pos;
  while (i < text.size()) {
    const char c = text[i];
    if (isEscapePair(text, i)) {
      i += 2;
      continue;
    }
    // The cast matters where char is signed: bytes of multi-byte characters would be negative and
    // would end the destination.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) break;
    if (c == '(') {
      if (++depth > kMdMaxDestinationParens) return {};
    } else if (c == ')') {
      // The unbalanced ')' belongs to the link itself. For a(b)c) the scan uses 5 bytes and stops
      // at the last one.
      if (depth == 0) break;
      --depth;
    }
    ++i;
  }
  if (depth != 0) return {};
  // An empty destination is accepted just before a ')', as in [a](). It uses 0 bytes, which
  // inlineTarget accepts and scanReferenceDef refuses.
  if (i == pos && !(pos < text.size() && text[pos] == ')')) return {};
  return {static_cast<std::int64_t>(i - pos), unescapeMarkdown(text.substr(pos, i - pos))};
}

MdScanned scanLinkTitle(std::string_view text, std::size_t pos, MdScanMemo* memo) {
  if (pos >= text.size()) return {};
  const char open = text[pos];
  if (open != '"' && open != '\'' && open != '(') return {};
  const char close = open == '(' ? ')' : open;
  // Each kind of title has its own slot, because each waits for a different closing character.
  std::size_t* noClose = memo ? &memo->noTitleCloseFrom[open == '"'    ? 0
                                                        : open == '\'' ? 1
                                                                       : 2]
                              : nullptr;
  if (noClose && pos >= *noClose) return {};
  for (std::size_t i = pos + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (isEscapePair(text, i)) {
      ++i;
      continue;
    }
    if (c == close) {
      return {static_cast<std::int64_t>(i - pos + 1),
              unescapeMarkdown(text.substr(pos + 1, i - pos - 1))};
    }
    // A title in parentheses cannot hold an unescaped '('. The memo is not set, since a title that
    // starts later may still close.
    if (open == '(' && c == '(') return {};
  }
  if (noClose) *noClose = pos;
  return {};
}

// Returns the bytes used with the line end, or 0 with the map unchanged. For [a]: /u "t" plus a
// line feed, the destination ends at 7, the title at 11, and the result is 12.
std::int64_t scanReferenceDef(std::string_view text, std::size_t pos, MdRefMap& refs) {
  const std::int64_t labelLength = scanLinkLabel(text, pos);
  if (labelLength == 0) return 0;
  const std::size_t colon = pos + static_cast<std::size_t>(labelLength);
  if (colon >= text.size() || text[colon] != ':') return 0;
  std::size_t p = skipBlanks(text, colon + 1);
  MdScanned destination = scanLinkDestination(text, p);
  if (destination.used < 1) return 0;
  const std::size_t q = p + static_cast<std::size_t>(destination.used);
  const std::size_t r = skipBlanks(text, q);
  std::string title;
  std::size_t end = std::string_view::npos;
  // A title has to be separated from the destination by whitespace.
  if (r != q) {
    MdScanned scanned = scanLinkTitle(text, r);
    if (scanned.used > 0) {
      end = lineEndAfter(text, r + static_cast<std::size_t>(scanned.used));
      if (end != std::string_view::npos) title = std::move(scanned.text);
    }
  }
  // When other text follows the title, the definition can still end after the destination. With
  // "t" x on the line below [a]: /u, that line stays in the paragraph.
  if (end == std::string_view::npos) end = lineEndAfter(text, q);
  if (end == std::string_view::npos) return 0;
  std::string key = foldLinkLabel(text.substr(pos + 1, static_cast<std::size_t>(labelLength) - 2));
  if (key.empty()) return 0;
  // A repeated label keeps its first definition, yet the repeat still counts as used and
  // disappears from the text.
  refs.try_emplace(std::move(key), MdLinkDef{std::move(destination.text), std::move(title)});
  return static_cast<std::int64_t>(end - pos);
}

// Returns whether any visible text is left. Definitions count only at the front, so the first text
// that is not one ends the search.
bool takeReferenceDefs(MdNode& paragraph, MdRefMap& refs) {
  std::string& content = paragraph.content;
  std::size_t c = 0;
  while (c < content.size() && content[c] == '[') {
    const std::int64_t used = scanReferenceDef(content, c, refs);
    if (used == 0) break;
    c += static_cast<std::size_t>(used);
  }
  // Erased once after the loop, so that many definitions do not shift the rest of the text each
  // time.
  if (c > 0) content.erase(0, c);
  return !trimMdWhitespace(content).empty();
}

}  // namespace torlen
