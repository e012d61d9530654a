// Crash readiness while the program runs; nothing else does this job, so the goals stand alone:
// refreshSignalReport with 30 trail entries of 120 bytes and 13 context pairs at most 0.2 ms
// (it runs on every click and about once a second), updateReportContext between refreshes at
// most 1 us, and scrubText of a stack text linear in its length (8 and 64 KiB are reported).
// Before timing, the head must parse as a report once its brace is added.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "service/crash/crash_steps.h"
#include "state/app_state.h"
#include "ui/widgets/trail.h"

namespace {

using namespace torlen;

void setUpRun() {
  static const bool done = [] {
    CrashSetupSteps steps;
    steps.identity = ScrubIdentity{"/home/benchuser", "benchuser", "benchhost"};
    setCrashSetupSteps(std::move(steps));
    const std::string folder =
        (std::filesystem::temp_directory_path() / "torlen_crash_bench").string();
    initCrashReports(folder, "1.1.2");
    for (int i = 0; i < 30; ++i)
      recordTrail("Button: " + std::to_string(i) + " " + std::string(110, 'a' + i % 26));
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < 13; ++i)
      pairs.emplace_back("Key" + std::to_string(i), "value " + std::to_string(i));
    setCrashContext(pairs);
    CrashReport check;
    if (!parseCrashReport(publishedSignalHead() + "}", check) || check.trail.size() != 30 ||
        check.context.size() != 13)
      std::abort();
    return true;
  }();
  (void)done;
}

void BM_RefreshSignalReport(benchmark::State& state) {
  setUpRun();
  for (auto _ : state) refreshSignalReport();
}
BENCHMARK(BM_RefreshSignalReport)->Unit(benchmark::kMicrosecond);

void BM_UpdateReportContextBetweenRefreshes(benchmark::State& state) {
  setUpRun();
  static AppStateRef app = newAppState(nullptr);
  updateReportContext(*app, true);
  for (auto _ : state) updateReportContext(*app, false);
}
BENCHMARK(BM_UpdateReportContextBetweenRefreshes)->Unit(benchmark::kNanosecond);

void BM_ScrubStack(benchmark::State& state) {
  setUpRun();
  std::string stack;
  for (int i = 0; stack.size() < static_cast<std::size_t>(state.range(0)); ++i)
    stack += "#" + std::to_string(i) +
             " 0x7f12 in torlen::drawFrame(AppState&) /home/benchuser/src/app/frame.cpp:" +
             std::to_string(i) + "\n";
  stack.resize(static_cast<std::size_t>(state.range(0)));
  if (scrubText(stack).find("/home/benchuser") != std::string::npos) std::abort();
  for (auto _ : state) benchmark::DoNotOptimize(scrubText(trimSourcePaths(stack)));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ScrubStack)->Arg(8 << 10)->Arg(64 << 10)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
