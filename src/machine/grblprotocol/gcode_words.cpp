/*
 * Builds short G-code and jog texts for the controller and reads a few facts back out of G-code
 * lines. Nothing is kept between calls, so each result depends on the arguments alone. The command
 * builders put their words together from axisLetter and formatCompact, which keeps numbers short
 * and free of exponents. In the other direction workOffsetOfLine searches what lineCode leaves of
 * a line, so a word inside a comment is not seen.
 */
#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/constants.h"
#include "base/errors.h"
#include "machine/grblprotocol/grblprotocol.h"
#include "machine/number_text.h"

namespace torlen {
namespace {

// Below this an incremental jog axis does not move.
constexpr double kJogEpsilon = 1e-9;

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void appendAxisWord(std::string& out, std::size_t axis, double value, int decimals) {
  out += ' ';
  out += axisLetter(static_cast<std::int64_t>(axis));
  out += formatCompact(value, decimals);
}

}  // namespace

std::string realtimeName(std::uint8_t byte) {
  struct Name {
    std::uint8_t byte;
    std::string_view text;
  };
  static constexpr Name kNames[] = {
      {0x18, "soft reset (Ctrl-X)"},
      {0x21, "feed hold (!)"},
      {0x3F, "status (?)"},
      {0x7E, "cycle start / resume (~)"},
      {0x84, "safety door"},
      {0x85, "jog cancel"},
      {0x90, "feed override 100%"},
      {0x91, "feed +10%"},
      {0x92, "feed -10%"},
      {0x93, "feed +1%"},
      {0x94, "feed -1%"},
      {0x95, "rapid 100%"},
      {0x96, "rapid 50%"},
      {0x97, "rapid 25%"},
      {0x99, "spindle override 100%"},
      {0x9A, "spindle +10%"},
      {0x9B, "spindle -10%"},
      {0x9C, "spindle +1%"},
      {0x9D, "spindle -1%"},
      {0x9E, "toggle spindle stop"},
      {0xA0, "toggle flood coolant"},
      {0xA1, "toggle mist coolant"},
  };
  for (const Name& n : kNames) {
    if (n.byte == byte) return std::string(n.text);
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The high four bits give the first digit and the low four the second, so 0x98, which has no row
  // above, gives "0x98".
  return {'0', 'x', kHex[byte >> 4], kHex[byte & 15]};
}

std::string formatCompact(double x, int decimals) {
  if (decimals < 0 || decimals > 32) throw IndexError("formatCompact: at most 32 decimals");
  // 309 integer digits, a sign, the point and 32 decimals fit.
  char buffer[400];
  // to_chars ignores the locale, so the point is never a comma. It writes no terminating zero, so
  // the text must be cut at `end`.
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, decimals);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  if (text == "-nan") text = "nan";
  // Zeros are cut only behind a point: 100 with 0 decimals stays "100", while "10.000" shrinks to
  // "10." and then to "10".
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  // Has to follow the trimming: -0.0004 at 3 decimals prints as "-0.000" and only becomes "-0"
  // once its zeros are gone.
  if (text == "-0") text = "0";
  return text;
}

char axisLetter(std::int64_t axis) { return "XYZABC"[std::clamp<std::int64_t>(axis, 0, 5)]; }

std::string_view workOffsetName(std::int64_t index) {
  static constexpr std::string_view kNames[] = {"G54", "G55", "G56", "G57", "G58", "G59"};
  return kNames[std::clamp<std::int64_t>(index, 0, 5)];
}

std::string lineCode(std::string_view line) {
  std::string kept;
  int depth = 0;
  for (char c : line) {
    // A semicolon ends the line even inside an open parenthesis.
    if (c == ';') break;
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // A stray ")" is dropped without counting. A negative depth would suppress the rest of the
      // line.
      if (depth > 0) --depth;
    } else if (depth == 0 && c != '\r' && c != '\n') {
      kept += c;
    }
  }
  std::string_view code = stripSpace(kept);
  if (!code.empty() && code.front() == '%') return {};
  return std::string(code);
}

// Later words overwrite earlier ones, so "G54 X1 G55" gives 1. Letter case and spaces after the G
// do not matter: "g 55" also gives 1.
int workOffsetOfLine(std::string_view line) {
  std::string code = lineCode(line);
  for (char& c : code) c = upperAscii(c);
  int result = -1;
  std::size_t i = 0;
  while (i < code.size()) {
    if (code[i++] != 'G') continue;
    while (i < code.size() && code[i] == ' ') ++i;
    std::size_t start = i;
    while (i < code.size() && ((code[i] >= '0' && code[i] <= '9') || code[i] == '.')) ++i;
    auto v = decimalNumber(std::string_view(code).substr(start, i - start));
    // Compared before rounding, so G59.1 is rejected here and not taken for G59.
    if (!v || *v < 54 || *v > 59) continue;
    double k = std::round(*v);
    // Only whole numbers count: 54.5 rounds to 55, differs from it by 0.5 and is skipped.
    if (std::fabs(*v - k) <= 1e-6) result = static_cast<int>(k) - 54;
  }
  return result;
}

std::string jogCommand(std::span<const double> axes, double feed, bool inches, bool incremental) {
  std::string out = incremental ? "$J=G91 " : "$J=G90 ";
  out += inches ? "G20" : "G21";
  // Input is in mm either way. For inches a feed of 1000 mm/min becomes 39.37.
  const double u = inches ? 1.0 / kMmPerInch : 1.0;
  const int decimals = inches ? 4 : 3;
  const std::size_t count = std::min<std::size_t>(axes.size(), 6);
  bool any = false;
  for (std::size_t i = 0; i < count; ++i) {
    // Written as a negated comparison so that a NaN distance is skipped too. Absolute jogs keep
    // every axis, because 0 is a real target there.
    if (incremental && !(std::fabs(axes[i]) > kJogEpsilon)) continue;
    appendAxisWord(out, i, axes[i] * u, decimals);
    any = true;
  }
  if (incremental && !any) return {};
  out += " F";
  out += formatCompact(feed * u, inches ? 2 : 1);
  return out;
}

// Axes appear in the order given and repeats are kept: p = 1 with axes 0 and 2 gives "G10 L20 P1
// X0 Z0".
std::string zeroAxesCommand(std::int64_t p, std::span<const std::int64_t> axes) {
  std::string out = "G10 L20 P" + std::to_string(p);
  for (std::int64_t axis : axes) {
    out += ' ';
    out += axisLetter(axis);
    out += '0';
  }
  return out;
}

}  // namespace torlen
