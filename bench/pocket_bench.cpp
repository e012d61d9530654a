// One level of a pocket with four islands (three circles and a rounded rectangle), a 6 mm tool
// and a 2.4 mm stepover: offset clearing with the profile ring last, the adaptive engine with
// its cache off, and offsetLevels against a loop of Clipper 6.4 offsets making the same levels.
// The adaptive growth cases scale the pocket from 75 x 50 to 600 x 400 mm and report the time
// per square millimetre (us_per_mm2) with a digest of the result.

#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "clipper_convert.h"
#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"
#include "geometry/polygon/polyline_cleanup.h"
#include "toolpaths/adaptive/adaptive.h"
#include "toolpaths/pocket/pocket.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace {

using namespace torlen;

constexpr double kTolerance = 0.01;
constexpr double kRadius = 3;
constexpr double kStepover = 2.4;

Polyline reversed(Polyline r) { return Polyline(r.rbegin(), r.rend()); }

// A w x h pocket, scaled from the 300 x 200 layout, with its four islands.
PolygonSet pocketWithIslands(double w, double h) {
  const double s = w / 300;
  PolygonSet set{flattenPath(rectPath(0, 0, w, h), kTolerance)};
  for (Vec2 c : {Vec2{60, 60}, Vec2{150, 140}, Vec2{240, 60}})
    set.push_back(reversed(flattenPath(circlePath(c * s, 18 * s), kTolerance)));
  set.push_back(
      reversed(flattenPath(roundedRectPath(200 * s, 120 * s, 60 * s, 40 * s, 8 * s), kTolerance)));
  return set;
}

PolygonSet toolCentres(double w, double h) {
  return offsetPolygons(pocketWithIslands(w, h), -kRadius, kTolerance, jkRound, {});
}

AdaptiveOptions adaptiveOptions() {
  AdaptiveOptions o;
  o.radius = kRadius;
  o.stepover = kStepover;
  o.entryRadiusMax = 0.9 * kRadius;
  return o;
}

void BM_PocketOffset(benchmark::State& state) {
  const PolygonSet centres = toolCentres(300, 200);
  ToolPtr tool = newTool("End mill", tkEndMill, 2 * kRadius);
  std::size_t moves = 0;
  for (auto _ : state) {
    ToolpathPtr tp = newToolpath("Pocket", "Pocket", tool);
    clearPocket(*tp, centres, clOffset, kStepover, 0, cdClimb, ppLast, -1, 5, kTolerance,
                {rkNone, 0}, 0.5, {});
    moves = tp->moves.size();
  }
  state.counters["moves"] = static_cast<double>(moves);
}

void BM_PocketAdaptive(benchmark::State& state) {
  const PolygonSet centres = toolCentres(300, 200);
  std::size_t passes = 0;
  for (auto _ : state) {
    AdaptiveResult r = adaptiveClearCached(centres, adaptiveOptions(), {0, 0}, false);
    passes = r.passes.size();
  }
  state.counters["passes"] = static_cast<double>(passes);
}

// A digest of every coordinate and kind of a result, folded to 48 bits so that the counter
// shows it exactly: two builds that clear alike print the same digest.
double resultDigest(const AdaptiveResult& r) {
  std::uint64_t h = 1469598103934665603ull;
  auto add = [&](std::uint64_t w) {
    h ^= w;
    h *= 1099511628211ull;
  };
  auto addLine = [&](const Polyline& line) {
    add(line.size());
    for (Vec2 p : line) {
      add(std::bit_cast<std::uint64_t>(p.x));
      add(std::bit_cast<std::uint64_t>(p.y));
    }
  };
  for (const AdaptivePass& p : r.passes) {
    add(p.kind);
    add(std::bit_cast<std::uint64_t>(p.entryCentre.x));
    add(std::bit_cast<std::uint64_t>(p.entryCentre.y));
    add(std::bit_cast<std::uint64_t>(p.entryRadius));
    addLine(p.link);
    addLine(p.points);
  }
  for (const WallPass& w : r.walls) {
    add(w.closed ? 1 : 0);
    addLine(w.points);
  }
  return static_cast<double>((h ^ (h >> 48)) & ((std::uint64_t{1} << 48) - 1));
}

void BM_AdaptiveGrowth(benchmark::State& state) {
  const double w = static_cast<double>(state.range(0)), h = w * 2 / 3;
  const PolygonSet centres = toolCentres(w, h);
  double cell = buildAdaptiveGrid(centres, adaptiveOptions()).cell;
  double best = 1e30, digest = 0;
  for (auto _ : state)
    best = std::min(
        best, millisecondsOf([&] {
          AdaptiveResult r = adaptiveClearCached(centres, adaptiveOptions(), {0, 0}, false);
          digest = resultDigest(r);
          benchmark::DoNotOptimize(r);
        }));
  state.counters["digest"] = digest;
  state.counters["cell"] = cell;
  state.counters["ms"] = best;
  state.counters["us_per_mm2"] = best * 1000 / (w * h);
}

PolygonSet clipperInset(const PolygonSet& set, double step) {
  ClipperLib::ClipperOffset co(4, 0.6 * kTolerance * kClipScale);
  co.AddPaths(toClipper(set), ClipperLib::jtRound, ClipperLib::etClosedPolygon);
  ClipperLib::Paths out;
  co.Execute(out, -step * kClipScale);
  // Simplified as offsetPolygons simplifies its rings, so that the levels do not compound
  // vertices and both arms inset the same rings.
  PolygonSet rings = fromClipper(out);
  for (Polyline& r : rings) {
    if (r.size() >= 4) r = simplifyRing(r, 0.4 * kTolerance);
  }
  return rings;
}

std::vector<PolygonSet> clipperLevels(const PolygonSet& region, double step) {
  std::vector<PolygonSet> levels{region};
  for (;;) {
    PolygonSet next = clipperInset(levels.back(), step);
    if (next.empty()) return levels;
    levels.push_back(std::move(next));
  }
}

void BM_OffsetLevels(benchmark::State& state) {
  const PolygonSet centres = toolCentres(300, 200);
  std::vector<PolygonSet> ours = offsetLevels(centres, kStepover, kTolerance, kMaxOffsetLevels);
  std::vector<PolygonSet> theirs = clipperLevels(centres, kStepover);
  if (ours.size() != theirs.size()) {
    state.SkipWithError(
        ("levels " + std::to_string(ours.size()) + " against " + std::to_string(theirs.size()))
            .c_str());
    return;
  }
  double worst = 0;
  for (std::size_t k = 0; k < ours.size(); ++k) {
    double perimeter = 0;
    for (const Polyline& r : ours[k]) perimeter += polylineLength(r, true);
    worst = std::max(worst, mismatchArea(ours[k], theirs[k]) / (perimeter * kTolerance));
  }
  state.counters["levels"] = static_cast<double>(ours.size());
  state.counters["mismatch_per_allowance"] = worst;
  double oursMs = 1e30, theirsMs = 1e30;
  for (auto _ : state) {
    oursMs = std::min(
        oursMs, millisecondsOf([&] {
          benchmark::DoNotOptimize(offsetLevels(centres, kStepover, kTolerance, kMaxOffsetLevels));
        }));
    theirsMs = std::min(theirsMs, millisecondsOf([&] {
                          benchmark::DoNotOptimize(clipperLevels(centres, kStepover));
                        }));
  }
  state.counters["torlen_ms"] = oursMs;
  state.counters["clipper_ms"] = theirsMs;
  state.counters["x_clipper"] = oursMs / theirsMs;
}

BENCHMARK(BM_PocketOffset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PocketAdaptive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OffsetLevels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdaptiveGrowth)->Arg(75)->Arg(150)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
