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
// G-code syntax spans of a 1,000,000-line program at least 50 MB/s. Controller discovery: a
// sweep of one /24 network where every address refuses done within 2 s of its start (the 1.5 s
// minimum included) with at most 128 sockets open at once; under a responder that answers every
// query with 10,000 services the resident memory grows by less than 4 MB and the scan still
// ends; stopping the discovery thread mid-scan within 100 ms.
// Saving a paused job with a 2000 x 1500 stock (the archive of job.json, program.gcode and the
// three stock entries at their levels, written to a file) at most 1.3 times zlib (the library
// Python's zlib module wraps) compressing the same entries at level 1 and writing them; the UI
// thread's share of a save (the entries made from the job and the read-back stock) at most
// 50 ms. Opening a 500,000-line program on the job file worker (the read, the split into lines and
// the header's stock guess; the line analysis joins it when it is built) at most rs274's time to
// read the same file.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>
#include "app/loop/loop_steps.h"
#include "base/file_io.h"
#include "document/document.h"
#include "geometry/path/shapes.h"
#include "imaging/compress/zip.h"
#include "machine/controllerlink/controllerlink.h"
#include "machine/controllerlink/controllerlink_steps.h"
#include "machine/discovery/discovery_steps.h"
#include "machine/machinejob/syntax_spans.h"
#include "machine/number_text.h"
#include "machine/simcontroller/simcontroller.h"
#include "machinejobs/jobbuild/jobbuild.h"
#include "machinejobs/jobfiles/jobfiles.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "post/post_loading.h"
#include "post/readback/gcode_header.h"
#include "pty_latency_peer.h"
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

// A million lines of the kinds a post writes: comments, rapids, feeds with arcs, spindle words.
std::vector<std::string> spanBenchProgram() {
  std::vector<std::string> lines;
  lines.reserve(1000000);
  std::mt19937 random(7);
  lines.push_back("(Material: 600 x 400 x 18 mm)");
  lines.push_back("G21 G90 G17");
  lines.push_back("M3 S18000");
  char buffer[96];
  while (lines.size() < 1000000) {
    const double x = static_cast<double>(random() % 600000) / 1000;
    const double y = static_cast<double>(random() % 400000) / 1000;
    const double z = -static_cast<double>(random() % 18000) / 1000;
    switch (random() % 6) {
      case 0:
        std::snprintf(buffer, sizeof buffer, "G0 X%.3f Y%.3f Z5", x, y);
        break;
      case 1:
        std::snprintf(buffer, sizeof buffer, "G2 X%.3f Y%.3f I%.3f J-2.5 F1200", x, y, z);
        break;
      case 2:
        std::snprintf(buffer, sizeof buffer, "G1 Z%.3f F300 (plunge)", z);
        break;
      default:
        std::snprintf(buffer, sizeof buffer, "G1 X%.3f Y%.3f Z%.3f", x, y, z);
        break;
    }
    lines.push_back(buffer);
  }
  return lines;
}

void BM_SyntaxSpansOfAMillionLines(benchmark::State& state) {
  static const std::vector<std::string> program = spanBenchProgram();
  std::int64_t bytes = 0;
  for (const std::string& line : program) bytes += static_cast<std::int64_t>(line.size()) + 1;
  // Checked once: the spans tile every line.
  for (const std::string& line : program) {
    const std::vector<SyntaxSpan> spans = syntaxSpans(line);
    if (spans.empty() || spans.front().start != 0 ||
        spans.back().end != static_cast<std::int64_t>(line.size())) {
      state.SkipWithError("the spans do not tile a line");
      return;
    }
  }
  for (auto _ : state) {
    std::size_t count = 0;
    for (const std::string& line : program) count += syntaxSpans(line).size();
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(bytes * state.iterations());
}
BENCHMARK(BM_SyntaxSpansOfAMillionLines)->Unit(benchmark::kMillisecond);

ScanEnv refusedSweepEnv() {
  ScanEnv env = systemScanEnv();
  env.localAddresses = [] { return std::vector<std::uint32_t>{}; };
  env.primaryAddress = [] { return std::uint32_t{0}; };
  env.mdnsHost = "127.0.0.1";
  env.mdnsPort = 9;
  return env;
}

// A port on loopback nobody listens on: every one of 127.0.0.1 .. 127.0.0.254 refuses it.
std::int64_t refusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

void BM_SweepOfARefusingNetwork(benchmark::State& state) {
  const std::int64_t port = refusedPort();
  std::int64_t most = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    DiscoveryScan scan(refusedSweepEnv(), {}, 0);
    scan.begin();
    for (int host = 1; host <= 254; ++host)
      scan.queueProbe("127.0.0." + std::to_string(host), port);
    while (scan.pass(false, {})) {
      std::int64_t open = 0;
      for (const ProbeTarget& t : scan.targets()) open += t.socket >= 0;
      most = std::max(most, open);
    }
    scan.finish();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    if (seconds > 2) state.SkipWithError("the sweep took more than 2 s");
  }
  state.counters["most_open"] = static_cast<double>(most);
  if (most > kScanMaxActive) state.SkipWithError("more than 128 sockets were open at once");
}
BENCHMARK(BM_SweepOfARefusingNetwork)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

double residentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  double size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// The responder of the tests, flooding every query with 10,000 services.
struct FloodResponder {
  FloodResponder() {
    const std::string command = "/usr/bin/python3 " + std::string(TORLEN_SOURCE_DIR) +
                                "/tests/support/mdns_responder.py --record /dev/null --flood 10000";
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(toChild[0], 0);
      ::dup2(fromChild[1], 1);
      // Only the parent keeps the write end: its close is the responder's signal to end.
      ::close(toChild[1]);
      ::close(fromChild[0]);
      ::execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    input = toChild[1];
    std::string line;
    char c;
    while (::read(fromChild[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(fromChild[0]);
    if (line.starts_with("ready ")) port = std::atoll(line.c_str() + 6);
  }
  ~FloodResponder() {
    if (input >= 0) ::close(input);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
  }
  pid_t pid = -1;
  int input = -1;
  std::int64_t port = 0;
};

void BM_ScanUnderAFloodOfAnswers(benchmark::State& state) {
  FloodResponder responder;
  if (responder.port <= 0) {
    state.SkipWithError("the responder did not start (python3-dnslib is installed by setup)");
    return;
  }
  double growth = 0;
  for (auto _ : state) {
    ScanEnv env = refusedSweepEnv();
    env.mdnsPort = responder.port;
    const double before = residentMegabytes();
    const auto start = std::chrono::steady_clock::now();
    DiscoveryScan scan(env, {}, 0);
    scan.begin();
    double peak = before;
    while (scan.pass(false, {})) peak = std::max(peak, residentMegabytes());
    scan.finish();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    growth = std::max(growth, peak - before);
  }
  state.counters["rss_growth_MB"] = growth;
  if (growth >= 4) state.SkipWithError("the resident memory grew by 4 MB or more");
}
BENCHMARK(BM_ScanUnderAFloodOfAnswers)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_StoppingTheDiscoveryThreadMidScan(benchmark::State& state) {
  setDiscoveryEnv(refusedSweepEnv());
  for (auto _ : state) {
    state.PauseTiming();
    startScan({}, 0);
    while (scanSnapshot().message.empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state.ResumeTiming();
    stopDiscovery();
  }
}
BENCHMARK(BM_StoppingTheDiscoveryThreadMidScan)->Unit(benchmark::kMillisecond)->Iterations(5);

using HoldClock = std::chrono::steady_clock;

using HoldPeer = bench::PtyLatencyPeer;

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

// A carved 2000 x 1500 stock: the uncut top with grooves and a pocket, colours of the skin and
// of the cut faces.
StockSnapshot saveBenchStock() {
  StockSnapshot s;
  s.width = 2000;
  s.height = 1500;
  s.cell = 0.25;
  s.zTop = 19;
  s.zBottom = 0;
  const std::size_t cells = 2000 * 1500;
  s.heights.resize(cells);
  s.colours.resize(cells * 4);
  for (std::size_t i = 0; i < cells; ++i) {
    const std::size_t x = i % 2000, y = i / 2000;
    float z = 19;
    if (x > 400 && x < 1200 && y > 300 && y < 900) z = 13.5f;
    if (y % 60 < 8) z = std::min(z, 19 - 0.05f * static_cast<float>(y % 60));
    s.heights[i] = z;
    const bool cut = z < 19;
    s.colours[i * 4] = cut ? 210 : static_cast<std::uint8_t>(160 + x % 7);
    s.colours[i * 4 + 1] = cut ? 180 : 120;
    s.colours[i * 4 + 2] = cut ? 140 : 80;
    s.colours[i * 4 + 3] = 255;
  }
  return s;
}

MachineJob saveBenchJob() {
  MachineJob job;
  job.name = "bench";
  std::vector<std::string> lines;
  for (int i = 0; i < 200000; ++i)
    lines.push_back("G1 X" + std::to_string(i % 400) + ".25 Y" + std::to_string(i / 400) +
                    " Z-1.5");
  makeJobLines(job, lines, {}, {}, true, true, false);
  indexMachineJob(job, 3000, MotionLimits{});
  return job;
}

// zlib at level 1 on every entry (raw deflate and its CRC-32, as a zip member holds), written
// to one file.
void zlibSaveEntries(const std::vector<ZipEntry>& entries, const std::filesystem::path& path,
                     std::span<const int> levels = {}) {
  std::ofstream out(path, std::ios::binary);
  std::vector<unsigned char> buffer;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ZipEntry& e = entries[i];
    z_stream z{};
    deflateInit2(&z, i < levels.size() ? levels[i] : 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    buffer.resize(deflateBound(&z, e.data.size()));
    z.next_in = const_cast<Bytef*>(e.data.data());
    z.avail_in = static_cast<uInt>(e.data.size());
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    deflate(&z, Z_FINISH);
    const uLong crc = crc32(0, e.data.data(), static_cast<uInt>(e.data.size()));
    out.write(reinterpret_cast<const char*>(&crc), 4);
    out.write(reinterpret_cast<const char*>(buffer.data()),
              static_cast<std::streamsize>(z.total_out));
    deflateEnd(&z);
  }
}

void BM_SaveJobWithStock(benchmark::State& state) {
  const SavedJobFiles files =
      savedJobFiles(saveBenchJob(), 1000, "2026-12-18 09:00", defaultJobSetup(), saveBenchStock());
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "torlen-save-bench";
  std::filesystem::create_directories(dir);
  writeZipFile(dir / "ours.torlenjob", files.files, 6, files.levels);
  const std::vector<ZipEntry> back = unzipFile(dir / "ours.torlenjob");
  if (back.size() != files.files.size()) state.SkipWithError("the archive does not read back");
  for (std::size_t i = 0; i < back.size(); ++i)
    if (back[i].name != files.files[i].name || back[i].data != files.files[i].data)
      state.SkipWithError("an entry does not read back");
  // zlib at level 1 everywhere is the goal's peer; zlib at the archive's own levels (6 for the
  // texts) shows what the levels cost.
  const auto times = bench::timeArmsInTurns(
      state, [&] { writeZipFile(dir / "ours.torlenjob", files.files, 6, files.levels); },
      [&] { zlibSaveEntries(files.files, dir / "zlib1.bin"); },
      [&] { zlibSaveEntries(files.files, dir / "zlib.bin", files.levels); });
  state.counters["torlen_ms"] = times[0].bestMs;
  state.counters["zlib1_ms"] = times[1].bestMs;
  state.counters["zlib_same_levels_ms"] = times[2].bestMs;
  state.counters["time_x"] = times[0].bestMs / times[1].bestMs;
  state.counters["time_x_same_levels"] = times[0].bestMs / times[2].bestMs;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveJobWithStock)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenProgramBesideRs274(benchmark::State& state) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "torlen-open-bench";
  std::filesystem::create_directories(dir);
  const auto path = dir / "big.ngc";
  {
    std::ofstream out(path);
    out << "(STOCK X 400 Y 300 Z 19)\nG21 G90\nG0 Z5\n";
    for (int i = 0; i < 500000; ++i)
      out << "G1 X" << (i % 400) << ".25 Y" << (i / 2000) << ".5 Z-1.5 F1200\n";
    out << "M2\n";
  }
  std::vector<std::string> lines;
  GcodeHeaderInfo header;
  auto ours = [&] {
    const std::string text = readWholeTextFile(path);
    lines = splitProgramText(text);
    header = readGcodeHeader(std::string_view(text).substr(0, 65536), false, 200);
  };
  ours();
  if (lines.size() != 500005 || header.stock.size() != 3) state.SkipWithError("wrong read");
  const std::string rs274 =
      "cd " + dir.string() + " && HOME=. rs274 -g big.ngc canon.txt < /dev/null > /dev/null 2>&1";
  bench::timeInTurns(state, "rs274", ours, [&] {
    if (std::system(rs274.c_str()) != 0) state.SkipWithError("rs274 failed");
  });
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_OpenProgramBesideRs274)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_UiThreadShareOfASave(benchmark::State& state) {
  const MachineJob job = saveBenchJob();
  const StockSnapshot stock = saveBenchStock();
  for (auto _ : state) {
    SavedJobFiles files = savedJobFiles(job, 1000, "2026-12-18 09:00", defaultJobSetup(), stock);
    benchmark::DoNotOptimize(files.files.data());
  }
}
BENCHMARK(BM_UiThreadShareOfASave)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
