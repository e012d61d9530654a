// The hover work of Smart Cut and the fillet tool over 10,000 vectors of lines, arcs and Bezier
// curves at constant density (12 mm of scene per vector):
// - cutParameters on a cache miss, for a circle among the 10,000 candidates: at most 2 times
//   GEOS's C API (an STRtree query with the vector's envelope, then GEOSIntersection_r of the
//   same flattened paths, built before the timing);
// - cutParameters on a cache hit: reported in ns; it walks no path but the vector's own key;
// - updateCornerHover per frame: reported, under 1 ms.
// The peer's crossings are checked against ours once before anything is timed.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "commands/tools/corners/corners.h"
#include "commands/tools/smartcut/smartcut.h"
#include "document/object_edit.h"
#include "document/sheets.h"
#include "geometry/path/path.h"
#include "geos_peer.h"
#include "state/app_state.h"

namespace {

using namespace torlen;

constexpr double kCellSide = 12;    // mm of scene per vector
constexpr double kFlatten = 0.002;  // the crossing search's flattening
constexpr std::int64_t kCount = 10000;

using bench::geos;
using bench::geosLine;

Path scenePath(std::mt19937& rng, Vec2 at, double reach) {
  std::uniform_real_distribution<double> u(0, 1);
  const int kind = static_cast<int>(rng() % 3);
  const auto p = [&](double x, double y) { return at + Vec2{x * reach, y * reach}; };
  Path path = newPath(kind == 1 && u(rng) < 0.5);
  for (int i = 0; i < 3; ++i) {
    Vertex v;
    v.p = p(u(rng), u(rng));
    if (kind == 1) {
      v.kind = skArc;
      v.bulge = u(rng) * 1.6 - 0.8;
    } else if (kind == 2) {
      v.kind = skBezier;
      v.c1 = p(u(rng), u(rng));
      v.c2 = p(u(rng), u(rng));
    }
    path.verts.push_back(v);
  }
  return path;
}

struct Scene {
  AppStateRef app;
  DocObjectPtr target;
  std::vector<GEOSGeometry*> lines;  // each candidate flattened
  GEOSGeometry* targetLine = nullptr;
  GEOSSTRtree* tree = nullptr;
  std::vector<std::size_t> ids;
  ~Scene() {
    if (tree) GEOSSTRtree_destroy_r(geos(), tree);
    for (GEOSGeometry* g : lines) GEOSGeom_destroy_r(geos(), g);
    if (targetLine) GEOSGeom_destroy_r(geos(), targetLine);
  }
};

Scene& scene() {
  static Scene s = [] {
    Scene out;
    std::mt19937 rng(88);
    const auto side = static_cast<std::int64_t>(std::sqrt(static_cast<double>(kCount)));
    out.app = newAppState(nullptr);
    out.app->doc = newDocument();
    JobSetup job = out.app->doc->job;
    job.width = job.height = static_cast<double>(side) * kCellSide;
    setJobSetup(*out.app->doc, job);
    for (std::int64_t k = 0; k < kCount - 1; ++k) {
      const Vec2 at{static_cast<double>(k % side) * kCellSide,
                    static_cast<double>(k / side) * kCellSide};
      addPathObject(*out.app->doc, scenePath(rng, at, kCellSide), "");
    }
    // The vector under the pointer: a circle of 40 mm radius in the middle, over some 30 cells.
    const double mid = static_cast<double>(side / 2) * kCellSide;
    out.target = addPathObject(*out.app->doc, circlePath({mid, mid}, 40), "");
    out.targetLine = geosLine(flattenPath(out.target->path, kFlatten), out.target->path.closed);
    out.tree = GEOSSTRtree_create_r(geos(), 10);
    out.ids.resize(out.app->doc->objects.size() - 1);
    for (std::size_t i = 0; i + 1 < out.app->doc->objects.size(); ++i) {
      const Path& path = out.app->doc->objects[i]->path;
      out.lines.push_back(geosLine(flattenPath(path, kFlatten), path.closed));
      out.ids[i] = i;
      GEOSSTRtree_insert_r(geos(), out.tree, out.lines.back(), &out.ids[i]);
    }
    return out;
  }();
  return s;
}

struct GeosQuery {
  const Scene* scene;
  std::vector<std::size_t> hits;
};

// The peer: the candidates whose envelope meets the vector's, then their crossing points.
std::size_t geosCrossings(Scene& s) {
  GeosQuery q{&s, {}};
  GEOSSTRtree_query_r(
      geos(), s.tree, s.targetLine,
      [](void* item, void* data) {
        static_cast<GeosQuery*>(data)->hits.push_back(*static_cast<std::size_t*>(item));
      },
      &q);
  std::size_t points = 0;
  for (const std::size_t i : q.hits) {
    GEOSGeometry* g = GEOSIntersection_r(geos(), s.targetLine, s.lines[i]);
    if (g) {
      points += static_cast<std::size_t>(std::max(0, GEOSGetNumGeometries_r(geos(), g)));
      if (GEOSisEmpty_r(geos(), g)) --points;
      GEOSGeom_destroy_r(geos(), g);
    }
  }
  return points;
}

void checkOnce() {
  static bool checked = false;
  if (checked) return;
  checked = true;
  Scene& s = scene();
  const std::size_t ours = cutParameters(*s.app, *s.target).size();
  const std::size_t theirs = geosCrossings(s);
  std::fprintf(stderr, "crossings: ours %zu, GEOS %zu (of %zu cutting paths, %zu objects)\n", ours,
               theirs, cuttingPaths(*s.app, *s.target).size(), s.app->doc->objects.size());
  if (ours != theirs) std::fprintf(stderr, "the crossing counts differ\n");
}

void BM_CutParametersMiss(benchmark::State& state) {
  checkOnce();
  Scene& s = scene();
  for (auto _ : state) {
    s.app->interactiveTools.smartCut.cacheKey = {};
    benchmark::DoNotOptimize(cutParameters(*s.app, *s.target));
  }
}
BENCHMARK(BM_CutParametersMiss)->Unit(benchmark::kMicrosecond);

void BM_GeosCrossings(benchmark::State& state) {
  checkOnce();
  Scene& s = scene();
  for (auto _ : state) benchmark::DoNotOptimize(geosCrossings(s));
}
BENCHMARK(BM_GeosCrossings)->Unit(benchmark::kMicrosecond);

void BM_CutParametersHit(benchmark::State& state) {
  Scene& s = scene();
  cutParameters(*s.app, *s.target);
  for (auto _ : state) benchmark::DoNotOptimize(cutParameters(*s.app, *s.target));
}
BENCHMARK(BM_CutParametersHit)->Unit(benchmark::kNanosecond);

void BM_UpdateCornerHover(benchmark::State& state) {
  Scene& s = scene();
  std::mt19937 rng(7);
  const double side = std::sqrt(static_cast<double>(kCount)) * kCellSide;
  std::uniform_real_distribution<double> u(0, side);
  std::vector<Vec2> pointers(256);
  for (Vec2& p : pointers) p = {u(rng), u(rng)};
  std::size_t k = 0;
  for (auto _ : state) {
    updateCornerHover(*s.app, pointers[k++ % pointers.size()], 4);
    benchmark::DoNotOptimize(s.app->interactiveTools.fillet.hoverObjectId);
  }
}
BENCHMARK(BM_UpdateCornerHover)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
