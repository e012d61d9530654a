#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace torlen {

// The spans that colour one line of G-code text by the kind of its words. Works on raw bytes,
// never fails and does not check that the G-code is valid.

enum TokenClass : std::uint8_t {
  tkPlain = 0,    // blanks, stray digits and signs, other characters
  tkComment = 1,  // "(...)", or ";" and the rest of the line
  tkG = 2,
  tkM = 3,
  tkX = 4,
  tkY = 5,
  tkZ = 6,
  tkOtherAxis = 7,   // A, B, C, U, V, W
  tkArc = 8,         // I, J, K, R
  tkFeedSpeed = 9,   // F, S
  tkToolWord = 10,   // D, H, T
  tkParam = 11,      // E, L, P, Q, or a "#" parameter
  tkLineNumber = 12  // N, O, or "%"
};

struct SyntaxSpan {
  std::int64_t start = 0;  // byte index of the first character
  std::int64_t end = 0;    // one past the last
  TokenClass kind = tkPlain;
  bool operator==(const SyntaxSpan&) const = default;
};

// The class of a letter A to Z or a to z (either case alike); tkPlain for any other character.
TokenClass letterClass(char c);

// The line's spans in text order, tiling it from its first byte to its last; neighbours of one
// class are merged. An empty line gives none.
std::vector<SyntaxSpan> syntaxSpans(std::string_view line);

}  // namespace torlen
