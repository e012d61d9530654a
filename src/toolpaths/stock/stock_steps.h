#pragma once

// The steps of the stock model, rest machining and the shank check that tests call.

#include <span>
#include <vector>

#include "toolpaths/stock/rest_machining.h"
#include "toolpaths/stock/shank_check.h"
#include "toolpaths/stock/stock_model.h"

namespace torlen {

// Whether the tool with its tip at p cuts standing stock by more than the tolerance: the tip
// itself, or a ring point below the surface there.
bool toolHitsStock(const StockSurface& surface, std::span<const ToolRing> rings, Vec3 p,
                   double tolerance);
// toolHitsStock at a + (i / N)(b - a), i = 0..N, N = max(1, ceil(|b - a| / step)); true at the
// first hit. Only the samples within reach of the material rectangle are tested.
bool segmentHitsStock(const StockSurface& surface, std::span<const ToolRing> rings, Vec3 a, Vec3 b,
                      double step, double tolerance);

// The radii at which the shank is tested on a grid of the cell: the first just outside the
// cutter, then up to 6 more out to the shank's radius; narrowShank when the shank is narrower
// than the first.
struct ShankRings {
  std::vector<double> radii;
  bool narrowShank = false;
};
ShankRings shankRings(double cutterRadius, double shankRadius, double cell);

}  // namespace torlen
