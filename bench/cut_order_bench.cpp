// The cut-order pass on many small parts, the link pass on a million moves, and the segment index
// the views query once per frame.
// Goals: optimizeCutOrder grows at most about n log n from 10,000 to 100,000 shapes, and its XY
// rapid length equals a nearest-neighbour tour of the shapes (within 1e-9 relative), reported
// against the minimum spanning tree of the entries; optimizeLinks takes at most 2 s on 1,000,000
// moves, linear in the moves from 100,000; nearestSegment answers in under 0.1 ms on 1,000,000
// segments.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "toolpaths/cutorder/cutorder.h"
#include "toolpaths/segment_index.h"
#include "toolpaths/toolpath_fixtures.h"

namespace torlen {
namespace {

constexpr double kPitch = 12;

// n squares and circles of 2 to 6 mm on a jittered 12 mm grid, in a shuffled order, cut with a
// 3 mm tool: all first passes, then all second passes, each reached by a plain retract link.
struct Layout {
  ToolpathPtr toolpath;
  std::vector<Vec2> entries;  // the first point of each shape, in emission order
};

Layout makeLayout(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> jitter(-0.5, 0.5);
  std::uniform_real_distribution<double> size(2, 6);
  auto side = static_cast<int>(std::ceil(std::sqrt(n)));
  std::vector<test::ShapeCut> shapes;
  for (int i = 0; i < n; ++i) {
    Vec2 c{(i % side) * kPitch + jitter(rng), (i / side) * kPitch + jitter(rng)};
    shapes.push_back({c, size(rng), i % 2 == 1, 32});
  }
  std::shuffle(shapes.begin(), shapes.end(), rng);
  Layout layout;
  layout.toolpath = newToolpath("Parts", "Profile", test::endMill(3));
  layout.toolpath->homeX = -20;
  layout.toolpath->homeY = -20;
  for (double depth : {1.5, 3.0}) {
    for (const test::ShapeCut& s : shapes) test::addShapeCut(*layout.toolpath, s, depth);
  }
  for (const test::ShapeCut& s : shapes) layout.entries.push_back(test::shapeOutline(s)[0]);
  return layout;
}

double rapidLengthXY(const Toolpath& tp) {
  double total = 0;
  Vec3 at = toolpathHome(tp);
  for (const Move& m : tp.moves) {
    if (m.kind == mkRapid) total += std::hypot(m.x - at.x, m.y - at.y);
    at = moveEnd(m);
  }
  return total;
}

// Peer: a nearest-neighbour tour of the entries from home, on a bucket grid of its own.
double nearestNeighbourTour(const std::vector<Vec2>& points, Vec2 home) {
  double cell = kPitch;
  Rect box = emptyRect();
  for (Vec2 p : points) box = includePoint(box, p);
  auto cols = static_cast<int>((box.maxX - box.minX) / cell) + 1;
  auto rows = static_cast<int>((box.maxY - box.minY) / cell) + 1;
  std::vector<std::vector<int>> buckets(static_cast<std::size_t>(cols * rows));
  auto bucket = [&](Vec2 p) {
    int c = std::clamp(static_cast<int>((p.x - box.minX) / cell), 0, cols - 1);
    int r = std::clamp(static_cast<int>((p.y - box.minY) / cell), 0, rows - 1);
    return r * cols + c;
  };
  for (std::size_t i = 0; i < points.size(); ++i)
    buckets[static_cast<std::size_t>(bucket(points[i]))].push_back(static_cast<int>(i));
  Vec2 at = home;
  double total = 0;
  for (std::size_t placed = 0; placed < points.size(); ++placed) {
    int best = -1;
    double bestD = std::numeric_limits<double>::infinity();
    int qc = static_cast<int>(std::floor((at.x - box.minX) / cell));
    int qr = static_cast<int>(std::floor((at.y - box.minY) / cell));
    for (int ring = 0;; ++ring) {
      if (best >= 0 && (ring - 1) * cell > std::sqrt(bestD)) break;
      if (ring > cols + rows + std::abs(qc) + std::abs(qr)) break;
      for (int r = qr - ring; r <= qr + ring; ++r) {
        for (int c = qc - ring; c <= qc + ring; ++c) {
          if (std::max(std::abs(r - qr), std::abs(c - qc)) != ring) continue;
          if (r < 0 || r >= rows || c < 0 || c >= cols) continue;
          for (int id : buckets[static_cast<std::size_t>(r * cols + c)]) {
            double d = lengthSquared(points[static_cast<std::size_t>(id)] - at);
            if (d < bestD || (d == bestD && id < best)) {
              bestD = d;
              best = id;
            }
          }
        }
      }
    }
    Vec2 p = points[static_cast<std::size_t>(best)];
    std::vector<int>& b = buckets[static_cast<std::size_t>(bucket(p))];
    b.erase(std::find(b.begin(), b.end(), best));
    total += std::sqrt(bestD);
    at = p;
  }
  return total;
}

// Peer: the minimum spanning tree of the entries and home (Prim), a lower bound of any tour.
double spanningTree(const std::vector<Vec2>& points, Vec2 home) {
  std::vector<Vec2> all{home};
  all.insert(all.end(), points.begin(), points.end());
  std::vector<double> best(all.size(), std::numeric_limits<double>::infinity());
  std::vector<bool> in(all.size(), false);
  best[0] = 0;
  double total = 0;
  for (std::size_t k = 0; k < all.size(); ++k) {
    std::size_t u = 0;
    double bu = std::numeric_limits<double>::infinity();
    for (std::size_t v = 0; v < all.size(); ++v) {
      if (!in[v] && best[v] < bu) {
        bu = best[v];
        u = v;
      }
    }
    in[u] = true;
    total += std::sqrt(bu);
    for (std::size_t v = 0; v < all.size(); ++v) {
      if (!in[v]) best[v] = std::min(best[v], lengthSquared(all[v] - all[u]));
    }
  }
  return total;
}

double secondsOf(auto&& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_CutOrder(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  Layout layout = makeLayout(n, 1);
  Vec2 home{layout.toolpath->homeX, layout.toolpath->homeY};
  double tour = nearestNeighbourTour(layout.entries, home);

  // Once, before timing: each step on its own, and the checks against the peers.
  Toolpath steps = *layout.toolpath;
  CutOrderOptions options = defaultCutOrderOptions();
  double reorder = secondsOf([&] { reorderCutChains(steps); });
  double links = secondsOf([&] { optimizeLinks(steps, options, 0); });
  double merge = secondsOf([&] { mergeStraightRuns(steps); });
  double arcs = secondsOf([&] { fitArcMoves(steps); });
  Toolpath whole = *layout.toolpath;
  optimizeCutOrder(whole, options, 0);
  double rapid = rapidLengthXY(whole);
  if (std::abs(rapid - tour) > 1e-9 * tour) {
    char why[160];
    std::snprintf(why, sizeof why,
                  "rapid length %.12g differs from the nearest-neighbour tour %.12g", rapid, tour);
    state.SkipWithError(why);
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    Toolpath tp = *layout.toolpath;
    state.ResumeTiming();
    optimizeCutOrder(tp, options, 0);
    benchmark::DoNotOptimize(tp.moves.data());
  }
  state.counters["reorder_s"] = reorder;
  state.counters["links_s"] = links;
  state.counters["merge_s"] = merge;
  state.counters["arcs_s"] = arcs;
  state.counters["rapidXY_mm"] = rapid;
  state.counters["nnTour_mm"] = tour;
  state.counters["rapid_vs_tour"] = rapid / tour - 1;
  if (n <= 10000) state.counters["rapid_vs_mst"] = rapid / spanningTree(layout.entries, home);
  state.counters["moves_in"] = static_cast<double>(layout.toolpath->moves.size());
  state.counters["moves_out"] = static_cast<double>(whole.moves.size());
}
BENCHMARK(BM_CutOrder)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_OptimizeLinks(benchmark::State& state) {
  // 7 moves per shape pass, 2 passes per shape.
  int shapes = static_cast<int>(state.range(0) / 14);
  // Squares only: 1 travel, 1 plunge, 4 feeds and 1 retract per pass.
  ToolpathPtr tp = newToolpath("Parts", "Profile", test::endMill(3));
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> size(2, 6);
  auto side = static_cast<int>(std::ceil(std::sqrt(shapes)));
  for (double depth : {1.5, 3.0}) {
    for (int i = 0; i < shapes; ++i) {
      test::addShapeCut(*tp, {{(i % side) * kPitch, (i / side) * kPitch}, size(rng)}, depth);
    }
  }
  CutOrderOptions options = defaultCutOrderOptions();
  for (auto _ : state) {
    state.PauseTiming();
    Toolpath copy = *tp;
    state.ResumeTiming();
    optimizeLinks(copy, options, 0);
    benchmark::DoNotOptimize(copy.moves.data());
  }
  state.counters["moves"] = static_cast<double>(tp->moves.size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(tp->moves.size()));
}
BENCHMARK(BM_OptimizeLinks)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// A raster of 1,000,000 feed moves over 200 x 200 mm.
ToolpathPtr raster(int segments) {
  ToolpathPtr tp = newToolpath("Raster", "Pocket", test::endMill(3));
  int rows = 1000;
  int perRow = segments / rows;
  addRapid(*tp, 0, 0, 5);
  addPlunge(*tp, 0, 0, -1, 0);
  for (int r = 0; r < rows; ++r) {
    double y = r * 0.2;
    for (int k = 1; k <= perRow; ++k) {
      double x = r % 2 == 0 ? k * 200.0 / perRow : 200 - k * 200.0 / perRow;
      addFeed(*tp, x, y + 0.05 * std::sin(k * 0.1), -1, 0);
    }
  }
  return tp;
}

void BM_BuildSegmentIndex(benchmark::State& state) {
  ToolpathPtr tp = raster(static_cast<int>(state.range(0)));
  std::size_t segments = 0;
  for (auto _ : state) {
    SegmentIndexPtr index = buildSegmentIndex(*tp);
    segments = index->segments.size();
    benchmark::DoNotOptimize(index.get());
  }
  state.counters["segments"] = static_cast<double>(segments);
}
BENCHMARK(BM_BuildSegmentIndex)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_SegmentQueries(benchmark::State& state) {
  static SegmentIndexPtr index = buildSegmentIndex(*raster(1000000));
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> coord(0, 200);
  std::vector<Vec3> queries;
  for (int i = 0; i < 4096; ++i) queries.push_back({coord(rng), coord(rng), 0});
  std::size_t q = 0;
  bool clearance = state.range(0) == 1;
  auto maxDistance = static_cast<double>(state.range(1));
  for (auto _ : state) {
    const Vec3& p = queries[q++ % queries.size()];
    if (clearance) {
      benchmark::DoNotOptimize(clearanceToOtherPasses(index.get(), {p.x, p.y}, 0, 0, maxDistance));
    } else {
      benchmark::DoNotOptimize(nearestSegment(index.get(), p, maxDistance, false));
    }
  }
  state.SetLabel(clearance ? "clearanceToOtherPasses" : "nearestSegment");
}
// A raster pass every 0.2 mm; queries reaching 1 and 5 mm.
BENCHMARK(BM_SegmentQueries)->ArgsProduct({{0, 1}, {1, 5}})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
