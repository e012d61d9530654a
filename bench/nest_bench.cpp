// Nesting on a 2440 x 1220 sheet, spacing 8, border 4, four rotations, with
// instances made in code from fixed seeds: rectangles and mixed shapes (L
// shapes, rounded rectangles, discs, rings with holes, stars, random
// outlines) of 25 to 200 parts, a set that needs the parts' holes and one
// that needs several sheets. Goals: the greedy pass of 200 mixed parts,
// rasters included, within 1 s and growing at most linearly with the part
// count; at least 10 trials per second at 100 parts; groupItems of 5,000
// items (a page of text on plates) within 1 s. Counters: sheets used,
// density (part area over the full sheets before the last plus the bounding
// box of the parts on the last) and trials. No peer is run here.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "geometry/nest/nest_fixtures.h"
#include "geometry/nest/nest_steps.h"

namespace {

using namespace torlen;
using Clock = std::chrono::steady_clock;

const PolygonSet kSheet = test::rectSet(0, 0, 2440, 1220);

enum Kind { kRects = 0, kMixed = 1, kHoles = 2, kManySheets = 3 };

std::vector<PolygonSet> instance(int kind, int count) {
  switch (kind) {
    case kRects:
      return test::randomRects(count, 60, 220, 1000 + count);
    case kMixed:
      return test::mixedParts(count, 220, 2000 + count);
    case kHoles: {
      // Rings whose holes take the small squares.
      std::vector<PolygonSet> parts;
      for (int i = 0; i < count / 5; ++i) parts.push_back(test::squareRing(400, 300));
      for (int i = parts.size(); i < count; ++i) {
        parts.push_back(test::rectSet(0, 0, 60 + (i % 4) * 10, 60 + (i % 3) * 10));
      }
      return parts;
    }
    default:
      return test::mixedParts(count, 600, 3000 + count);
  }
}

NestSettings benchSettings() {
  NestSettings s;
  s.partSpacing = 8;
  s.borderGap = 4;
  s.rotationSteps = 4;
  return s;
}

double density(const std::vector<PolygonSet>& parts, const NestResult& r) {
  if (r.sheetsUsed == 0) return 0;
  double area = 0;
  Rect last;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    if (!r.placements[p].placed) continue;
    const PolygonSet placed = transformPolylines(parts[p], r.placements[p].transform);
    area += std::abs(polygonsArea(placed));
    if (r.sheetOf[p] == r.sheetsUsed - 1) last = unionRects(last, polylinesBounds(placed));
  }
  const double lastArea = (last.maxX - last.minX) * (last.maxY - last.minY);
  return area / (2440.0 * 1220.0 * static_cast<double>(r.sheetsUsed - 1) + lastArea);
}

void report(benchmark::State& state, const std::vector<PolygonSet>& parts, const NestResult& r,
            std::int64_t trials) {
  state.counters["sheets"] = static_cast<double>(r.sheetsUsed);
  state.counters["unplaced"] =
      static_cast<double>(parts.size()) - static_cast<double>(r.placedCount);
  state.counters["density"] = density(parts, r);
  state.counters["trials"] = static_cast<double>(trials);
}

// The greedy pass, sheet and part rasters included.
void BM_NestGreedy(benchmark::State& state) {
  const std::vector<PolygonSet> parts =
      instance(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  NestResult best;
  for (auto _ : state) {
    NestSearch search = initNestSearch(parts, kSheet, benchSettings(), 50, kNestSeed);
    while (greedyStep(search, {})) {}
    best = search.best;
    benchmark::DoNotOptimize(best.placedCount);
  }
  report(state, parts, best, 1);
}

// The worker's loop: the greedy pass, then trials until the budget is spent.
void BM_NestBudget(benchmark::State& state) {
  const std::vector<PolygonSet> parts =
      instance(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const double budget = static_cast<double>(state.range(2));
  NestResult best;
  std::int64_t trials = 0;
  double searchSeconds = 0;
  for (auto _ : state) {
    NestSearch search = initNestSearch(parts, kSheet, benchSettings(), 50, kNestSeed);
    while (greedyStep(search, {})) {}
    const Clock::time_point start = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - start).count() < budget) {
      if (!search.hasBest || parts.size() < 2) break;
      searchStep(search, {});
    }
    searchSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    best = search.best;
    trials = search.evaluations;
  }
  report(state, parts, best, trials);
  state.counters["trials_per_s"] = static_cast<double>(trials - 1) / searchSeconds;
}

// A page of text on plates: 50 plates of 99 letters each.
void BM_GroupItems(benchmark::State& state) {
  std::vector<PolygonSet> outlines;
  for (int plate = 0; plate < 50; ++plate) {
    const double x = (plate % 10) * 250.0;
    const double y = (plate / 10) * 120.0;
    outlines.push_back(test::rectSet(x, y, 240, 110));
    for (int k = 0; k < 99; ++k) {
      const double lx = x + 5 + (k % 33) * 7;
      const double ly = y + 10 + (k / 33) * 30;
      PolygonSet letter = test::rectSet(lx, ly, 5, 8);
      if (k % 2 == 0)
        letter.push_back({{lx + 1, ly + 2}, {lx + 1, ly + 6}, {lx + 4, ly + 6}, {lx + 4, ly + 2}});
      outlines.push_back(letter);
    }
  }
  std::size_t groups = 0;
  for (auto _ : state) {
    groups = groupItems(outlines).size();
    benchmark::DoNotOptimize(groups);
  }
  state.counters["items"] = static_cast<double>(outlines.size());
  state.counters["groups"] = static_cast<double>(groups);
}

void greedyArgs(benchmark::internal::Benchmark* b) {
  for (int kind : {kRects, kMixed}) {
    for (int n : {25, 50, 100, 200}) b->Args({kind, n});
  }
  b->Args({kHoles, 100});
  b->Args({kManySheets, 100});
}

void budgetArgs(benchmark::internal::Benchmark* b) {
  for (int budget : {2, 10}) {
    for (int kind : {kRects, kMixed}) {
      for (int n : {25, 50, 100, 200}) b->Args({kind, n, budget});
    }
    b->Args({kHoles, 100, budget});
    b->Args({kManySheets, 100, budget});
  }
}

BENCHMARK(BM_NestGreedy)->Apply(greedyArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestBudget)->Apply(budgetArgs)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupItems)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
