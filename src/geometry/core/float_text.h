#pragma once

#include <string>

#include "geometry/core/vec.h"

namespace torlen {

// The default text of a float64, used by every text conversion of one: the
// shortest digits that read back to the same value, written plainly for
// decimal exponents from 1e-7 up to below 1e17 and in e-notation outside
// ("0.0000001", "1e-8", "10000000000000000.0", "1e+17"); "nan", "inf",
// "-inf", "0.0" and "-0.0" for the special values.
std::string formatFloat(double value);
// "(x, y)".
std::string formatPoint(Vec2 p);
// "(x, y, z)".
std::string formatVec3(const Vec3& p);

}  // namespace torlen
