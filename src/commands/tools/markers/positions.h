#pragma once

// Fractions along a vector's outline, as the tab and lead positions keep them.

#include <cstdint>
#include <optional>

#include "geometry/path/path.h"

namespace torlen {

struct AppState;

// A value read from a project may be anything: a fraction that is not finite counts as 0.
double finiteOrZero(double v);
// The fractional part in [0, 1); 0 for a value that is not finite.
double fraction(double v);
// The outline of a vector of the document by id; empty when it does not exist or has none.
Polyline vectorOutline(AppState& app, std::int64_t objectId);
// The fraction of the closed outline's length at its point nearest to p; none for a point that
// is not finite or an outline of fewer than two points.
std::optional<double> outlineFraction(const Polyline& outline, Vec2 p);

}  // namespace torlen
