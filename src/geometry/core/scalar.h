#pragma once

namespace torlen {

// The angle in degrees brought into [0, 360) by the floored remainder.
double wrapDegrees(double degrees);
// t * t * (3 - 2 * t) with t = (x - e0) / (e1 - e0) clamped to [0, 1].
double smoothstep(double e0, double e1, double x);

}  // namespace torlen
