// Flattening and polyline clean-up on the sizes a view redraw or a toolpath
// pass meets: many arcs and curves at model tolerances, long traced contours.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"

namespace torlen {
namespace {

// A closed outline of n segments cycling through lines, arcs and cubics.
Path mixedOutline(int n) {
  Path path;
  path.closed = true;
  for (int i = 0; i < n; ++i) {
    double a = 2 * 3.141592653589793 * i / n;
    Vertex v;
    v.p = {100 * std::cos(a), 100 * std::sin(a)};
    v.kind = static_cast<SegKind>(i % 3);
    v.bulge = 0.3;
    double b = 2 * 3.141592653589793 * (i + 0.5) / n;
    v.c1 = {120 * std::cos(b), 120 * std::sin(b)};
    v.c2 = {80 * std::cos(b), 80 * std::sin(b)};
    path.verts.push_back(v);
  }
  return path;
}

void BM_FlattenCircles(benchmark::State& state) {
  Path circle = circlePath({0, 0}, 50);
  for (auto _ : state) benchmark::DoNotOptimize(flattenPath(circle, 0.01));
}
BENCHMARK(BM_FlattenCircles);

void BM_FlattenMixed(benchmark::State& state) {
  Path path = mixedOutline(static_cast<int>(state.range(0)));
  std::size_t points = 0;
  for (auto _ : state) {
    Polyline out = flattenPath(path, 0.01);
    points = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["points"] = static_cast<double>(points);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FlattenMixed)->Arg(300)->Arg(3000);

void BM_PathBounds(benchmark::State& state) {
  Path path = mixedOutline(3000);
  for (auto _ : state) benchmark::DoNotOptimize(pathBounds(path));
}
BENCHMARK(BM_PathBounds);

void BM_ClosestPoint(benchmark::State& state) {
  Path path = mixedOutline(300);
  for (auto _ : state) benchmark::DoNotOptimize(closestPointOnPath(path, {30, 40}, 0.01));
}
BENCHMARK(BM_ClosestPoint);

void BM_SimplifyContour(benchmark::State& state) {
  // A noisy traced ring of 200000 points.
  std::mt19937 rng(1);
  std::normal_distribution<double> noise(0, 0.02);
  Polyline ring;
  for (int i = 0; i < 200000; ++i) {
    double a = 2 * 3.141592653589793 * i / 200000;
    double r = 100 + 10 * std::sin(7 * a);
    ring.push_back({r * std::cos(a) + noise(rng), r * std::sin(a) + noise(rng)});
  }
  for (auto _ : state) benchmark::DoNotOptimize(simplifyRing(ring, 0.05));
  state.SetItemsProcessed(state.iterations() * 200000);
}
BENCHMARK(BM_SimplifyContour);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
