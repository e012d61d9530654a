// fitCurves on a traced outline of 40,000 samples (4,000 mm at tolerance
// 0.1), in each mode. No peer library: the budget is absolute, at most
// 100 ms per mode with smoothing 0 and 300 ms with smoothing 50. Also timed:
// the worst case, tolerance 1e-4 with smoothing 100 on a 3 mm stroke, where
// the Gaussian window and the corner walks span the whole run of some 48,000
// samples: at most 1 s.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>

#include "geometry/fit/fit.h"
#include "geometry/path/path_build.h"

namespace {

using namespace torlen;

// A closed wavy outline with sharp notches, one vertex every 0.1 mm, noise
// of a tenth of a pixel at 0.1 mm pixels.
Path tracedOutline(double lengthMm) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> noise(-0.01, 0.01);
  const int count = static_cast<int>(lengthMm / 0.1);
  const double radius = lengthMm / (2 * std::numbers::pi);
  Polyline points;
  for (int i = 0; i < count; ++i) {
    double a = 2 * std::numbers::pi * i / count;
    double r = radius + 8 * std::sin(a * 40) + (i % 500 < 20 ? -3 : 0);
    points.push_back({r * std::cos(a) + noise(rng), r * std::sin(a) + noise(rng)});
  }
  return pathFromPoints(points, true);
}

Path shortStroke() {
  Polyline points;
  for (int i = 0; i <= 4000; ++i) {
    double x = i * 0.00075;
    points.push_back({x, 0.2 * std::sin(x * 4)});
  }
  return pathFromPoints(points, false);
}

void BM_FitCurves(benchmark::State& state) {
  static const Path outline = tracedOutline(4000);
  FitSettings s = defaultFitSettings();
  s.fit = static_cast<FitMode>(state.range(0));
  s.smoothing = static_cast<double>(state.range(1));
  std::int64_t vertices = 0;
  for (auto _ : state) {
    Path fitted = fitCurves(outline, s);
    vertices = vertexCount(fitted);
    benchmark::DoNotOptimize(fitted);
  }
  state.counters["vertices"] = static_cast<double>(vertices);
  state.SetLabel(std::string(fitModeName(s.fit)));
}

void BM_FitCurvesWorstCase(benchmark::State& state) {
  static const Path stroke = shortStroke();
  FitSettings s = defaultFitSettings();
  s.fit = static_cast<FitMode>(state.range(0));
  s.tolerance = 1e-4;
  s.smoothing = 100;
  for (auto _ : state) benchmark::DoNotOptimize(fitCurves(stroke, s));
  state.SetLabel(std::string(fitModeName(s.fit)));
}

BENCHMARK(BM_FitCurves)
    ->ArgsProduct({{0, 1, 2}, {0, 50}})
    ->ArgNames({"mode", "smoothing"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitCurvesWorstCase)
    ->Arg(0)
    ->ArgName("mode")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
