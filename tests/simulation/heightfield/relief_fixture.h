#pragma once

// A relief composed by the relief model, for the height-field cases.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "relief/compose.h"
#include "relief/relief.h"

namespace torlen::test {

// A relief of 64 x 48 half-millimetre cells: a dome, a cone merged over its flank and a pocket
// with upright walls subtracted from both, so that steep faces take the plane fit and the
// wall colour.
inline HeightGridRef composedTestRelief() {
  ReliefRef relief = newRelief(32, 24, {-9, 4}, 64);
  auto component = [&](std::int64_t w, std::int64_t h, std::int64_t x, std::int64_t y,
                       CombineMode mode, const std::function<double(double, double)>& z) {
    ComponentRef c = newComponent();
    c->id = relief->nextId++;
    c->mode = mode;
    c->cellX = x;
    c->cellY = y;
    c->field = newHeightGrid(w, h, {0, 0}, relief->cell);
    for (std::int64_t j = 0; j < h; ++j)
      for (std::int64_t i = 0; i < w; ++i)
        c->field->data[static_cast<std::size_t>(j * w + i)] =
            static_cast<float>(z((static_cast<double>(i) + 0.5) / static_cast<double>(w) * 2 - 1,
                                 (static_cast<double>(j) + 0.5) / static_cast<double>(h) * 2 - 1));
    relief->components.push_back(c);
  };
  component(40, 36, 4, 6, cmAdd,
            [](double u, double v) { return 5 * std::sqrt(std::max(0.0, 1 - u * u - v * v)); });
  component(24, 24, 34, 16, cmMergeHigh,
            [](double u, double v) { return 4 * std::max(0.0, 1 - std::hypot(u, v)); });
  component(12, 10, 22, 18, cmSubtract, [](double, double) { return 2.5; });
  relief->dirty = true;
  refreshRelief(*relief);
  return relief->composed;
}

}  // namespace torlen::test
