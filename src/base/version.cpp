/*
 * Reads version texts into numbers and a suffix, orders two of them and formats one for display.
 * compareVersions parses both sides, decides on the first numeric part that differs and turns to
 * the suffixes only when the parts tie. Unreadable pieces count as 0 instead of failing, so odd
 * text still gets an order. displayVersion works on the raw text without parsing it.
 */
#include "base/version.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace torlen {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Digits only, an underscore allowed between two digits; 0 for anything else or beyond 64 bits.
std::int64_t readPiece(std::string_view piece) {
  std::int64_t value = 0;
  if (piece.empty()) return 0;
  for (std::size_t i = 0; i < piece.size(); ++i) {
    const char c = piece[i];
    // Both neighbours must be digits: "1_0" reads as 10, while "_1", "1_" and "1__0" read as 0.
    if (c == '_' && i > 0 && i + 1 < piece.size() && isDigit(piece[i - 1]) && isDigit(piece[i + 1]))
      continue;
    if (!isDigit(c)) return 0;
    const int digit = c - '0';
    // Tested before multiplying, since signed overflow is undefined behaviour.
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

VersionNumber parseVersion(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  VersionNumber version;
  const std::size_t mark = text.find_first_of("-+");
  if (mark != std::string_view::npos) {
    version.suffix = std::string(text.substr(mark + 1));
    text = text.substr(0, mark);
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    // With no dot left, substr gets npos and takes the rest; "1." gives the parts 1 and 0.
    version.parts.push_back(
        readPiece(text.substr(start, dot == std::string_view::npos ? dot : dot - start)));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return version;
}

int compareSuffixes(std::string_view a, std::string_view b) {
  constexpr std::int64_t kHeld = 1000000000;
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      std::int64_t x = 0, y = 0;
      // Capping at every digit keeps the product from overflowing, so two different runs above the
      // cap tie. Leading zeros do not count: "01" equals "1".
      for (; i < a.size() && isDigit(a[i]); ++i) x = std::min(kHeld, x * 10 + (a[i] - '0'));
      for (; j < b.size() && isDigit(b[j]); ++j) y = std::min(kHeld, y * 10 + (b[j] - '0'));
      if (x != y) return x < y ? -1 : 1;
      continue;
    }
    // Unsigned values put bytes from 0x80 up after ASCII, whatever the signedness of char.
    const auto x = static_cast<unsigned char>(lowerAscii(a[i]));
    const auto y = static_cast<unsigned char>(lowerAscii(b[j]));
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  // At least one text is used up here: "rc" against "rc.1" leaves 0 and 2 bytes, so "rc" is older.
  const std::size_t restA = a.size() - i, restB = b.size() - j;
  return restA == restB ? 0 : (restA < restB ? -1 : 1);
}

int compareVersions(std::string_view a, std::string_view b) {
  const VersionNumber va = parseVersion(a), vb = parseVersion(b);
  for (std::size_t i = 0; i < std::max(va.parts.size(), vb.parts.size()); ++i) {
    const std::int64_t x = i < va.parts.size() ? va.parts[i] : 0;
    const std::int64_t y = i < vb.parts.size() ? vb.parts[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  if (va.suffix.empty() && vb.suffix.empty()) return 0;
  // Exactly one side has a suffix, so "1.2.0" is newer than "1.2.0-rc.1".
  if (va.suffix.empty() != vb.suffix.empty()) return va.suffix.empty() ? 1 : -1;
  if (va.suffix == vb.suffix) return 0;
  return compareSuffixes(va.suffix, vb.suffix);
}

std::string displayVersion(std::string_view version) {
  // Only a dash splits here, so "1.2.0+5" comes back unchanged although parseVersion also splits
  // at a plus.
  const std::size_t dash = version.find('-');
  if (dash == std::string_view::npos) return std::string(version);
  std::string suffix(version.substr(dash + 1));
  std::replace(suffix.begin(), suffix.end(), '.', ' ');
  if (suffix.starts_with("rc")) {
    suffix.replace(0, 2, "RC");
  } else if (!suffix.empty() && suffix[0] >= 'a' && suffix[0] <= 'z') {
    suffix[0] = static_cast<char>(suffix[0] - 'a' + 'A');
  }
  return std::string(version.substr(0, dash)) + " " + suffix;
}

}  // namespace torlen
