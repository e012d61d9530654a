// Polygon offsets of a page of glyph-like outlines (curvy rings, sharp
// stars, rounded rectangles with holes) against Clipper 6.4's ClipperOffset on
// the same input, from float polygon sets to float polygon sets at scale 10000.
// Each case checks that both give the same region within the tolerance, then
// times them in turn within each iteration: torlen_ms, clipper_ms and their
// ratio x_clipper.

#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <random>

#include "clipper_convert.h"
#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"

namespace {

using namespace torlen;

constexpr double kTolerance = 0.01;

Polyline reversed(Polyline r) { return Polyline(r.rbegin(), r.rend()); }

// count glyphs of about 5 mm laid out in rows, each one of a few outline kinds
// flattened at 0.01: an "o" (ellipse with an elliptic hole), a star, a
// rounded "b" body with a round hole, and a blob made of Bezier curves.
PolygonSet glyphPage(int count) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> unit(0, 1);
  const int perRow = std::max(1, static_cast<int>(std::ceil(std::sqrt(count * 1.5))));
  PolygonSet set;
  for (int g = 0; g < count; ++g) {
    const Vec2 c{(g % perRow) * 6.0, (g / perRow) * 8.0};
    const double s = 0.8 + 0.4 * unit(rng);
    switch (g % 4) {
      case 0:
        set.push_back(flattenPath(ellipsePath(c, 2.2 * s, 2.8 * s), 0.002));
        set.push_back(reversed(flattenPath(ellipsePath(c, 1.2 * s, 1.9 * s), 0.002)));
        break;
      case 1:
        set.push_back(flattenPath(starPath(c, 2.8 * s, 1.3 * s, 5 + g % 3, unit(rng)), 0.002));
        break;
      case 2:
        set.push_back(flattenPath(roundedRectPath(c.x - 2, c.y - 3, 4 * s, 6 * s, 1.2 * s), 0.002));
        set.push_back(reversed(flattenPath(circlePath({c.x, c.y - 0.5}, 1.1 * s), 0.002)));
        break;
      default: {
        // Anticlockwise: along the bottom to the right, back over the top.
        Path blob;
        blob.verts.push_back(
            {{c.x - 2, c.y}, skBezier, 0, {c.x - 1, c.y - 2}, {c.x + 3, c.y - 3 * s}});
        blob.verts.push_back({{c.x + 2, c.y}, skBezier, 0, {c.x + 2, c.y + 3}, {c.x - 2, c.y + 3}});
        blob.closed = true;
        set.push_back(flattenPath(blob, 0.002));
      }
    }
  }
  return set;
}

PolygonSet clipperOffset(const PolygonSet& set, double distance, ClipperLib::JoinType join) {
  ClipperLib::ClipperOffset co(4, 0.6 * kTolerance * kClipScale);
  co.AddPaths(toClipper(set), join, ClipperLib::etClosedPolygon);
  ClipperLib::Paths out;
  co.Execute(out, distance * kClipScale);
  return fromClipper(out);
}

// Both approximate arcs within 0.6 tolerance and ours is simplified within
// 0.4 tolerance, so two correct results differ by at most about the
// tolerance along their outlines.
double arcAllowance(const PolygonSet& set) {
  double perimeter = 0;
  for (const Polyline& r : set) perimeter += polylineLength(r, true);
  return perimeter * kTolerance;
}

// Arguments: glyph count, distance in 1/100 mm.
void offsetInTurns(benchmark::State& state, JoinKind ours, ClipperLib::JoinType theirs) {
  const PolygonSet set = glyphPage(static_cast<int>(state.range(0)));
  const double distance = static_cast<double>(state.range(1)) / 100;
  timeInTurns(
      state, [&] { return offsetPolygons(set, distance, kTolerance, ours, {}); },
      [&] { return clipperOffset(set, distance, theirs); }, arcAllowance(set));
}

void BM_Offset(benchmark::State& state) { offsetInTurns(state, jkRound, ClipperLib::jtRound); }

void BM_OffsetMiter(benchmark::State& state) { offsetInTurns(state, jkMiter, ClipperLib::jtMiter); }

void sizes(benchmark::internal::Benchmark* b) {
  for (int distance : {30, -30})
    for (int n : {16, 64, 256, 1024, 4096}) b->Args({n, distance});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Offset)->Apply(sizes);
BENCHMARK(BM_OffsetMiter)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
