#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/int_cast.h"

namespace torlen {

// Number reading shared by the protocol parser, the simulated controller and
// the machine profiles. None of these raise: controller text and typed fields
// are read by functions that never fail on text.

// Space, tab, line feed, vertical tab, form feed and carriage return.
constexpr bool isTextSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The text without white space at both ends.
std::string_view stripSpace(std::string_view text);

// The integer at the start of the text: an optional sign and at least one
// digit; what follows the digits is ignored. A digit string beyond the int64
// range gives the limit of its sign. None when the text does not begin with
// a number.
std::optional<std::int64_t> leadingInteger(std::string_view text);

// The text when it is wholly one decimal number: an optional sign, digits
// with an optional fraction, an optional exponent. "inf", "nan", hexadecimal
// forms and magnitudes outside the float64 range (too large, or too small to
// be told from zero) are unreadable.
std::optional<double> decimalNumber(std::string_view text);

}  // namespace torlen
