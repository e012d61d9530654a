// Moulding and chamfer toolpaths. Goals:
// - toolTipZAt over a 500-point profile with a 12 mm ball nose at the generator's sample step:
//   at least 10 times faster than the straightforward drop-cutter below, which tests every
//   profile segment at every sample and gives the same heights (checked first);
// - generateMoulding of a picture frame (a closed 300 x 400 mm rail, a 40 mm wide ogee, a 6 mm
//   ball nose at 0.3 mm stepover and a 12 mm clearance end mill): within 1 s on one core;
// - generateChamfer of 500 glyph outlines with a 6 mm ball nose, 5 mm wide: within 1 s.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/constants.h"
#include "geometry/exact/glyph_outlines.h"
#include "geometry/path/path.h"
#include "side_by_side.h"
#include "toolpaths/chamfer/chamfer.h"
#include "toolpaths/moulding/moulding.h"
#include "tools/tool.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

// An ogee 40 mm wide and 12 mm deep as 500 points: a flat lip, a cove, a bead, a fillet.
Path ogeeProfile() {
  std::vector<Vec2> points;
  for (int i = 0; i < 500; ++i) {
    const double u = 40.0 * i / 499;
    const double s = std::clamp((u - 4) / 32, 0.0, 1.0);
    const double ogee = 0.5 - 0.5 * std::cos(kPi * s);
    points.push_back({u, -12 * ogee + 1.2 * std::sin(2 * kPi * s) * (u > 4 && u < 36)});
  }
  return pathFromPoints(points, false);
}

// The tip of a ball of radius r over u, resting on every segment of the placed profile and on
// its level continuations, each contact found exactly.
double ballDropOnSegments(const Polyline& placed, double r, double u) {
  auto onPoint = [&](Vec2 q) {
    const double dx = std::abs(q.x - u);
    return dx <= r ? q.y + std::sqrt(r * r - dx * dx) - r : -kInf;
  };
  auto onSegment = [&](Vec2 a, Vec2 b) {
    if (a.x > b.x) std::swap(a, b);
    double best = std::max(onPoint(a), onPoint(b));
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    if (len < 1e-12) return best;
    const double tx = (b.x - a.x) / len, tv = (b.y - a.y) / len;
    // The ball's centre sits r along the upward normal (-tv, tx) from the contact point.
    const double contact = u + r * tv;
    if (contact >= a.x && contact <= b.x && tx > 1e-12) {
      const double v = a.y + (b.y - a.y) * (contact - a.x) / (b.x - a.x);
      best = std::max(best, v + r * tx - r);
    }
    return best;
  };
  double best = -kInf;
  for (std::size_t i = 1; i < placed.size(); ++i)
    best = std::max(best, onSegment(placed[i - 1], placed[i]));
  const Vec2 first = placed.front(), last = placed.back();
  // Past an end the level continuation lies under the tip itself.
  if (u <= first.x) best = std::max(best, first.y);
  if (u >= last.x) best = std::max(best, last.y);
  return best;
}

void tipHeights(benchmark::State& state) {
  const MouldingProfile prof = analyseMouldingProfile(ogeeProfile(), 0.01);
  const ToolPtr ball = newTool("Ball", tkBallNose, 12);
  const double R = toolRadius(*ball);
  // The generator's sample step and margins.
  const double S = std::clamp(std::min(mouldingProfileWidth(prof), R) / 40, 0.005, 0.05);
  const double B = 1.1 * R, M = 2 * S + R;
  const ProfileTable table = buildProfileTable(prof, 0, prof.uMin - B - M, prof.uMax + B + M, S);
  std::vector<double> us;
  for (double u = prof.uMin - B; u <= prof.uMax + B; u += S) us.push_back(u);
  Polyline placed = prof.points;
  double worst = 0;
  for (double u : us)
    worst = std::max(worst,
                     std::abs(toolTipZAt(table, *ball, u, 0) - ballDropOnSegments(placed, R, u)));
  // The envelope holds each profile point at its nearest sample, up to S / 2 across, so it
  // stands up to the steepest slope times S / 2 high; between samples a ball sinks at most
  // S^2 / 8R.
  double steepest = 0;
  for (std::size_t i = 1; i < placed.size(); ++i)
    steepest = std::max(steepest, std::abs(placed[i].y - placed[i - 1].y) /
                                      std::max(placed[i].x - placed[i - 1].x, 1e-12));
  if (worst > steepest * S / 2 + S * S / (8 * R) + 1e-9) {
    std::fprintf(stderr, "tip heights: %g from the segment drop-cutter\n", worst);
    std::exit(1);
  }
  std::vector<double> ours(us.size()), theirs(us.size());
  const auto times = bench::timeArmsInTurns(
      state,
      [&] {
        for (std::size_t i = 0; i < us.size(); ++i) ours[i] = toolTipZAt(table, *ball, us[i], 0);
        benchmark::DoNotOptimize(ours.data());
      },
      [&] {
        for (std::size_t i = 0; i < us.size(); ++i)
          theirs[i] = ballDropOnSegments(placed, R, us[i]);
        benchmark::DoNotOptimize(theirs.data());
      });
  state.counters["torlen_ms"] = times[0].bestMs;
  state.counters["segments_ms"] = times[1].bestMs;
  state.counters["speedup_x"] = times[1].bestMs / times[0].bestMs;
  state.counters["samples"] = static_cast<double>(us.size());
  state.counters["max_diff_mm"] = worst;
}
BENCHMARK(tipHeights)->Unit(benchmark::kMillisecond)->Iterations(20);

CutSetup benchSetup() {
  CutSetup s;
  s.safeZ = 5;
  s.homeX = -20;
  s.homeY = -20;
  s.topZ = 0;
  s.bottomZ = -25;
  s.tolerance = 0.01;
  return s;
}

void pictureFrame(benchmark::State& state) {
  const Path rail = pathFromPoints(std::vector<Vec2>{{0, 0}, {0, 400}, {300, 400}, {300, 0}}, true);
  const Path profile = ogeeProfile();
  ToolPtr ball = newTool("Ball", tkBallNose, 6);
  ball->stepover = 0.3;
  ToolPtr mill = newTool("End mill", tkEndMill, 12);
  mill->stepover = 4.8;
  mill->passDepth = 3;
  MouldingParams params;
  params.useClearance = true;
  params.clearanceTool = mill;
  params.sharpCorners = true;
  std::size_t moves = 0, clearMoves = 0, toolpaths = 0;
  double best = 1e30;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<ToolpathPtr> out =
        generateMoulding({&rail, 1}, profile, ball, params, benchSetup(), "Frame");
    best = std::min(
        best,
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    toolpaths = out.size();
    clearMoves = out.size() == 2 ? out[0]->moves.size() : 0;
    moves = out.back()->moves.size();
  }
  if (toolpaths != 2) {
    std::fprintf(stderr, "picture frame: %zu toolpaths, not the clearance and the finish\n",
                 toolpaths);
    std::exit(1);
  }
  state.counters["torlen_ms"] = best;
  state.counters["finish_moves"] = static_cast<double>(moves);
  state.counters["clear_moves"] = static_cast<double>(clearMoves);
}
BENCHMARK(pictureFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

void glyphChamfer(benchmark::State& state) {
  const std::string line = "Sphinx of black quartz, judge my vow! 0123456789 &@%?";
  std::string text;
  PolygonSet rings;
  for (std::size_t chars = 400; rings.size() < 500; chars *= 2) {
    text.clear();
    while (text.size() < chars) text += line[text.size() % line.size()];
    rings = test::glyphOutlines(text, 20, 0.01, 40);
  }
  rings.resize(500);
  std::vector<Path> paths;
  for (const Polyline& r : rings) paths.push_back(pathFromPoints(r, true));
  ToolPtr ball = newTool("Ball", tkBallNose, 6);
  ball->stepover = 0.6;
  ChamferParams params;
  params.width = 5;
  params.side = csOutside;
  std::size_t moves = 0;
  double best = 1e30;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    ToolpathPtr tp = generateChamfer(paths, ball, params, benchSetup(), "Chamfer");
    best = std::min(
        best,
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    moves = tp->moves.size();
  }
  if (moves == 0) {
    std::fprintf(stderr, "glyph chamfer: no moves\n");
    std::exit(1);
  }
  state.counters["torlen_ms"] = best;
  state.counters["passes"] = static_cast<double>(planChamfer(ball.get(), params).passCount);
  state.counters["moves"] = static_cast<double>(moves);
}
BENCHMARK(glyphChamfer)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace torlen

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
