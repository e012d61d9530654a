#pragma once

// Decimal numbers as the vector formats write them: [sign] digits [. digits] [e [sign] digits],
// correctly rounded and read the same in any locale. "inf", "nan" and hexadecimal forms are no
// number. Beyond float64's range a number reads as +-infinity, below it as +-0 or the subnormal.

#include <cstddef>
#include <optional>
#include <string_view>

namespace torlen {

// Space, tab, line feed, vertical tab, form feed and carriage return.
constexpr bool isDecimalSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The text without those white-space characters at both ends.
std::string_view trimDecimalSpace(std::string_view text);

// The number that starts at pos; pos moves past it. None, with pos unchanged, when neither the
// integer part nor the fraction has a digit. An "e" not followed by digits is not read.
std::optional<double> scanDecimal(std::string_view text, std::size_t& pos);

// The text, trimmed of white space, when it is wholly one number.
std::optional<double> parseDecimal(std::string_view text);

}  // namespace torlen
