// Comments, tokens and the one error form of the shader compiler.
#include <algorithm>
#include <array>
#include <string>

#include "gpu/glsl/glsl_steps.h"

namespace torlen {

namespace {

// Cuts shader source into tokens and gives errors their common form. stripComments works on the
// whole source first, because a block comment may span lines, while tokenizeLine takes one line at
// a time and appends to the caller's list. The first character decides between name, number and
// symbol, and helpers find where the token ends. No state is kept between calls, so the caller
// supplies the line number.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isSuffix(char c) { return c == 'u' || c == 'U' || c == 'f' || c == 'F'; }

constexpr std::array<std::string_view, 19> kTwoCharSymbols = {
    "==", "!=", "<=", ">=", "&&", "||", "^^", "++", "--", "+=",
    "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<", ">>"};

// The end of the number that starts at i.
std::size_t numberEnd(std::string_view s, std::size_t i) {
  std::size_t n = s.size();
  if (s[i] == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    i += 2;
    while (i < n && isHexDigit(s[i])) ++i;
  } else {
    while (i < n && (isDigit(s[i]) || s[i] == '.')) ++i;
    // The sign belongs to the number only straight after the exponent letter: 1e-3 is one token,
    // 1-3 is three.
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
      ++i;
      if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
      while (i < n && isDigit(s[i])) ++i;
    }
  }
  while (i < n && isSuffix(s[i])) ++i;
  return i;
}

// Longest match first: testing "<<" before "<<=" would split the latter. A character in neither
// list becomes a symbol of length 1, so tokenizeLine moves on and the parser judges it.
std::size_t symbolLength(std::string_view rest) {
  if (rest.starts_with("<<=") || rest.starts_with(">>=")) return 3;
  for (std::string_view two : kTwoCharSymbols)
    if (rest.starts_with(two)) return 2;
  return 1;
}

}  // namespace

std::string stripComments(std::string_view source) {
  std::string out;
  out.reserve(source.size());
  std::size_t i = 0, n = source.size();
  while (i < n) {
    char c = source[i];
    if (c == '/' && i + 1 < n && source[i + 1] == '/') {
      // The newline itself stays.
      while (i < n && source[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && source[i + 1] == '*') {
      std::size_t close = source.find("*/", i + 2);
      if (close == std::string_view::npos) {
        const auto line =
            std::count(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(i), '\n');
        fail(line + 1, "the comment is never closed");
      }
      std::size_t end = close + 2;
      for (std::size_t k = i; k < end; ++k)
        if (source[k] == '\n') out += '\n';
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

void tokenizeLine(std::string_view text, std::int64_t line, std::vector<Token>& out) {
  std::size_t i = 0, n = text.size();
  while (i < n) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    std::size_t end;
    TokenKind kind;
    if (isLetter(c)) {
      end = i + 1;
      while (end < n && (isLetter(text[end]) || isDigit(text[end]))) ++end;
      kind = tkIdent;
    } else if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(text[i + 1]))) {
      // A dot starts a number only before a digit: .5 is one token, while v.x gives a name, a
      // symbol and a name.
      end = numberEnd(text, i);
      kind = tkNumber;
    } else {
      end = i + symbolLength(text.substr(i));
      kind = tkSymbol;
    }
    out.push_back(Token{kind, std::string(text.substr(i, end - i)), line});
    i = end;
  }
}

void fail(std::int64_t line, std::string_view message) {
  throw GlslError("line " + std::to_string(std::max<std::int64_t>(line, 1)) + ": " +
                  std::string(message));
}

}  // namespace torlen
