#include "geometry/core/scalar.h"

#include <cmath>

#include "geometry/core/vec.h"

namespace torlen {

double wrapDegrees(double degrees) {
  double r = std::fmod(degrees, 360.0);
  if (r != 0 && r < 0) r += 360;
  // A tiny negative remainder rounds up to 360 itself.
  return r == 360 ? 0 : r;
}

double smoothstep(double e0, double e1, double x) {
  double t = clampValue((x - e0) / (e1 - e0), 0, 1);
  return t * t * (3 - 2 * t);
}

}  // namespace torlen
