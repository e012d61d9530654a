// fitCurves on a traced outline of 40,000 samples (4,000 mm at tolerance
// 0.1), in each mode. No peer library: the budget is absolute, at most
// 100 ms per mode with smoothing 0 and 300 ms with smoothing 50. Also timed:
// the worst cases, tolerance 1e-4 with smoothing 100 in Curves mode on a noisy
// 3 mm stroke, a spiral and a zig-zag of 40,000 samples each, where the
// Gaussian window and the corner walks span thousands of samples and the fit
// needs hundreds of pieces: at most 1 s each.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>

#include "geometry/fit/curve_fit_steps.h"
#include "geometry/fit/fit.h"
#include "geometry/fit/fit_worst_cases.h"
#include "geometry/path/flatten.h"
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

// The fit of a worst case, checked once: it keeps the stroke's ends, lies within the tolerance
// of the smoothed samples (flattening adds a little) and needs far fewer vertices than them.
void checkWorstCaseFit(const test::WorstCaseInput& in, const Path& path, const FitSettings& s,
                       const Path& fitted) {
  const Polyline samples = fitSamples(path, s);
  const Polyline flat = flattenPath(fitted, 1e-6);
  const double deviation =
      std::max(maxDistanceToSegments(samples, segmentsOfPolyline(flat, false)),
               maxDistanceToSegments(flat, segmentsOfPolyline(samples, false)));
  const bool ok = fitted.verts.front().p == in.points.front() &&
                  fitted.verts.back().p == in.points.back() && deviation <= 1.1 * s.tolerance &&
                  vertexCount(fitted) * 20 < std::ssize(samples);
  if (!ok) {
    std::fprintf(stderr, "%s: fit off (deviation %g, %lld vertices of %zu samples)\n",
                 in.name.c_str(), deviation, static_cast<long long>(vertexCount(fitted)),
                 samples.size());
    std::exit(1);
  }
}

void BM_FitCurvesWorstCase(benchmark::State& state) {
  static const std::vector<test::WorstCaseInput> inputs = test::worstCaseInputs();
  const test::WorstCaseInput& in = inputs[static_cast<std::size_t>(state.range(0))];
  const Path path = pathFromPoints(in.points, false);
  FitSettings s = defaultFitSettings();
  s.fit = FitMode::Curves;
  s.tolerance = test::kWorstCaseTolerance;
  s.smoothing = test::kWorstCaseSmoothing;
  Path fitted = fitCurves(path, s);
  checkWorstCaseFit(in, path, s, fitted);
  for (auto _ : state) {
    fitted = fitCurves(path, s);
    benchmark::DoNotOptimize(fitted);
  }
  state.counters["vertices"] = static_cast<double>(vertexCount(fitted));
  state.SetLabel(in.name);
}

BENCHMARK(BM_FitCurves)
    ->ArgsProduct({{0, 1, 2}, {0, 50}})
    ->ArgNames({"mode", "smoothing"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitCurvesWorstCase)
    ->DenseRange(0, 2)
    ->ArgName("input")
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
