// The medial axis of a page of lettering: FreeType outlines of DejaVu Sans,
// glyphs 5 mm high, flattened at 0.01, at V-Carve's step clamp(total outline
// length / 15000, 0.05, 0.25). Goal: medialAxis in at most 3 times the time
// CGAL 5.5 takes to triangulate the same jittered samples (Delaunay_
// triangulation_2, exact-predicates inexact-constructions kernel, range
// insertion), at every size from 100 to 5,000 glyphs, with a ratio (x_cgal)
// that does not grow with size.

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "geometry/exact/exact.h"
#include "geometry/exact/glyph_outlines.h"
#include "geometry/exact/medial_axis_steps.h"

namespace {

using namespace torlen;
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalDelaunay = CGAL::Delaunay_triangulation_2<Kernel>;

using Clock = std::chrono::steady_clock;

template <class F>
double millisecondsOf(F&& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

struct Page {
  PolygonSet outlines;
  double step = 0;
};

Page letteringPage(std::int64_t glyphs) {
  Page page{test::letteringPage(glyphs), 0};
  page.step = test::vcarveStep(page.outlines);
  return page;
}

// Argument: glyph count.
void BM_MedialAxis(benchmark::State& state) {
  const Page page = letteringPage(state.range(0));
  const std::vector<Vec2> jittered =
      jitterSamples(sampleBoundary(page.outlines, page.step, 12), page.step);
  std::vector<CgalDelaunay::Point> cgal;
  cgal.reserve(jittered.size());
  for (Vec2 p : jittered) cgal.emplace_back(p.x, p.y);

  // Before timing: CGAL triangulates the samples into as many triangles.
  CgalDelaunay check(cgal.begin(), cgal.end());
  if (static_cast<std::size_t>(triangleCount(delaunay(jittered))) != check.number_of_faces()) {
    state.SkipWithError("the triangulations disagree");
    return;
  }

  double oursMs = 1e30, cgalMs = 1e30;
  std::size_t nodes = 0;
  for (auto _ : state) {
    oursMs = std::min(oursMs, millisecondsOf([&] {
                        nodes = medialAxis(page.outlines, page.step, 12, 3).nodes.size();
                      }));
    cgalMs = std::min(cgalMs, millisecondsOf([&] {
                        CgalDelaunay dt;
                        dt.insert(cgal.begin(), cgal.end());
                        benchmark::DoNotOptimize(dt.number_of_faces());
                      }));
  }
  state.counters["samples"] = static_cast<double>(jittered.size());
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["step"] = page.step;
  state.counters["torlen_ms"] = oursMs;
  state.counters["cgal_ms"] = cgalMs;
  state.counters["x_cgal"] = oursMs / cgalMs;
}

BENCHMARK(BM_MedialAxis)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
