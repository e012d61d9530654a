// Preview Toolpaths' scrubbing: the machining-time table of a queue of 500 000 segments in two
// toolpaths, and the seek of the position slider, beside a linear scan for the segment at a
// time. Goal: the table builds within one 60 Hz frame (16 ms) and a seek stays under 1 us.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "simulation/stock/sim_time.h"
#include "tools/tool.h"

namespace torlen {
namespace {

// Even, so the two toolpaths take exactly half each and the segment total stays equal to this
// number.
constexpr std::size_t kSegments = 500000;

struct Queue {
  StockSimObject sim;
  std::vector<std::shared_ptr<Toolpath>> toolpaths;
  // Within a toolpath, segment i comes from move i, and `sources` records that link. The indices
  // in `sources` restart at 0 for the second toolpath, while `start` counts through the whole
  // queue: 0, then 250000.
  Queue() {
    ToolPtr tool = newTool("End Mill", tkEndMill, 6);
    tool->feedRate = 1500;
    for (int t = 0; t < 2; ++t) {
      ToolpathPtr tp = newToolpath("Pocket", "Pocket", tool);
      std::vector<std::int32_t> sources;
      const auto start = static_cast<std::int64_t>(sim.segments.size());
      for (std::size_t i = 0; i < kSegments / 2; ++i) {
        SimSegment s;
        // Rows of 400 segments, each 0.25 long: i = 401 starts at x 0.25 in the row at y 0.3.
        s.x0 = static_cast<float>(i % 400) * 0.25f;
        s.x1 = s.x0 + 0.25f;
        s.y0 = s.y1 = static_cast<float>(i / 400) * 0.3f;
        // Every 50th segment is a rapid, and its move below gets the matching kind.
        s.a = i % 50 == 0 ? 0.0f : 1.0f;
        sim.segments.push_back(s);
        Move m;
        m.kind = s.a > 0 ? mkFeed : mkRapid;
        m.feed = i % 3 == 0 ? 900 : 0;
        tp->moves.push_back(m);
        sources.push_back(static_cast<std::int32_t>(i));
      }
      sim.groups.push_back({tool, start, static_cast<std::int64_t>(kSegments / 2), sources});
      toolpaths.push_back(tp);
    }
  }
};

// Built on the first call, which `checkOnce` makes, so no benchmark times the construction.
Queue& queue() {
  static Queue q;
  return q;
}

// Returns the first entry strictly above t: with {1, 2, 3}, t = 1 gives 1, and t = 3 gives 3, the
// table's size.
std::int64_t linearSegmentAt(const std::vector<double>& table, double t) {
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i] > t) return static_cast<std::int64_t>(i);
  return static_cast<std::int64_t>(table.size());
}

void checkOnce() {
  const std::vector<double> table = simTimeTable(queue().sim, queue().toolpaths, 3000);
  for (double share : {0.0, 0.25, 0.5, 0.999}) {
    const double t = share * simTotalTime(table);
    if (simSegmentAtTime(table, t).index != linearSegmentAt(table, t)) {
      std::fprintf(stderr, "seek disagrees with the linear scan at %.3f\n", share);
      std::exit(1);
    }
  }
}

void BM_TimeTable(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> table = simTimeTable(queue().sim, queue().toolpaths, 3000);
    benchmark::DoNotOptimize(table.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSegments));
}
BENCHMARK(BM_TimeTable)->Unit(benchmark::kMillisecond);

void BM_Seek(benchmark::State& state) {
  const std::vector<double> table = simTimeTable(queue().sim, queue().toolpaths, 3000);
  const double total = simTotalTime(table);
  double share = 0;
  for (auto _ : state) {
    // Steps through the table and wraps to 0.01. The first pass climbs to 1.0001 before wrapping,
    // later ones to 0.9964.
    share = share > 0.99 ? 0.01 : share + 0.0137;
    benchmark::DoNotOptimize(simSegmentAtTime(table, share * total));
  }
}
BENCHMARK(BM_Seek);

void BM_LinearSeek(benchmark::State& state) {
  const std::vector<double> table = simTimeTable(queue().sim, queue().toolpaths, 3000);
  const double total = simTotalTime(table);
  double share = 0;
  for (auto _ : state) {
    // The same positions as in `BM_Seek`, so the two times compare; a scan costs more the later
    // its position.
    share = share > 0.99 ? 0.01 : share + 0.0137;
    benchmark::DoNotOptimize(linearSegmentAt(table, share * total));
  }
}
BENCHMARK(BM_LinearSeek)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace torlen

int main(int argc, char** argv) {
  // Runs before any timing, so a wrong seek ends the program with status 1 instead of giving
  // figures.
  torlen::checkOnce();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
