/*
 * Converts one SqlValue to text, an integer or a double. valueText gives the empty text for kinds
 * without a value of their own, while asInt and asFloat return the caller's fallback for what they
 * cannot convert. Both of these trim text through numberText and then require std::from_chars to
 * consume all of it.
 */
#include <charconv>
#include <cmath>
#include <string>

#include "geometry/core/core.h"
#include "tools/sqlite/sqlite.h"

namespace torlen {

namespace {

std::string_view numberText(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);
  // from_chars takes no plus sign; "+-1" stays refused.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  return text;
}

}  // namespace

std::string valueText(const SqlValue& value) {
  switch (value.kind) {
    case sqlInt:
      return std::to_string(value.i);
    case sqlFloat:
      return formatFloat(value.f);
    case sqlText:
    case sqlBlob:
      return value.s;
    default:
      return "";
  }
}

std::int64_t asInt(const SqlValue& value, std::int64_t fallback) {
  switch (value.kind) {
    case sqlInt:
      return value.i;
    case sqlFloat:
      // 2^63 is exact in float64; NaN fails both comparisons.
      if (value.f >= -9223372036854775808.0 && value.f < 9223372036854775808.0) {
        // The cast drops the fraction: -2.9 gives -2.
        return static_cast<std::int64_t>(value.f);
      }
      return fallback;
    case sqlText: {
      const std::string_view text = numberText(value.s);
      std::int64_t out = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
      // A partial match or a number out of range counts as a failure: " +7 " gives 7, but "12abc",
      // "1.5" and "9223372036854775808" give the fallback.
      if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return fallback;
      return out;
    }
    default:
      return fallback;
  }
}

double asFloat(const SqlValue& value, double fallback) {
  switch (value.kind) {
    case sqlFloat:
      return value.f;
    case sqlInt:
      // Integers beyond 2^53 in size may be rounded here.
      return static_cast<double>(value.i);
    case sqlText: {
      const std::string_view text = numberText(value.s);
      double out = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
      // Exponents are accepted here, unlike in asInt: "1e3" gives 1000.
      if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return fallback;
      return out;
    }
    default:
      return fallback;
  }
}

}  // namespace torlen
