#pragma once

// Numbers that many files use, defined once so that files compiled together never define them
// twice.

#include <limits>
#include <numbers>

namespace torlen {

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kTwoPi = 2 * std::numbers::pi;
inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kMmPerInch = 25.4;

}  // namespace torlen
