// The 3D view's relief against absolute budgets (there is no peer):
// - marchReliefRay over a 2048 x 2048 relief of smooth bumps: at most 1 ms a pick; on a
//   1e-3 mm cell the capped march bounds it;
// - a relief close-up composed at the 4,000,000-cell budget: at most 250 ms;
// - a partial height upload of a 256 x 256 dirty rectangle beside a full upload of the
//   2048 x 2048 relief (both reported), on Mesa's software OpenGL.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "commands/tools/relief3d/close_up.h"
#include "commands/tools/relief3d/sculpt.h"
#include "offscreen_gl.h"
#include "relief/new_component.h"
#include "relief/relief.h"
#include "relief/render/render.h"
#include "simulation/heightfield/surface.h"

namespace {

using namespace torlen;

HeightGrid bumpGrid(std::int64_t n, double cell) {
  HeightGrid g;
  g.w = g.h = n;
  g.cell = cell;
  g.data.assign(static_cast<std::size_t>(n * n), 0);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> at(0, static_cast<double>(n)), size(20, 200), high(1, 20);
  for (int b = 0; b < 30; ++b) {
    const double cx = at(rng), cy = at(rng), r = size(rng), z = high(rng);
    for (std::int64_t y = 0; y < n; ++y)
      for (std::int64_t x = 0; x < n; ++x) {
        const double dx = (static_cast<double>(x) - cx) / r, dy = (static_cast<double>(y) - cy) / r;
        g.data[static_cast<std::size_t>(y * n + x)] +=
            static_cast<float>(z * std::exp(-dx * dx - dy * dy));
      }
  }
  return g;
}

std::vector<Ray> pickRays(double side, int count) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> at(0, side), tilt(-0.6, 0.6);
  std::vector<Ray> rays;
  for (int i = 0; i < count; ++i) {
    const Vec3 d = normalisedOrZero(Vec3{tilt(rng), tilt(rng), -1});
    rays.push_back({{at(rng), at(rng), 0.6 * side}, d});
  }
  return rays;
}

void BM_PickReliefPoint(benchmark::State& state) {
  const double cell = state.range(0) == 0 ? 0.5 : 1e-3;
  static const HeightGrid base = bumpGrid(2048, 1);
  HeightGrid g = base;
  g.cell = cell;
  const std::vector<Ray> rays = pickRays(2048 * cell, 256);
  const auto [zmin, zmax] = gridValueRange(g);
  std::size_t i = 0;
  std::int64_t hits = 0;
  for (auto _ : state) {
    const ReliefPick p = marchReliefRay(g, 0, rays[i++ % rays.size()], zmin, zmax);
    hits += p.hit;
    benchmark::DoNotOptimize(p);
  }
  state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.SetLabel(state.range(0) == 0 ? "0.5 mm cell" : "1e-3 mm cell, capped march");
}
BENCHMARK(BM_PickReliefPoint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A component from a source 8 times finer than a 1 mm relief cell, composed again over a region
// of 250 x 250 coarse cells at level 3: 2000 x 2000 close-up cells.
void BM_CloseUpCompose(benchmark::State& state) {
  auto relief = newRelief(400, 400, {0, 0}, 400);
  const std::int64_t n = 2000;
  auto source = std::make_shared<ReliefSource>();
  source->grid.w = source->grid.h = n;
  source->grid.cell = 1;
  source->grid.data.resize(static_cast<std::size_t>(n * n));
  for (std::int64_t j = 0; j < n; ++j)
    for (std::int64_t i = 0; i < n; ++i)
      source->grid.data[static_cast<std::size_t>(j * n + i)] = static_cast<float>(
          2 + std::sin(0.05 * static_cast<double>(i)) * std::cos(0.04 * static_cast<double>(j)));
  source->mask.assign(source->grid.data.size(), 1);
  source->cx = source->cy = static_cast<double>(n) / 2;
  ComponentRef c = newComponent(*relief, "Fine", "shape");
  const double m[4] = {0.125, 0, 0, 0.125};
  renderComponentFromSource(*c, source, m, {200, 200}, 1, 0, relief->cell, {0, 0});
  addComponent(*relief, c, true);
  const CloseUpGrid g = closeUpGrid({76, 76, 324, 324}, 0.125, {0, 0}, relief->cell, relief->width,
                                    relief->height, kCloseUpCellBudget);
  for (auto _ : state) {
    const Rect rect{g.origin.x, g.origin.y, g.origin.x + static_cast<double>(g.cols) * g.cell,
                    g.origin.y + static_cast<double>(g.rows) * g.cell};
    const std::vector<EvalNode> parts = freezeComponentsInRect(*relief, rect, {});
    benchmark::DoNotOptimize(renderEvalNodes(parts, g.origin, g.cell, g.cols, g.rows));
  }
  state.counters["cells"] = static_cast<double>(g.cols * g.rows);
}
BENCHMARK(BM_CloseUpCompose)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReliefUpload(benchmark::State& state) {
  bench::startOffscreenGl();
  static const HeightGrid g = bumpGrid(2048, 1);
  HeightFieldSurface s = newHeightFieldSurface(2048, 2048, {0, 0}, 1);
  const bool partial = state.range(0) == 1;
  for (auto _ : state) {
    if (partial)
      uploadHeightRect(*s, 896, 896, 256, 256, g.data, 2048);
    else
      uploadHeights(*s, g.data);
    gpuFinish();
  }
  state.SetLabel(partial ? "256 x 256 dirty rectangle" : "whole 2048 x 2048 relief");
  releaseSurfaceGpu(*s);
}
BENCHMARK(BM_ReliefUpload)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
