/*
 * Measures the turn between two directions about a centre and rounds it to the modifier's step.
 */
#include "commands/tools/markers/angles.h"

#include <cmath>
#include <numbers>

namespace torlen {

double snapAngle(double degrees, bool shift, bool ctrl) {
  if (shift) return std::round(degrees / 15) * 15;
  if (ctrl) return std::round(degrees / 5) * 5;
  return degrees;
}

double dragAngle(Vec2 centre, Vec2 from, Vec2 to, bool shift, bool ctrl) {
  const double a = std::atan2(from.y - centre.y, from.x - centre.x);
  const double b = std::atan2(to.y - centre.y, to.x - centre.x);
  double d = (b - a) * 180 / std::numbers::pi;
  // From 170 to -170 degrees the difference is -340, which becomes 20.
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return snapAngle(d, shift, ctrl);
}

}  // namespace torlen
