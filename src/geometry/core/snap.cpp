/*
 * Turns a vector to the nearest 45-degree direction and projects it onto that direction.
 */
#include "geometry/core/snap.h"

#include <cmath>
#include <numbers>

namespace torlen {

SnappedVector snapTo45(Vec2 v) {
  if (length(v) < 1e-12) return {v, 0};
  constexpr double kEighth = std::numbers::pi / 4;
  double angle = kEighth * std::round(std::atan2(v.y, v.x) / kEighth);
  double c = std::cos(angle);
  double s = std::sin(angle);
  // The cosine of pi/2 comes out tiny but not 0; clearing it keeps axis-aligned results exactly on
  // the axis.
  if (std::abs(c) < 1e-9) c = 0;
  if (std::abs(s) < 1e-9) s = 0;
  double l = v.x * c + v.y * s;
  return {{c * l, s * l}, angle};
}

}  // namespace torlen
