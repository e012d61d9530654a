// The planned run time of a toolpath of one million moves (rows of feeds with an arc every few
// moves and rapids between rows) from a controller's limits. Goal: at most 0.5 s. Beside it the
// plain feed-rate estimate of the same toolpath.

#include <cmath>

#include "side_by_side.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/motion/motion.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace torlen {
namespace {

ToolpathPtr rows(std::size_t moves) {
  ToolpathPtr tp = newToolpath("Finish", "3D Finish", newTool("Ball", tkBallNose, 3));
  tp->moves.reserve(moves);
  for (std::size_t i = 0; i < moves; ++i) {
    double row = std::floor(static_cast<double>(i) / 500);
    double along = static_cast<double>(i % 500) * 0.2;
    double x = static_cast<int>(row) % 2 ? 100 - along : along;
    double y = row * 0.3;
    if (i % 500 == 0) {
      addRapid(*tp, x, y, 1);
    } else if (i % 9 == 0) {
      Vec3 at = lastToolpathPoint(*tp);
      addArc(*tp, {x, y, at.z}, {(at.x + x) / 2, y + 0.1}, 0, 0);
    } else {
      addFeed(*tp, x, y, -1 - 0.5 * std::sin(x * 0.05), 0);
    }
  }
  return tp;
}

void BM_PlannedToolpathSeconds(benchmark::State& state) {
  ToolpathPtr tp = rows(static_cast<std::size_t>(state.range(0)));
  MotionLimits limits{5000, 5000, 1000, 500, 500, 100, 0.02};
  double planned = 0, plain = 0;
  bench::timeInTurns(
      state, "plain", [&] { planned = plannedToolpathSeconds(*tp, limits); },
      [&] { plain = toolpathSeconds(*tp, 5000); });
  if (!(planned > 0 && std::isfinite(planned))) state.SkipWithError("no planned time");
  state.counters["planned_s"] = planned;
  state.counters["plain_s"] = plain;
}

BENCHMARK(BM_PlannedToolpathSeconds)
    ->Arg(1'000'000)
    ->Arg(2'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace torlen

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
