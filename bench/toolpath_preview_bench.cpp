// The toolpath preview lines: toolpathLines over a million moves (a tenth of them arcs) against
// its floor, linearizedMoves plus appending the same segments to a plain vector; and a refresh
// of the preview list with nothing changed over 200 toolpaths.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "commands/toolpaths/toolpath_preview.h"
#include "offscreen_gl.h"
#include "state/app_state.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

ToolpathPtr manyMoves(std::int64_t count) {
  ToolpathPtr t = newToolpath("Pocket", "pocket", nullptr);
  t->moves.reserve(static_cast<std::size_t>(count));
  double x = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    const double y = static_cast<double>(i % 200);
    if (i % 10 == 9) {
      // A half turn of radius 1 about a centre one unit on.
      addArc(*t, {x + 2, y, -1}, {x + 1, y}, static_cast<int>(i % 2), 1200);
      x += 2;
    } else if (i % 50 == 0) {
      addRapid(*t, x, y, 5);
    } else {
      x += 0.5;
      addFeed(*t, x, y, -1, 1200);
    }
  }
  return t;
}

void BM_ToolpathLines(benchmark::State& state) {
  bench::startOffscreenGl();
  const ToolpathPtr t = manyMoves(1000000);
  for (auto _ : state) {
    LineBatch lines = toolpathLines(*t);
    benchmark::DoNotOptimize(lines->vertices.data());
  }
}
BENCHMARK(BM_ToolpathLines)->Unit(benchmark::kMillisecond);

void BM_LinearizeAndAppend(benchmark::State& state) {
  const ToolpathPtr t = manyMoves(1000000);
  for (auto _ : state) {
    const std::vector<Move> moves = linearizedMoves(*t, 0.02);
    std::vector<LineVertex> out;
    out.reserve(moves.size() * 2);
    Vec3 previous = toolpathHome(*t);
    for (const Move& m : moves) {
      const double lift = m.kind == mkRapid ? 0 : kCutLineLift;
      out.push_back({static_cast<float>(previous.x), static_cast<float>(previous.y),
                     static_cast<float>(previous.z + lift), 0});
      out.push_back(
          {static_cast<float>(m.x), static_cast<float>(m.y), static_cast<float>(m.z + lift), 0});
      previous = {m.x, m.y, m.z};
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_LinearizeAndAppend)->Unit(benchmark::kMillisecond);

void BM_RefreshUnchanged(benchmark::State& state) {
  bench::startOffscreenGl();
  AppStateRef app = newAppState(nullptr);
  std::vector<ToolpathPtr> toolpaths;
  for (int i = 0; i < 200; ++i) toolpaths.push_back(manyMoves(50));
  refreshToolpathPreviews(*app, toolpaths, false);
  for (auto _ : state) {
    refreshToolpathPreviews(*app, toolpaths, false);
    benchmark::ClobberMemory();
  }
  toolpathPreviews(*app).clear();
}
BENCHMARK(BM_RefreshUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
