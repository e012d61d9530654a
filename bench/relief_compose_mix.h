/*
 * Builds a repeatable relief for timing composition and edits. newComposeMix is the entry: it
 * makes three shared sources, draws single and linked components from one seeded generator, adds
 * the groups and composes the result. As all draws come from that one generator, adding, removing
 * or reordering a draw changes every component after it and makes timings hard to compare with
 * earlier ones.
 */
#pragma once

// The composition benchmarks' relief: 100 components on 2000 x 2000 cells (60 unlinked and
// masked, in all five modes; 30 linked to 1024 x 1024 sources; two groups of five).

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "relief/compose.h"
#include "relief/render/render.h"

namespace torlen {

inline constexpr std::int64_t kComposeSide = 2000;

// 255 inside an ellipse inscribed in the box, falling to 0 over its outer tenth.
inline std::vector<std::uint8_t> composeBenchMask(std::int64_t w, std::int64_t h) {
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(w * h));
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      // Cell centres mapped to -1..1: for w = 100, x = 0 gives -0.99.
      const double u = (static_cast<double>(x) + 0.5) / static_cast<double>(w) * 2 - 1;
      const double v = (static_cast<double>(y) + 0.5) / static_cast<double>(h) * 2 - 1;
      const double d = std::hypot(u, v);
      // The ramp runs from about 255 at d = 0.9 through 128 at 0.95 to 1 just inside the rim, so
      // it fits a byte.
      mask[static_cast<std::size_t>(x + y * w)] =
          d < 0.9 ? 255 : (d < 1 ? static_cast<std::uint8_t>(1 + (1 - d) * 2540) : 0);
    }
  }
  return mask;
}

inline ComponentRef composeBenchLeaf(std::mt19937& rng, std::int64_t id, double cell) {
  const auto pick = [&](std::int64_t lo, std::int64_t hi) {
    // Both ends are included: pick(100, 400) takes a remainder of 301.
    return lo + static_cast<std::int64_t>(rng() % static_cast<unsigned>(hi - lo + 1));
  };
  ComponentRef c = newComponent();
  c->id = id;
  c->mode = static_cast<CombineMode>(id % 5);
  const std::int64_t w = pick(100, 400);
  const std::int64_t h = pick(100, 400);
  // Drawn after the size, so that the box always ends within the relief.
  c->cellX = pick(0, kComposeSide - w);
  c->cellY = pick(0, kComposeSide - h);
  c->field = newHeightGrid(
      w, h, {static_cast<double>(c->cellX) * cell, static_cast<double>(c->cellY) * cell}, cell);
  std::uniform_real_distribution<float> height(0.5f, 2);
  for (float& v : c->field->data) v = height(rng);
  c->mask = composeBenchMask(w, h);
  return c;
}

// A smooth surface between 1 and 3, centred at cell 512; a sets how fast it waves along x, which
// makes the sources differ.
inline ReliefSourceRef composeBenchSource(double a) {
  auto s = std::make_shared<ReliefSource>();
  s->grid.w = s->grid.h = 1024;
  s->grid.cell = 1;
  s->grid.data.resize(1024 * 1024);
  for (std::int64_t j = 0; j < 1024; ++j) {
    for (std::int64_t i = 0; i < 1024; ++i) {
      s->grid.data[static_cast<std::size_t>(i + j * 1024)] = static_cast<float>(
          2 + std::sin(a * static_cast<double>(i)) * std::cos(0.007 * static_cast<double>(j)));
    }
  }
  s->mask = composeBenchMask(1024, 1024);
  s->cx = s->cy = 512;
  return s;
}

// Axis-aligned placements of 200 to 400 cells a side, a quarter of them turned or mirrored.
inline ComponentRef composeBenchLinked(std::mt19937& rng, std::int64_t id,
                                       const ReliefSourceRef& src, double cell) {
  ComponentRef c = newComponent();
  c->id = id;
  c->mode = static_cast<CombineMode>(id % 5);
  const double side = static_cast<double>(200 + rng() % 201);
  // Scales the source's 1024 cells to side cells of the relief: side 256 at a 0.5 cell gives
  // 0.125.
  const double s = cell * side / 1024;
  // Chosen by id % 4: 0 and 1 stay upright, 2 is a quarter turn and 3 is mirrored in x.
  const double turns[4][4] = {{s, 0, 0, s}, {s, 0, 0, s}, {0, -s, s, 0}, {-s, 0, 0, s}};
  const double* m = turns[id % 4];
  const auto room = static_cast<unsigned>(kComposeSide - static_cast<std::int64_t>(side) - 2);
  const Vec2 t{side / 2 + 1 + static_cast<double>(rng() % room),
               side / 2 + 1 + static_cast<double>(rng() % room)};
  renderComponentFromSource(*c, src, m, t, 1, 0, cell, {0, 0});
  return c;
}

// groupIds holds the cmAdd group first, then the cmMergeHigh one.
struct ComposeMix {
  Relief relief;
  std::vector<std::int64_t> groupIds;
};

// The mix on a 2000 x 2000 relief of the given cell at the origin, composed.
inline ComposeMix newComposeMix(double cell) {
  ComposeMix b;
  Relief& r = b.relief;
  r.width = r.height = kComposeSide;
  r.cell = cell;
  std::mt19937 rng(54);
  const ReliefSourceRef sources[3] = {composeBenchSource(0.01), composeBenchSource(0.023),
                                      composeBenchSource(0.041)};
  std::int64_t id = 1;
  for (int i = 0; i < 90; ++i) {
    // Every third component is linked, and i % 9 / 3 takes the sources in turn: i = 2, 5 and 8
    // give 0, 1 and 2, so each source serves ten.
    r.components.push_back(i % 3 == 2 ? composeBenchLinked(rng, id, sources[i % 9 / 3], cell)
                                      : composeBenchLeaf(rng, id, cell));
    ++id;
  }
  for (int g = 0; g < 2; ++g) {
    ComponentRef group = newComponent();
    // A group takes its id before its children: 91 with 92 to 96, then 97 with 98 to 102.
    group->id = id++;
    group->mode = g == 0 ? cmAdd : cmMergeHigh;
    b.groupIds.push_back(group->id);
    for (int i = 0; i < 5; ++i) group->children.push_back(composeBenchLeaf(rng, id++, cell));
    r.components.push_back(group);
  }
  // One past the last id used, here 103, so that components added later don't repeat one.
  r.nextId = id;
  composeRelief(r);
  return b;
}

}  // namespace torlen
