/*
 * Splits one line into coloured byte ranges in a single pass from left to right. At each position
 * the first character decides the class and how far the token reaches, with a letter taking the
 * number after it along. A token of the same class as the previous span extends it instead of
 * starting a new one. Since each token begins where the last ended, the result has no gaps or
 * overlaps.
 */
#include "machine/machinejob/syntax_spans.h"

#include <array>

namespace torlen {

namespace {

// Indexed by distance from A, so the entries must stay in alphabetical order, one per letter.
constexpr std::array<TokenClass, 26> kLetterClasses = {
    tkOtherAxis,  tkOtherAxis, tkOtherAxis, tkToolWord, tkParam,     tkFeedSpeed, tkG,
    tkToolWord,   tkArc,       tkArc,       tkArc,      tkParam,     tkM,         tkLineNumber,
    tkLineNumber, tkParam,     tkParam,     tkArc,      tkFeedSpeed, tkToolWord,  tkOtherAxis,
    tkOtherAxis,  tkOtherAxis, tkX,         tkY,        tkZ};

bool isSpanDigit(char c) { return c >= '0' && c <= '9'; }

bool isParamNameChar(char c) {
  return isSpanDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         c == '<' || c == '>';
}

// The end of the word whose letter is at i.
std::size_t wordEnd(std::string_view line, std::size_t i) {
  const std::size_t n = line.size();
  std::size_t j = i + 1;
  while (j < n && line[j] == ' ') ++j;
  // Blanks join the word only when a value follows. "G 1" is one word of three bytes, but in "G
  // X1" the word is just the G and the blank is coloured on its own.
  if (j >= n) return i + 1;
  const char c = line[j];
  if (c == '[') {
    const std::size_t close = line.find(']', j + 1);
    return close == std::string_view::npos ? n : close + 1;
  }
  if (isSpanDigit(c) || c == '#' || c == '+' || c == '-' || c == '.') {
    // Steps over the one sign, "#", point or digit that opened the value; after it only digits and
    // points continue the word, so "X-1.5Y2" ends before the Y.
    ++j;
    while (j < n && (isSpanDigit(line[j]) || line[j] == '.')) ++j;
    return j;
  }
  return i + 1;
}

}  // namespace

TokenClass letterClass(char c) {
  if (c >= 'a' && c <= 'z') return kLetterClasses[static_cast<std::size_t>(c - 'a')];
  if (c >= 'A' && c <= 'Z') return kLetterClasses[static_cast<std::size_t>(c - 'A')];
  return tkPlain;
}

std::vector<SyntaxSpan> syntaxSpans(std::string_view line) {
  std::vector<SyntaxSpan> spans;
  const std::size_t n = line.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = line[i];
    // At least one byte is consumed per turn, which guarantees that the loop ends.
    std::size_t end = i + 1;
    TokenClass kind = tkPlain;
    if (c == '(') {
      const std::size_t close = line.find(')', i + 1);
      end = close == std::string_view::npos ? n : close + 1;
      kind = tkComment;
    } else if (c == ';') {
      end = n;
      kind = tkComment;
    } else if (c == '%') {
      kind = tkLineNumber;
    } else if (c == '#') {
      while (end < n && isParamNameChar(line[end])) ++end;
      kind = tkParam;
    } else if (const TokenClass letter = letterClass(c); letter != tkPlain) {
      end = wordEnd(line, i);
      kind = letter;
    }
    // Spans tile the line, so the previous one always ends where this one starts.
    if (!spans.empty() && spans.back().kind == kind) {
      spans.back().end = static_cast<std::int64_t>(end);
    } else {
      spans.push_back({static_cast<std::int64_t>(i), static_cast<std::int64_t>(end), kind});
    }
    i = end;
  }
  return spans;
}

}  // namespace torlen
