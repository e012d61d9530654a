#pragma once

// Fixed-decimal text of float64 values for the file writers: the exact binary value rounded to a
// number of decimals (ties to even), "." as the point, never an exponent, in any locale.

#include <string>

namespace torlen {

// Appends value with the given decimals (0 to 20). With trimZeros, trailing zeros after the point
// are dropped, and the point when no digit follows it. A value that rounds to zero is written
// without a sign ("0" trimmed, "0.000000" untrimmed), and so is one that is not finite, which the
// writers never pass.
void appendFixedDecimal(std::string& out, double value, int decimals, bool trimZeros);

}  // namespace torlen
