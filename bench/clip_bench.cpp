// Boolean operations against Clipper 6.4 on the same inputs, from float
// polygon sets to float polygon sets at scale 10000, at sizes from 10 to
// 100000 edges. Each case checks that both give the same region, then times
// them in turn within each iteration: torlen_ms, clipper_ms and their ratio
// x_clipper.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <polyclipping/clipper.hpp>
#include <random>

#include "clipper_convert.h"
#include "geometry/polygon/polygon.h"

namespace {

using namespace torlen;

// A simple star-shaped ring of n points round c.
Polyline star(std::mt19937& rng, Vec2 c, double r, int n) {
  std::uniform_real_distribution<double> unit(0, 1);
  Polyline ring;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * (i + 0.8 * unit(rng)) / n;
    const double rr = r * (0.4 + 0.6 * unit(rng));
    ring.push_back({c.x + rr * std::cos(a), c.y + rr * std::sin(a)});
  }
  return ring;
}

// Random 10-point stars whose density stays the same at every size, so each
// overlaps a few others.
PolygonSet scattered(int edges) {
  std::mt19937 rng(1);
  const int count = std::max(1, edges / 10);
  const double side = 10 * std::sqrt(static_cast<double>(count));
  std::uniform_real_distribution<double> coord(0, side);
  PolygonSet set;
  for (int i = 0; i < count; ++i) set.push_back(star(rng, {coord(rng), coord(rng)}, 8, 10));
  return set;
}

// A round pocket with a grid of separate 10-point islands inside it.
std::pair<PolygonSet, PolygonSet> pocketWithIslands(int edges) {
  std::mt19937 rng(2);
  const int islands = std::max(1, edges / 20);
  const int perSide = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(islands))));
  const double radius = 10 * perSide;
  const int pocketPoints = std::max(8, edges / 2);
  PolygonSet pocket{Polyline{}};
  for (int i = 0; i < pocketPoints; ++i) {
    const double a = 2 * std::numbers::pi * i / pocketPoints;
    pocket[0].push_back({radius * 1.5 * std::cos(a), radius * 1.5 * std::sin(a)});
  }
  PolygonSet holes;
  for (int i = 0; i < islands; ++i) {
    const Vec2 c{(i % perSide - perSide / 2.0 + 0.5) * 20,
                 (i / perSide - perSide / 2.0 + 0.5) * 20};
    holes.push_back(star(rng, c, 8, 10));
  }
  return {pocket, holes};
}

PolygonSet clipperRun(const PolygonSet& subject, const PolygonSet& clip, ClipperLib::ClipType op) {
  ClipperLib::Clipper c;
  c.AddPaths(toClipper(subject), ClipperLib::ptSubject, true);
  if (!clip.empty()) c.AddPaths(toClipper(clip), ClipperLib::ptClip, true);
  ClipperLib::Paths solution;
  c.Execute(op, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return fromClipper(solution);
}

// Rounding moves each crossing point by at most half a unit on each axis, so
// two correct results differ by about that much along their outlines.
double roundingAllowance(const PolygonSet& set) {
  double perimeter = 0;
  for (const Polyline& r : set) perimeter += polylineLength(r, true);
  return perimeter / kClipScale;
}

void BM_UnionScattered(benchmark::State& state) {
  const PolygonSet set = scattered(static_cast<int>(state.range(0)));
  timeInTurns(
      state, [&] { return unionPolygons(set, frNonZero, kClipScale); },
      [&] { return clipperRun(set, {}, ClipperLib::ctUnion); }, roundingAllowance(set));
}

// Past this size the peer is left out: Clipper 6.4 joins the islands' touching edges
// (JoinCommonEdges) pair by pair, quadratic in them, and at 100,000 edges runs for minutes.
constexpr int kPeerIslandEdges = 10000;

void BM_PocketIslands(benchmark::State& state) {
  const auto [pocket, islands] = pocketWithIslands(static_cast<int>(state.range(0)));
  if (state.range(0) > kPeerIslandEdges) {
    double oursMs = 1e30;
    for (auto _ : state) {
      oursMs = std::min(oursMs, millisecondsOf([&] {
                          benchmark::DoNotOptimize(differencePolygons(pocket, islands));
                        }));
    }
    state.counters["torlen_ms"] = oursMs;
    state.SetLabel("Clipper left out: quadratic JoinCommonEdges");
    return;
  }
  timeInTurns(
      state, [&] { return differencePolygons(pocket, islands); },
      [&] { return clipperRun(pocket, islands, ClipperLib::ctDifference); },
      roundingAllowance(pocket) + roundingAllowance(islands));
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int n : {10, 100, 1000, 10000, 100000}) b->Arg(n);
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_UnionScattered)->Apply(sizes);
BENCHMARK(BM_PocketIslands)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
