#pragma once

// Steps of the renderers and transforms that the tests call.

#include <cstdint>
#include <utility>
#include <vector>

#include "relief/grid_size.h"
#include "relief/render/render.h"

namespace torlen {

// Target cell i covers the source interval between (i + start)·step + offset and the same at
// i + 1: a box filter for |step| >= 1, linear interpolation below.
FilterTaps affineFilterTaps(std::int64_t n, std::int64_t count, double start, double step,
                            double offset);
// An axis scaled by scale target cells per source cell; past the end the last cell repeats.
FilterTaps scaleFilterTaps(std::int64_t n, std::int64_t count, double scale);
GridWithMask applyFilterTaps(const HeightGrid& grid, const std::vector<std::uint8_t>& mask,
                             const FilterTaps& columns, const FilterTaps& rows, bool wantMask);
// (weight, value): the value is not divided by the weight.
std::pair<double, double> bilinearMaskedSample(const HeightGrid& grid,
                                               const std::vector<std::uint8_t>& mask, double x,
                                               double y, bool clampEdges);
// The pivot about which a w x h field turns a quarter onto whole cells.
Vec2 rotationPivot(Vec2 centre, std::int64_t w, std::int64_t h);

// The nearest integer (halves away from zero), clamped into the int64 range first.
std::int64_t nearestCell(double v);
// A source of cell 1 copied from a component's field and mask (opaque where the mask is missing
// or of another size), centred on the field.
std::shared_ptr<ReliefSource> sourceFromField(const HeightGrid& field,
                                              const std::vector<std::uint8_t>& mask);
// The one or two linear taps of source position gs (cell centres at integers), clamped to
// [0, n - 1], appended to taps.
void pushLinearTaps(FilterTaps& taps, double gs, std::int64_t n);

}  // namespace torlen
