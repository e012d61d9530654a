#pragma once

// The size check of every grid the relief makes from a computed size.

namespace torlen {

// OverflowError "height grid too large (<w> x <h>)" unless a grid of that many cells can be
// made; the sides are doubles so that a huge or NaN size is caught before conversion.
void checkGridSize(double w, double h);

}  // namespace torlen
