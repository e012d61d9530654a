// Goals, in release: building a machine job of 10 toolpaths and 1,000,000 moves through the
// built-in Grbl post, the worker's whole build (posting, splitting, pause points, indexing and
// the line-time estimate), within 1.5 times generateMapped alone on the same toolpaths; the UI
// thread's share (the toolpath copies with the tool JSON) at most 50 ms; the run-state monitor
// at most 20 us a frame with no news and at most 1 ms with 1,000 console lines waiting; Hold
// from the Pause key handled in the frame's event phase to "!" at a pseudo-terminal peer while a
// job streams, at most 12 ms at the 99th percentile beyond the rest of that frame; the avoid
// areas prepared for manual moves (jogObstacles, asked every frame by the Machine panel) on a
// project of 2,000 objects with 50 avoid areas at most 0.1 ms while the cache holds, and at
// most 20 ms for a rebuild.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/loop/loop_steps.h"
#include "geometry/path/shapes.h"
#include "machine/controllerlink/controllerlink.h"
#include "machine/controllerlink/controllerlink_steps.h"
#include "machine/number_text.h"
#include "machine/simcontroller/simcontroller.h"
#include "machinejobs/jobbuild/jobbuild.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "post/post_loading.h"
#include "side_by_side.h"
#include "state/app_state.h"
#include "tools/tool.h"

namespace torlen {
namespace {

std::string benchPostPath() {
  return std::string(TORLEN_SOURCE_DIR) + "/src/post/posts/Grbl_mm.pp";
}

// Ten toolpaths of zigzag feeds at varying depth with an arc every seventh move.
std::vector<ToolpathPtr> jobBenchToolpaths(std::size_t movesEach) {
  std::vector<ToolpathPtr> out;
  for (int t = 0; t < 10; ++t) {
    ToolPtr tool = newTool("3 mm Ball Nose", tkBallNose, 3);
    ToolpathPtr tp = newToolpath("Finish " + std::to_string(t), "3D Finish", tool);
    tp->id = t + 1;
    tp->moves.reserve(movesEach);
    tp->moves.push_back({mkRapid, 0, 0, 5});
    for (std::size_t i = 1; i < movesEach; ++i) {
      const double row = static_cast<double>(i / 400);
      const double along = static_cast<double>(i % 400) * 0.25;
      Move m;
      m.kind = i % 7 == 0 ? mkArcCW : mkFeed;
      m.x = static_cast<int>(row) % 2 ? 100 - along : along;
      m.y = row * 0.3;
      m.z = -1 - 0.001 * static_cast<double>(i % 50);
      m.feed = 1200;
      if (m.kind == mkArcCW) {
        const Move& p = tp->moves.back();
        m.y = p.y, m.x = p.x + (m.x > p.x ? 0.25 : -0.25);
        m.cx = (p.x + m.x) / 2, m.cy = p.y;
      }
      tp->moves.push_back(m);
    }
    out.push_back(tp);
  }
  return out;
}

JobBuildRequest jobBenchRequest(const std::vector<ToolpathPtr>& toolpaths) {
  JobBuildRequest request;
  request.postPath = benchPostPath();
  for (const ToolpathPtr& tp : toolpaths) request.toolpaths.push_back(copyToolpathForWorker(*tp));
  request.stripComments = false;
  request.name = "Bench (Grbl)";
  return request;
}

void BM_BuildJobAgainstThePost(benchmark::State& state) {
  const std::vector<ToolpathPtr> toolpaths = jobBenchToolpaths(100000);
  const JobBuildRequest request = jobBenchRequest(toolpaths);
  const PostPtr post = loadPostFile(request.postPath, {});
  // Checked once: the job's lines are the post's program, line for line (pause points aside,
  // "%" lines empty and the M6 word left out for Grbl).
  {
    MachineJob job;
    buildJobFromRequest(request, job);
    const std::vector<std::string> peer = splitProgramText(
        generateMapped(post, toolpaths, request.outputJob, "", request.options).text);
    std::vector<std::string> ours;
    for (const JobLine& line : job.lines)
      if (!isPausePoint(line.text)) ours.push_back(line.text);
    bool same = peer.size() == ours.size();
    for (std::size_t i = 0; same && i < peer.size(); ++i) {
      std::string expected(stripSpace(peer[i]));
      if (expected.starts_with("%")) expected.clear();
      if (hasWord(expected, "M6")) expected = removeWord(expected, "M6");
      // The header's time stamp may have turned over between the two runs.
      same = ours[i] == expected || expected.starts_with("(Created: ");
    }
    if (!same) {
      state.SkipWithError("the job's lines differ from the post's program");
      return;
    }
  }
  bench::timeInTurns(
      state, "generateMapped",
      [&] {
        MachineJob job;
        buildJobFromRequest(request, job);
        benchmark::DoNotOptimize(job.lineSeconds.data());
      },
      [&] {
        std::vector<ToolpathPtr> own;
        for (const ToolpathCopy& copy : request.toolpaths) own.push_back(toolpathFromCopy(copy));
        GcodeOutput out = generateMapped(loadPostFile(request.postPath, {}), own, request.outputJob,
                                         "", request.options);
        benchmark::DoNotOptimize(out.text.data());
      });
}
BENCHMARK(BM_BuildJobAgainstThePost)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UiThreadShareOfABuild(benchmark::State& state) {
  const std::vector<ToolpathPtr> toolpaths = jobBenchToolpaths(100000);
  for (auto _ : state) {
    std::vector<ToolpathCopy> copies;
    for (const ToolpathPtr& tp : toolpaths) copies.push_back(copyToolpathForWorker(*tp));
    benchmark::DoNotOptimize(copies.data());
  }
}
BENCHMARK(BM_UiThreadShareOfABuild)->Unit(benchmark::kMillisecond);

void BM_MonitorFrameWithNoNews(benchmark::State& state) {
  ConsoleLog log{true};
  ControllerLink link{LinkOptions{{}, {}, &log}};
  AppStateRef app = newAppState(nullptr);
  app->machine.link = &link;
  app->machines = {newMachineProfile("Bench")};
  for (auto _ : state) runStateMonitor(*app);
}
BENCHMARK(BM_MonitorFrameWithNoNews)->Unit(benchmark::kMicrosecond);

void BM_MonitorFrameWithConsoleLines(benchmark::State& state) {
  ConsoleLog log{true};
  ControllerLink link{LinkOptions{{}, {}, &log}};
  AppStateRef app = newAppState(nullptr);
  app->machine.link = &link;
  app->machines = {newMachineProfile("Bench")};
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 1000; ++i)
      addConsoleLine(link, clReceived, "<Run|MPos:1.000,2.000,3.000|FS:1200,0>", true);
    state.ResumeTiming();
    runStateMonitor(*app);
  }
}
BENCHMARK(BM_MonitorFrameWithConsoleLines)->Unit(benchmark::kMicrosecond);

using HoldClock = std::chrono::steady_clock;

// The simulated controller on a pty master, noting when an awaited byte arrives.
struct HoldPeer {
  explicit HoldPeer(int fd) : fd(fd), sim(newSimulatedController(false)) {
    thread = std::thread([this] { serve(); });
  }
  ~HoldPeer() {
    stopping = true;
    thread.join();
    ::close(fd);
  }
  void serve() {
    char buffer[4096];
    while (!stopping) {
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, 1);
      if (p.revents & POLLIN) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
          const auto at = HoldClock::now();
          for (ssize_t i = 0; i < n; ++i)
            if (static_cast<unsigned char>(buffer[i]) == awaited.load()) {
              seenAt = at;
              awaited = -1;
            }
          receiveSimBytes(*sim, std::string_view(buffer, static_cast<std::size_t>(n)));
        }
      } else if (p.revents & (POLLHUP | POLLERR)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      serviceSimulator(*sim);
      const std::string out = takeSimOutput(*sim, -1);
      if (!out.empty()) (void)!::write(fd, out.data(), out.size());
    }
  }
  int fd;
  SimulatedControllerPtr sim;
  std::thread thread;
  std::atomic<bool> stopping{false};
  std::atomic<int> awaited{-1};
  HoldClock::time_point seenAt;
};

// Frames of the run-state monitor, about 60 a second, until the machine state passes.
template <typename Predicate>
void framesUntil(AppState& app, Predicate done) {
  const auto deadline = HoldClock::now() + std::chrono::seconds(60);
  while (runStateMonitor(app), !done(app.machine.controller)) {
    if (HoldClock::now() > deadline) std::abort();
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
}

void BM_HoldKeyToPeer(benchmark::State& state) {
  for (auto _ : state) {
    int master = -1, slave = -1;
    char slaveName[128];
    if (::openpty(&master, &slave, slaveName, nullptr, nullptr) != 0) std::abort();
    ::close(slave);
    HoldPeer peer(master);
    ConsoleLog log{true};
    ControllerLink link{LinkOptions{{}, {}, &log}};
    AppStateRef app = newAppState(nullptr);
    // The motion settings the controller reports are saved with the profile: into a folder of
    // the benchmark's own.
    std::string folder =
        (std::filesystem::temp_directory_path() / "torlen-hold-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) std::abort();
    app->settingsDir = folder;
    app->machine.link = &link;
    app->machines = {newMachineProfile("Bench")};
    ConnectionParams params;
    params.port = slaveName;
    postConnect(params, link);
    framesUntil(*app, [](const ControllerState& s) {
      return s.conn == csConnected && s.settingsVersion > 0;
    });
    std::vector<std::string> program = {"G21 G90 F6000"};
    for (int i = 0; i < 20000; ++i) program.push_back(i % 2 ? "G1 X0" : "G1 X100");
    postStartJob(program, 1, link);
    framesUntil(*app, [](const ControllerState& s) { return s.jobAcked > 20; });
    InputEvent pauseKey;
    pauseKey.kind = ieKeyDown;
    pauseKey.key = keyPause;
    std::vector<double> samples;
    for (int i = 0; i < 100; ++i) {
      peer.awaited = '!';
      const auto start = HoldClock::now();
      handleLoopEvent(*app, pauseKey);
      while (peer.awaited.load() >= 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
      samples.push_back(std::chrono::duration<double, std::milli>(peer.seenAt - start).count());
      framesUntil(*app, [](const ControllerState& s) { return s.job == jsPaused; });
      postResume(link);
      framesUntil(*app, [](const ControllerState& s) { return s.job == jsRunning; });
      // A varying phase against the I/O thread's read wait.
      std::this_thread::sleep_for(std::chrono::microseconds(3000 + 137 * (i % 50)));
    }
    std::sort(samples.begin(), samples.end());
    state.SetIterationTime(1);
    state.counters["p99_ms"] = samples[static_cast<std::size_t>(0.99 * (samples.size() - 1))];
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["max_ms"] = samples.back();
    stopLink(link);
    std::filesystem::remove_all(folder);
  }
}
BENCHMARK(BM_HoldKeyToPeer)->UseManualTime()->Iterations(1);

// 1,950 plain rectangles and 50 avoid areas of 40 vertices each, one of every ten passed over;
// connected, with the stock placed.
AppStateRef jogBenchState() {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  app->machines = {newMachineProfile("Bench")};
  app->machine.controller.conn = csConnected;
  app->machine.stockPlaced = true;
  for (int i = 0; i < 2000; ++i) {
    auto o = std::make_shared<DocObject>();
    o->id = i + 1;
    const double x = (i % 50) * 12.0, y = (i / 50) * 12.0;
    if (i % 40 == 0) {
      o->path = regularPolygonPath({x + 5, y + 5}, 4, 40, 0);
      o->avoid = true;
      o->clearance = 1;
      o->passOver = i % 400 == 0;
    } else {
      o->path = rectPath(x, y, 10, 10);
    }
    app->doc->objects.push_back(o);
  }
  app->machine.machineJob.toolpaths = {
      newToolpath("Profile", "Profile", newTool("End Mill", tkEndMill, 6))};
  return app;
}

void BM_JogObstaclesWhileTheCacheHolds(benchmark::State& state) {
  AppStateRef app = jogBenchState();
  if (!jogObstacles(*app).valid) state.SkipWithError("no obstacles");
  for (auto _ : state) benchmark::DoNotOptimize(jogObstacles(*app).valid);
}
BENCHMARK(BM_JogObstaclesWhileTheCacheHolds)->Unit(benchmark::kMicrosecond);

void BM_JogObstaclesRebuilt(benchmark::State& state) {
  AppStateRef app = jogBenchState();
  for (auto _ : state) {
    app->machine.jogObstacleCache.valid = false;
    benchmark::DoNotOptimize(jogObstacles(*app).valid);
  }
}
BENCHMARK(BM_JogObstaclesRebuilt)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
