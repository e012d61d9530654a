// Goals, in release, against the simulated controller behind a pseudo-terminal: Start to the
// first program byte at the peer (the start checks and the job preview's GPU queueing of the
// moves included) at most 0.5 s for 100,000 lines and growing no faster than linearly (1,000,000
// lines within 12 times 100,000); the live cut's step of a frame while it follows a running
// 1,000,000-line job at most 0.1 ms, the frames that catch the simulation up (at most 6,000
// moves each) reported apart. Streaming Start to Done through the whole path (checks, preview,
// link, the live cut each frame at 60 Hz) at least 0.9 times the rate of the link alone
// streaming the same job to the same peer. The analysis of a 1,000,000-line opened program,
// reported beside the time to split the same text into lines.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "machine/controllerlink/controllerlink.h"
#include "machine/controllerlink/controllerlink_steps.h"
#include "machinejobs/jobbuild/jobbuild.h"
#include "machinejobs/jobfiles/program_analysis.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/machineview/machineview.h"
#include "offscreen_gl.h"
#include "pty_latency_peer.h"
#include "simulation/stock/stock_sim.h"
#include "state/app_state.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using Clock = std::chrono::steady_clock;

// A zigzag at Z -1 over a 100 x 100 stock; the first line starts with "N", which nothing else
// the link sends does.
std::string zigzag(std::int64_t lines) {
  std::string text = "N1 G21 G90\nG0 Z5\nG1 Z-1 F6000\n";
  text.reserve(static_cast<std::size_t>(lines) * 16);
  for (std::int64_t i = 3; i < lines; ++i) {
    const std::int64_t row = i / 50;
    text += "G1 X" + std::to_string(row % 2 ? 100 - (i % 50) * 2 : (i % 50) * 2) + " Y" +
            std::to_string(row % 100) + "\n";
  }
  return text;
}

MachineJob analysed(const std::string& text) {
  ProgramAnalysisInput input;
  input.displayName = "bench";
  input.defaultTool = newTool("End Mill 6mm", tkEndMill, 6);
  return analyseProgram(text, input, nullptr);
}

template <typename Predicate>
void framesUntil(AppState& app, Predicate done) {
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  while (runStateMonitor(app), !done(app.machine.controller)) {
    if (Clock::now() > deadline) std::abort();
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
}

// A state connected to the peer, with a 100 x 100 stock of 256 cells a side; `peerClock` is the
// peer's simulated controller's.
struct BenchMachine {
  explicit BenchMachine(SimClock peerClock = {}) {
    bench::startOffscreenGl();
    int slave = -1;
    char slaveName[128];
    if (::openpty(&master, &slave, slaveName, nullptr, nullptr) != 0) std::abort();
    ::close(slave);
    peer = std::make_unique<bench::PtyLatencyPeer>(master, std::move(peerClock));
    folder = (std::filesystem::temp_directory_path() / "torlen-start-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) std::abort();
    app->settingsDir = folder;
    app->machine.link = &link;
    app->machines = {newMachineProfile("Bench")};
    app->doc = newDocument();
    app->doc->job.width = app->doc->job.height = 100;
    app->settings.simResolution = 256;
    ConnectionParams params;
    params.port = slaveName;
    postConnect(params, link);
    framesUntil(*app, [](const ControllerState& s) {
      return s.conn == csConnected && s.settingsVersion > 0 && s.status.state == msIdle;
    });
  }
  ~BenchMachine() {
    postDisconnect(link);
    stopLink(link);
    peer.reset();
    std::filesystem::remove_all(folder);
  }
  int master = -1;
  std::unique_ptr<bench::PtyLatencyPeer> peer;
  std::string folder;
  ConsoleLog log{true};
  ControllerLink link{LinkOptions{{}, {}, &log}};
  AppStateRef app = newAppState(nullptr);
};

void BM_StartToFirstByte(benchmark::State& state) {
  const MachineJob job = analysed(zigzag(state.range(0)));
  BenchMachine machine;
  AppState& app = *machine.app;
  for (auto _ : state) {
    app.machine.machineJob = job;
    app.machine.savedJobJson = "{}";
    machine.peer->awaited = 'N';
    const auto start = Clock::now();
    startMachineJob(app);
    while (machine.peer->awaited.load() >= 0)
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    state.SetIterationTime(std::chrono::duration<double>(machine.peer->seenAt - start).count());
    if (!app.machine.jobPreviewReady) std::abort();
    stopJob(app);
    framesUntil(app,
                [](const ControllerState& s) { return s.job != jsRunning && s.job != jsStopping; });
    framesUntil(app, [](const ControllerState& s) { return s.status.state == msIdle; });
  }
  state.counters["lines"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_StartToFirstByte)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void BM_LiveCutFrameFollowingAMillionLines(benchmark::State& state) {
  const MachineJob job = analysed(zigzag(1000000));
  BenchMachine machine;
  AppState& app = *machine.app;
  app.machine.machineJob = job;
  app.machine.savedJobJson = "{}";
  startMachineJob(app);
  std::vector<double> steady, catchUp;
  for (auto _ : state) {
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < until) {
      runStateMonitor(app);
      const std::int64_t drawnBefore = app.machine.jobPreviewSim->drawnCount;
      const auto start = Clock::now();
      updateLiveCut(app);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      (app.machine.jobPreviewSim->drawnCount - drawnBefore > 1 ? catchUp : steady).push_back(ms);
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
  }
  std::sort(steady.begin(), steady.end());
  std::sort(catchUp.begin(), catchUp.end());
  if (!steady.empty()) {
    state.counters["steady_median_ms"] = steady[steady.size() / 2];
    state.counters["steady_p99_ms"] = steady[static_cast<std::size_t>(0.99 * (steady.size() - 1))];
  }
  if (!catchUp.empty()) state.counters["catch_up_max_ms"] = catchUp.back();
  state.counters["frames"] = static_cast<double>(steady.size() + catchUp.size());
  state.counters["acked"] = static_cast<double>(app.machine.controller.jobAcked);
  stopJob(app);
  framesUntil(app,
              [](const ControllerState& s) { return s.job != jsRunning && s.job != jsStopping; });
}
BENCHMARK(BM_LiveCutFrameFollowingAMillionLines)->Unit(benchmark::kMillisecond)->Iterations(1);

// Start to Done through the whole path (the start checks, the preview, the link, and the monitor
// and the live cut in frames at 60 Hz) beside the link alone streaming the same program to the
// same peer, in turns. Every reading of the peer's clock is 1000 s later: its moves end at once,
// so both rates are the streaming's.
void BM_StartToDoneBesideTheLinkAlone(benchmark::State& state) {
  const MachineJob job = analysed(zigzag(state.range(0)));
  BenchMachine machine([t = SimTime(0)]() mutable { return t += 1000000000; });
  AppState& app = *machine.app;
  auto seconds = [](Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
  };
  double whole = 1e30, linkAlone = 1e30, startCall = 1e30;
  for (auto _ : state) {
    app.machine.machineJob = job;
    app.machine.savedJobJson = "{}";
    const auto start = Clock::now();
    auto frame = start;
    startMachineJob(app);
    startCall = std::min(startCall, seconds(start));
    for (;;) {
      runStateMonitor(app);
      updateLiveCut(app);
      // The state seen may still be the last job's until the link has taken the start.
      const JobState s = app.machine.controller.job;
      if (app.machine.controller.jobId == app.machine.previewJobId && s != jsRunning && s != jsIdle)
        break;
      if (seconds(start) > 300) std::abort();
      frame += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(frame);
    }
    if (app.machine.controller.job != jsDone) std::abort();
    whole = std::min(whole, seconds(start));

    // Ids apart from the previews' own.
    const std::int64_t aloneId = 1000000 + app.machine.previewJobId;
    const auto alone = Clock::now();
    postStartJob(job.program, aloneId, machine.link);
    for (;;) {
      const ControllerState s = controllerSnapshot(machine.link);
      if (s.jobId == aloneId && s.job == jsDone) break;
      if (s.job != jsRunning && s.job != jsIdle && s.job != jsDone) std::abort();
      if (seconds(alone) > 300) std::abort();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    linkAlone = std::min(linkAlone, seconds(alone));
    framesUntil(app, [&](const ControllerState& s) { return s.jobId == aloneId; });
  }
  const double lines = static_cast<double>(job.program.size());
  state.counters["whole_lines_per_s"] = lines / whole;
  state.counters["link_alone_lines_per_s"] = lines / linkAlone;
  state.counters["rate_x"] = linkAlone / whole;
  // The start checks and the preview, before the first line goes out.
  state.counters["start_call_ms"] = startCall * 1000;
}
BENCHMARK(BM_StartToDoneBesideTheLinkAlone)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_AnalyseAMillionLines(benchmark::State& state) {
  const std::string text = zigzag(1000000);
  for (auto _ : state) benchmark::DoNotOptimize(analysed(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AnalyseAMillionLines)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SplitAMillionLines(benchmark::State& state) {
  const std::string text = zigzag(1000000);
  for (auto _ : state) benchmark::DoNotOptimize(splitProgramText(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SplitAMillionLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
