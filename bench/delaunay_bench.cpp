// Delaunay triangulation against CGAL 5.5 (Delaunay_triangulation_2 with the
// exact-predicates inexact-constructions kernel, range insertion with its
// spatial sort) and Qhull (qh_new_qhull with scipy's options "d Qbb Qc Qz
// Q12"), on uniform random points and on jittered boundary samples of
// lettering. Goal: at most CGAL's time at every size, and no size where our
// cost per point grows faster than CGAL's; Qhull is reported alongside. Each
// case reports every arm's fastest time, ours over the peers' (x_cgal,
// x_qhull) and our nanoseconds per point.

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <benchmark/benchmark.h>

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include <algorithm>
#include <array>
#include <chrono>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "geometry/exact/exact.h"
#include "geometry/exact/glyph_outlines.h"
#include "geometry/exact/medial_axis_steps.h"

namespace {

using namespace torlen;
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalDelaunay = CGAL::Delaunay_triangulation_2<Kernel>;
// The same with each vertex's input index, for the check.
using IndexedVertex = CGAL::Triangulation_vertex_base_with_info_2<std::int64_t, Kernel>;
using IndexedDelaunay =
    CGAL::Delaunay_triangulation_2<Kernel, CGAL::Triangulation_data_structure_2<IndexedVertex>>;
using Triple = std::array<std::int64_t, 3>;

using Clock = std::chrono::steady_clock;

template <class F>
double millisecondsOf(F&& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::vector<Vec2> uniformPoints(std::int64_t n) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<Vec2> points(static_cast<std::size_t>(n));
  for (Vec2& p : points) p = {unit(rng) * 1000, unit(rng) * 1000};
  return points;
}

// The jittered boundary samples that medialAxis triangulates for a page of
// `glyphs` glyphs 5 mm high, at V-Carve's step for it.
std::vector<Vec2> letteringSamples(std::int64_t glyphs) {
  PolygonSet page = test::letteringPage(glyphs);
  double step = test::vcarveStep(page);
  return jitterSamples(sampleBoundary(page, step, 12), step);
}

std::vector<CgalDelaunay::Point> cgalPoints(const std::vector<Vec2>& points) {
  std::vector<CgalDelaunay::Point> out;
  out.reserve(points.size());
  for (Vec2 p : points) out.emplace_back(p.x, p.y);
  return out;
}

// Qhull's Delaunay triangles as sorted index triples.
std::set<Triple> qhullTriangles(const std::vector<Vec2>& points, bool collect) {
  std::vector<coordT> coords;
  coords.reserve(2 * points.size());
  for (Vec2 p : points) coords.insert(coords.end(), {p.x, p.y});
  qhT qh_qh;
  qhT* qh = &qh_qh;
  QHULL_LIB_CHECK
  qh_zero(qh, stderr);
  char options[] = "qhull d Qbb Qc Qz Q12";
  std::set<Triple> out;
  if (qh_new_qhull(qh, 2, static_cast<int>(points.size()), coords.data(), False, options, nullptr,
                   stderr) == 0 &&
      collect) {
    facetT* facet;
    vertexT *vertex, **vertexp;
    FORALLfacets {
      if (facet->upperdelaunay) continue;
      Triple t{};
      int k = 0;
      FOREACHvertex_(facet->vertices) {
        if (k < 3) t[k] = qh_pointid(qh, vertex->point);
        ++k;
      }
      std::sort(t.begin(), t.end());
      out.insert(t);
    }
  }
  int curlong, totlong;
  qh_freeqhull(qh, !qh_ALL);
  qh_memfreeshort(qh, &curlong, &totlong);
  return out;
}

std::set<Triple> cgalTriangles(const std::vector<Vec2>& points) {
  std::vector<std::pair<IndexedDelaunay::Point, std::int64_t>> indexed;
  for (std::size_t i = 0; i < points.size(); ++i)
    indexed.push_back({{points[i].x, points[i].y}, static_cast<std::int64_t>(i)});
  IndexedDelaunay dt(indexed.begin(), indexed.end());
  std::set<Triple> out;
  for (auto f = dt.finite_faces_begin(); f != dt.finite_faces_end(); ++f) {
    Triple t{f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()};
    std::sort(t.begin(), t.end());
    out.insert(t);
  }
  return out;
}

std::set<Triple> ourTriangles(const Triangulation& t) {
  std::set<Triple> out;
  for (std::size_t k = 0; k < t.triangles.size(); k += 3) {
    Triple tr{t.triangles[k], t.triangles[k + 1], t.triangles[k + 2]};
    std::sort(tr.begin(), tr.end());
    out.insert(tr);
  }
  return out;
}

// Arguments: input kind (0 uniform points, 1 lettering by glyph count), size.
void BM_Delaunay(benchmark::State& state) {
  const bool lettering = state.range(0) == 1;
  const std::vector<Vec2> points =
      lettering ? letteringSamples(state.range(1)) : uniformPoints(state.range(1));
  const std::vector<CgalDelaunay::Point> cgal = cgalPoints(points);

  // Before timing: the same triangles as CGAL's (both exact). Qhull decides
  // nearly cocircular points within its own tolerance, so on lettering it
  // may split a few quadrilaterals the other way: those are counted.
  const std::set<Triple> ours = ourTriangles(delaunay(points));
  if (ours != cgalTriangles(points)) {
    state.SkipWithError("CGAL's triangles differ");
    return;
  }
  const std::set<Triple> qhull = qhullTriangles(points, true);
  std::size_t unlike = 0;
  for (const Triple& t : qhull) unlike += !ours.count(t);

  double oursMs = 1e30, cgalMs = 1e30, qhullMs = 1e30;
  for (auto _ : state) {
    oursMs = std::min(oursMs, millisecondsOf([&] { benchmark::DoNotOptimize(delaunay(points)); }));
    cgalMs = std::min(cgalMs, millisecondsOf([&] {
                        CgalDelaunay dt;
                        dt.insert(cgal.begin(), cgal.end());
                        benchmark::DoNotOptimize(dt.number_of_faces());
                      }));
    qhullMs = std::min(qhullMs, millisecondsOf([&] { qhullTriangles(points, false); }));
  }
  state.counters["points"] = static_cast<double>(points.size());
  state.counters["qhull_unlike"] = static_cast<double>(unlike);
  state.counters["torlen_ms"] = oursMs;
  state.counters["cgal_ms"] = cgalMs;
  state.counters["qhull_ms"] = qhullMs;
  state.counters["x_cgal"] = oursMs / cgalMs;
  state.counters["x_qhull"] = oursMs / qhullMs;
  state.counters["ns_per_point"] = oursMs * 1e6 / static_cast<double>(points.size());
  state.SetLabel(lettering ? "lettering" : "uniform");
}

BENCHMARK(BM_Delaunay)
    ->Args({0, 1000})
    ->Args({0, 10000})
    ->Args({0, 100000})
    ->Args({1, 10})
    ->Args({1, 100})
    ->Args({1, 1000})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
// One arm of Qhull takes seconds here: a fixed number of rounds.
BENCHMARK(BM_Delaunay)
    ->Args({0, 1000000})
    ->Args({1, 5000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
