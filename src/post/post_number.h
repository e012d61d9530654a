#pragma once

#include <string>

#include "post/post.h"

namespace torlen {

// A number as a post writes it through the format m.n: n decimals rounded as "%.*f" rounds (the
// exact binary value, ties to even), the integer part padded with "0" to m digits, and a "-"
// only when a digit from 1 to 9 is written. NaN and infinities count as 0.
std::string formatPostNumber(const NumberFormat& format, double value);
std::string formatPostNumber(std::string_view format, double value);
// The same into out (at least kPostNumberMax bytes); returns the length.
inline constexpr int kPostNumberMax = 360;
int formatPostNumberTo(char* out, const NumberFormat& format, double value);

}  // namespace torlen
