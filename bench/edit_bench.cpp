// Vector editing against absolute budgets (there is no peer):
// - addStrokePoint over a 20,000-point stroke (a wandering hand-drawn line
//   and a straight one): at most 0.5 ms per move on average and 2 ms for the
//   slowest, in every mode and smoothing;
//   finishStroke of a stroke 4,000 fit tolerances long: at most 50 ms;
// - joinPaths of 100,000 shuffled, randomly reversed segments of 1,000
//   outlines: at most 1 s, growing about as n log n;
// - crossingParams of a path against 2,000 cutter segments of lettering: at
//   most 16 ms, growing with the pairs whose boxes overlap;
// - applyCornerToAll on a 10,000-vertex polyline of corners: at most 200 ms,
//   growing linearly.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "geometry/edit/edit.h"
#include "geometry/exact/glyph_outlines.h"
#include "geometry/fit/fit.h"
#include "geometry/path/path.h"

namespace {

using namespace torlen;
using Clock = std::chrono::steady_clock;

constexpr double kPixel = 0.1;  // document units per screen pixel

// A wandering hand-drawn line, one pixel between samples, with a sharp turn
// every 400 samples and a little jitter.
Polyline handStroke(int count) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> jitter(-0.2 * kPixel, 0.2 * kPixel);
  Polyline out;
  Vec2 at{0, 0};
  double heading = 0;
  for (int i = 0; i < count; ++i) {
    heading += 0.01 * std::sin(i * 0.003) + (i % 400 == 399 ? 2.2 : 0);
    at = at + kPixel * Vec2{std::cos(heading), std::sin(heading)};
    out.push_back(at + Vec2{jitter(rng), jitter(rng)});
  }
  return out;
}

// A straight line: one fitted segment covers the whole tail.
Polyline straightStroke(int count) {
  Polyline out;
  for (int i = 0; i < count; ++i) out.push_back({kPixel * i, 0.3 * kPixel * i});
  return out;
}

void BM_AddStrokePoint(benchmark::State& state) {
  static const Polyline hand = handStroke(20000), straight = straightStroke(20000);
  const Polyline& points = state.range(2) ? straight : hand;
  FreehandSettings settings = defaultFreehandSettings();
  settings.fit = static_cast<FitMode>(state.range(0));
  settings.smoothing = static_cast<double>(state.range(1));
  double worst = 0, total = 0;
  std::int64_t moves = 0;
  for (auto _ : state) {
    FreehandStroke stroke;
    beginStroke(stroke, points[0], kPixel, settings);
    for (std::size_t i = 1; i < points.size(); ++i) {
      auto start = Clock::now();
      addStrokePoint(stroke, points[i]);
      double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      worst = std::max(worst, ms);
      total += ms;
      ++moves;
    }
    benchmark::DoNotOptimize(stroke);
  }
  state.counters["mean_ms"] = total / static_cast<double>(moves);
  state.counters["max_ms"] = worst;
  state.SetLabel(std::string(fitModeName(settings.fit)) + (state.range(2) ? " straight" : " hand"));
}

void BM_FinishStroke(benchmark::State& state) {
  FreehandSettings settings = defaultFreehandSettings();
  settings.fit = static_cast<FitMode>(state.range(0));
  settings.smoothing = static_cast<double>(state.range(1));
  // Just under 4,000 fit tolerances long (the jitter adds a little length),
  // one pixel between samples: the longest stroke refitted whole.
  const double fitTolerance = freehandToleranceFactor(settings) * kPixel;
  const Polyline points = handStroke(static_cast<int>(0.97 * 4000 * fitTolerance / kPixel));
  const double strokeLength = pathLength(pathFromPoints(points, false));
  if (strokeLength / fitTolerance > 4000) state.SkipWithError("the stroke is too long");
  FreehandStroke drawn;
  beginStroke(drawn, points[0], kPixel, settings);
  for (std::size_t i = 1; i + 1 < points.size(); ++i) addStrokePoint(drawn, points[i]);
  std::int64_t vertices = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FreehandStroke stroke = drawn;
    state.ResumeTiming();
    Path done = finishStroke(stroke, points.back(), false);
    vertices = static_cast<std::int64_t>(done.verts.size());
  }
  if (vertices < 2) state.SkipWithError("the stroke made no vector");
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["points"] = static_cast<double>(points.size());
  state.SetLabel(std::string(fitModeName(settings.fit)));
}

// Segments of `outlines` star-shaped outlines of 100 vertices each with arcs
// and lines, shuffled and randomly reversed.
std::vector<Path> segmentSoup(int outlines) {
  std::mt19937 rng(5);
  std::vector<Path> soup;
  const int side = static_cast<int>(std::ceil(std::sqrt(outlines)));
  for (int o = 0; o < outlines; ++o) {
    Vec2 centre{30.0 * (o % side), 30.0 * (o / side)};
    std::vector<Vec2> ring;
    for (int k = 0; k < 100; ++k) {
      double a = 2 * std::numbers::pi * k / 100;
      double r = 10 + 3 * std::sin(7 * a + o);
      ring.push_back(centre + r * Vec2{std::cos(a), std::sin(a)});
    }
    for (int k = 0; k < 100; ++k) {
      Path s = newPath(false);
      addVertex(s, ring[k]);
      if (k % 3 == 0) {
        arcTo(s, ring[(k + 1) % 100], 0.05);
      } else {
        lineTo(s, ring[(k + 1) % 100]);
      }
      soup.push_back(rng() % 2 ? reversePath(s) : s);
    }
  }
  std::shuffle(soup.begin(), soup.end(), rng);
  return soup;
}

void BM_JoinPaths(benchmark::State& state) {
  const int outlines = static_cast<int>(state.range(0));
  const std::vector<Path> soup = segmentSoup(outlines);
  if (joinPaths(soup, 0.05).size() != static_cast<std::size_t>(outlines)) {
    state.SkipWithError("the soup did not join back into its outlines");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(joinPaths(soup, 0.05));
  state.counters["segments"] = static_cast<double>(soup.size());
  state.SetComplexityN(static_cast<std::int64_t>(soup.size()));
}

// Lettering 10 units high in lines of 40 characters, its outlines refitted
// alternately as lines and arcs and as lines and Beziers, until it holds
// `segments` segments.
std::vector<Path> lettering(int segments) {
  static const std::string text =
      "Torlen cuts lettering with arcs, lines and curves: Smart Cut finds the crossings. ";
  std::string page;
  while (page.size() < 2000) page += text;
  const PolygonSet rings = test::glyphOutlines(page, 10, 0.005, 40);
  std::vector<Path> out;
  int held = 0;
  FitSettings fit = defaultFitSettings();
  fit.tolerance = 0.01;
  for (std::size_t i = 0; i < rings.size() && held < segments; ++i) {
    fit.fit = i % 2 ? FitMode::Arcs : FitMode::Curves;
    out.push_back(fitCurves(pathFromPoints(rings[i], true), fit));
    held += segmentCount(out.back());
  }
  return out;
}

void BM_CrossingParams(benchmark::State& state) {
  const std::vector<Path> cutters = lettering(static_cast<int>(state.range(0)));
  // A wavy line through the first line of text.
  Rect box;
  for (const Path& c : cutters) box = unionRects(box, pathBounds(c));
  const double y = box.maxY - 6;
  Path path = newPath(false);
  addVertex(path, {box.minX - 5, y});
  for (int k = 0; k < 6; ++k) {
    double x = box.minX - 5 + 50.0 * k;
    bezierTo(path, {x + 15, y + 6}, {x + 35, y - 6}, {x + 50, y});
  }
  std::size_t found = crossingParams(path, cutters, true).size();
  if (found == 0) state.SkipWithError("the path crosses no lettering");
  for (auto _ : state) benchmark::DoNotOptimize(crossingParams(path, cutters, true));
  state.counters["crossings"] = static_cast<double>(found);
}

void BM_ApplyCornerToAll(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<Vec2> zigzag;
  for (int k = 0; k < n; ++k) zigzag.push_back({2.0 * k, k % 2 ? 3.0 : 0.0});
  const Path path = pathFromPoints(zigzag, false);
  const auto kind = static_cast<CornerKind>(state.range(1));
  std::int64_t changed = 0;
  for (auto _ : state) {
    CornersDone done = applyCornerToAll(path, kind, 0.5);
    changed = done.changed;
    benchmark::DoNotOptimize(done);
  }
  if (changed != n - 2) state.SkipWithError("a corner was left out");
  state.SetLabel(std::string(cornerKindName(kind)));
  state.SetComplexityN(n);
}

BENCHMARK(BM_AddStrokePoint)
    ->ArgsProduct({{0, 1, 2}, {0, 50, 100}, {0, 1}})
    ->ArgNames({"mode", "smoothing", "straight"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FinishStroke)
    ->ArgsProduct({{0, 1, 2}, {0, 50, 100}})
    ->ArgNames({"mode", "smoothing"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinPaths)
    ->Arg(125)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->ArgName("outlines")
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_CrossingParams)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->ArgName("cutterSegments")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyCornerToAll)
    ->ArgsProduct({{2500, 5000, 10000, 20000}, {0, 1, 2, 3}})
    ->ArgNames({"vertices", "kind"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
