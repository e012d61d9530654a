// Goals, on one core in release: parseResponseLine at least 1 million lines/s
// on a recorded mix (a third full status reports; ok, $$ lines, [GC:], [PRB:]);
// serviceSimulator with nothing due at most 1 us, and after an hour's pause
// with 15 blocks queued no more than those 15 block ends cost; motion lines
// through receiveSimBytes, serviceSimulator and takeSimOutput, on a clock that
// ends moves at once, at least 500,000 lines/s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/grblprotocol/grblprotocol.h"
#include "machine/simcontroller/simcontroller.h"

namespace torlen {
namespace {

std::vector<std::string> recordedMix() {
  const std::vector<std::string> others = {
      "ok",
      "$110=5000.000",
      "[GC:G0 G54 G17 G21 G90 G94 M5 M9 T0 F0 S0]",
      "ok",
      "[PRB:-600.000,-500.000,-18.000:1]",
      "$120=500.000",
  };
  std::vector<std::string> lines;
  for (int i = 0; i < 300; ++i) {
    char status[160];
    std::snprintf(status, sizeof status,
                  "<Run|MPos:%d.125,-%d.500,-15.000|Bf:14,112|FS:1500,12000|Ov:100,100,100"
                  "|WCO:-600.000,-500.000,-40.000>",
                  -600 + i, 500 - i);
    lines.push_back(status);
    lines.push_back(others[(2 * i) % others.size()]);
    lines.push_back(others[(2 * i + 1) % others.size()]);
  }
  return lines;
}

void BM_ParseResponseLine(benchmark::State& state) {
  const std::vector<std::string> lines = recordedMix();
  // The mix reads as recorded before anything is timed.
  if (parseResponseLine(lines[0]).status.machinePos[0] != -600.125 ||
      parseResponseLine(lines[1]).kind != rkOk ||
      parseResponseLine("[PRB:-600.000,-500.000,-18.000:1]").probeOk != true) {
    std::abort();
  }
  for (auto _ : state) {
    for (const std::string& line : lines) benchmark::DoNotOptimize(parseResponseLine(line));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_ParseResponseLine);

void BM_ServiceNothingDue(benchmark::State& state) {
  SimTime now = 0;
  SimulatedControllerPtr sim = newSimulatedController(false, [&] { return now += 1000; });
  sim->greeted = true;
  for (auto _ : state) serviceSimulator(*sim);
  if (sim->stateText != "Idle" || !sim->output.empty()) std::abort();
}
BENCHMARK(BM_ServiceNothingDue);

// Fifteen queued blocks, then one service step an hour later ends them all.
void BM_ServiceAfterAnHour(benchmark::State& state) {
  std::string lines;
  for (int i = 1; i <= 16; ++i) lines += "G1 X" + std::to_string(i) + " F600\n";
  for (auto _ : state) {
    state.PauseTiming();
    SimTime now = 0;
    SimulatedControllerPtr sim = newSimulatedController(false, [&] { return now; });
    receiveSimBytes(*sim, lines);
    serviceSimulator(*sim);
    takeSimOutput(*sim, -1);
    now = 3600LL * 1000000;
    state.ResumeTiming();
    serviceSimulator(*sim);
    state.PauseTiming();
    if (sim->workPos[0] != 16 || sim->stateText != "Idle") std::abort();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ServiceAfterAnHour);

void BM_SimulatorMotionLines(benchmark::State& state) {
  SimTime now = 0;
  // Every reading is an hour later: each move has ended by the next step.
  SimulatedControllerPtr sim = newSimulatedController(false, [&] { return now += 3600000000LL; });
  sim->greeted = true;
  std::vector<std::string> lines;
  for (int i = 0; i < 64; ++i) {
    lines.push_back("G1 X" + std::to_string(i % 7) + ".25 Y" + std::to_string(i % 5) + " F1500\n");
  }
  std::int64_t replies = 0;
  for (auto _ : state) {
    for (const std::string& line : lines) {
      receiveSimBytes(*sim, line);
      serviceSimulator(*sim);
      replies += static_cast<std::int64_t>(takeSimOutput(*sim, 4096).size());
    }
  }
  if (replies != state.iterations() * 64 * 4) std::abort();  // one "ok" per line
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_SimulatorMotionLines);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
