/*
 * Throws unless both sides and their product lie within the relief's grid limits.
 */
#include "relief/grid_size.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "base/errors.h"
#include "relief/relief.h"

namespace torlen {

void checkGridSize(double w, double h) {
  // Each comparison is false for NaN, so a NaN side reaches the throw.
  if (w >= 1 && h >= 1 && w <= static_cast<double>(kMaxGridSide) &&
      h <= static_cast<double>(kMaxGridSide) && w * h <= static_cast<double>(kMaxReliefCells)) {
    return;
  }
  const auto text = [](double v) {
    // Finite values from 9e18 up are printed as infinite, since converting them could overflow
    // int64.
    if (std::isfinite(v) && std::abs(v) < 9e18) {
      return std::to_string(static_cast<std::int64_t>(v));
    }
    return std::string(std::isnan(v) ? "nan" : (v < 0 ? "-inf" : "inf"));
  };
  throw OverflowError("height grid too large (" + text(w) + " x " + text(h) + ")");
}

}  // namespace torlen
