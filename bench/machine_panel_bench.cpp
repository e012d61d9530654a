// Goals, absolute (no peer draws these tabs), for the Release build, off-screen on Mesa's
// software OpenGL, connected to the built-in simulator reporting every 200 ms:
// - one frame of the Machine tab (Connection and Status) plus the Console tab with 6,000 console
//   lines and both filters on: at most 1 ms of UI build time;
// - with 600 lines the same within 10 %: the log view fetches only the lines it shows, and the
//   filter pass is one scan of the lines.
// - pollGamepads with no pad: at most 5 us a pass; the look through /dev/input every 2 s at
//   most 1 ms; with a pad sending 1,000 events a second (17 a pass at 60 passes a second): at
//   most 50 us a pass;
// - the scan dialog's frame with 500 results: at most 1 ms of UI build;
// - probeIllustration with its animation cached: at most 0.3 ms of UI build a frame;
// - buildProbeAnimation for each layout (two corners, centre mark, corner, Z on the stock, Z on
//   the bed): at most 2 ms each (it runs only when the options change);
// - the Controller Settings window with 300 grblHAL settings and a search typed: at most 1 ms of
//   UI build, and with 3,000 the same within 10 % (only the visible rows are built).
// - the stick let go while it jogs, with loop passes 60 a second: the jog cancel (0x85) on the
//   simulated controller at the far end of a pty within one pass plus the link's wake (16.7 ms
//   + 12 ms, the wake measured at the 99th percentile for the hold key): at most 28.7 ms from
//   the release's record to the byte, and at most 12 ms from the pass that reads it, both at
//   the 99th percentile.

#include <benchmark/benchmark.h>
#include <linux/input.h>
#include <pty.h>
#include <stdlib.h>
#include <time.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "machine/controllerlink/controllerlink.h"
#include "machine/controllerlink/controllerlink_steps.h"
#include "machine/machineprofiles/machineprofiles.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "offscreen_gl.h"
#include "panels/machine/machine.h"
#include "panels/machinewindows/machinewindows.h"
#include "machinejobs/probing/touch_plate_animation.h"
#include "panels/probe_illustration.h"
#include "pty_latency_peer.h"
#include "platform/gamepad/gamepad_steps.h"
#include "state/app_state.h"
#include "state/dock/dock.h"
#include "ui/logview/logview.h"
#include "ui/render/render.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

constexpr const char* kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr int kWidth = 400, kHeight = 1100;

double threadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The lines a streaming session leaves: status polls and their reports, sent lines, "ok"
// replies, now and then an error and an info line.
ConsoleLine benchLine(std::int64_t i) {
  switch (i % 8) {
    case 0:
      return {clSent, "?", 0, true};
    case 1:
      return {clReceived, "<Run|MPos:12.000,40.500,-1.000|FS:1200,18000>", 0, true};
    case 2:
      return {clSent, "G1 X" + std::to_string(i % 400) + " Y20 F1200", 0, false};
    case 3:
    case 4:
      return {clReceived, "ok", 0, false};
    case 5:
      return {clError, "error:20 (Unsupported or invalid g-code command)", 0, false};
    case 6:
      return {clInfo, "Tool change: T2 (3 mm end mill)", 0, false};
    default:
      return {clSent, "G0 Z5", 0, false};
  }
}

// range(0) console lines; range(1) 0 for both tabs, 1 for the Machine tab alone, 2 for the
// Console tab alone, 3 for an empty frame (where the time goes).
void BM_MachineAndConsoleTabs(benchmark::State& state) {
  bench::startOffscreenGl();
  auto window = std::make_shared<OsWindow>();
  window->width = kWidth;
  window->height = kHeight;
  UiContextRef ui =
      newUiContext(window, newRenderer2D(), loadGlyphAtlas(kRegular, gpuAtlasTextureMaker()),
                   loadGlyphAtlas(kBold, gpuAtlasTextureMaker()));
  GpuFramebuffer target = newGpuFramebuffer(kWidth, kHeight, false, 1, tfRGBA8, false);

  std::string folder =
      (std::filesystem::temp_directory_path() / "torlen-machine-panel-bench-XXXXXX").string();
  if (!::mkdtemp(folder.data())) std::abort();
  ConsoleLog log{true};
  ControllerLink link{LinkOptions{{}, {}, &log}};
  AppStateRef app = newAppState(nullptr);
  app->ui = ui;
  app->settingsDir = folder;
  app->machine.link = &link;
  app->machine.consoleView = newLogViewState();
  app->mainWindow.dockContentHeight = 1000;
  MachineProfile demo = demoCncProfile();
  demo.pollMs = 200;
  app->machines = {demo};
  app->settings.consoleShowStatus = true;
  app->settings.consoleShowOk = true;
  connectMachine(*app);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (runStateMonitor(*app),
         !(isConnected(*app) && app->machine.controller.status.state == msIdle)) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "the simulator did not connect\n");
      std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  const auto lines = static_cast<std::size_t>(state.range(0));
  MachineSideState& m = app->machine;
  m.consoleLines.clear();
  for (std::size_t i = 0; i < lines; ++i)
    m.consoleLines.push_back(benchLine(static_cast<std::int64_t>(i)));
  // The monitor's news (the simulator's reports) joins the end; the front is cut back to the
  // count measured. Past kConsoleLimit the monitor's own cut keeps only kConsoleKeep lines, so
  // the front is then filled back to the count measured, the ids running on as before.
  const auto monitor = [&] {
    runStateMonitor(*app);
    while (m.consoleLines.size() > lines) {
      m.consoleLines.pop_front();
      ++m.consoleDropped;
    }
    while (m.consoleLines.size() < lines) {
      --m.consoleDropped;
      m.consoleLines.push_front(benchLine(m.consoleDropped));
    }
  };
  const auto frame = [&] {
    beginUiFrame(*ui, 1.0 / 60);
    beginArea(*ui, UiRect{0, 0, kWidth, kHeight});
    if (state.range(1) == 0 || state.range(1) == 1) machinePage(*app);
    if (state.range(1) == 0 || state.range(1) == 2) consolePage(*app);
    endArea(*ui);
    endUiFrame(*ui);
  };
  for (int i = 0; i < 5; ++i) {
    monitor();
    frame();  // layouts and widget states settle
  }
  // Both tabs drew their texts, and the filters let every line through.
  if (shownConsoleIds(*app).size() != lines ||
      connectionStateText(*app).rfind("Connected: ", 0) != 0 || machineStateText(*app) != "Idle") {
    std::fprintf(stderr, "the tabs are not as measured: %s, %s\n",
                 connectionStateText(*app).c_str(), machineStateText(*app).c_str());
    std::exit(1);
  }
  double cpu = 0;
  long frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    monitor();
    state.ResumeTiming();
    renderTo(target, clearOp(0, 0, 0, 0, false));
    const double c0 = threadMs();
    frame();
    cpu += threadMs() - c0;
    gpuFinish();
    endRenderTo(nullptr);
    ++frames;
  }
  state.counters["cpu_ms_per_frame"] = cpu / static_cast<double>(frames);
  disconnectMachine(*app);
  std::filesystem::remove_all(folder);
}

BENCHMARK(BM_MachineAndConsoleTabs)
    ->Args({6000, 0})
    ->Args({600, 0})
    ->Args({6000, 1})
    ->Args({6000, 2})
    ->Args({6000, 3})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// range(0): 0 no pad (no look through /dev/input in the pass), 1 a pad sending 17 events a
// pass, 2 the look through /dev/input alone.
void BM_PollGamepads(benchmark::State& state) {
  AppStateRef app = newAppState(nullptr);
  GamepadState& g = app->gamepad;
  int writeEnd = -1;
  std::string records;
  if (state.range(0) == 1) {
    auto pad = std::make_shared<PadDescription>();
    pad->name = "Bench Pad";
    for (std::size_t i = 0; i < kPadAxes; ++i) pad->axes[i] = {true, -32768, 32767, 128};
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    writeEnd = fds[1];
    g.pads.push_back(gamepadFromFile(fds[0], pad));
    app->settings.gamepad.enabled = true;  // no connection: read and shaped, nothing sent
    // Eight moves of two axes and their report: 17 records of the kernel's 24 bytes.
    for (int i = 0; i < 8; ++i) {
      for (std::uint16_t code : {std::uint16_t{0}, std::uint16_t{1}}) {
        input_event e{};
        e.type = kEvAbs;
        e.code = code;
        e.value = 1000 * i;
        records.append(reinterpret_cast<const char*>(&e), sizeof e);
      }
    }
    input_event syn{};  // SYN_REPORT
    records.append(reinterpret_cast<const char*>(&syn), sizeof syn);
    if (records.size() != 17 * sizeof(input_event)) std::abort();
  }
  std::int64_t events = 0;
  for (auto _ : state) {
    if (state.range(0) == 2) {
      benchmark::DoNotOptimize(scanGamepads("/dev/input"));
      continue;
    }
    if (writeEnd >= 0) {
      state.PauseTiming();
      if (::write(writeEnd, records.data(), records.size()) != static_cast<ssize_t>(records.size()))
        std::abort();
      state.ResumeTiming();
    }
    g.lastScan = 1e18;  // the look every 2 s is measured on its own
    pollGamepads(*app);
    if (!g.pads.empty()) events += 17;
  }
  if (state.range(0) == 1 && (g.pads.empty() || g.pads[0].state().axes[0] != 7000)) {
    std::fprintf(stderr, "the pad's records were not read\n");
    std::exit(1);
  }
  state.counters["events"] = static_cast<double>(events);
  if (writeEnd >= 0) ::close(writeEnd);
}

BENCHMARK(BM_PollGamepads)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// input_event records of the stick's X axis at `x` and their report.
std::string stickRecords(int x) {
  std::string records;
  input_event e{};
  e.type = kEvAbs;
  e.code = 0;
  e.value = x;
  records.append(reinterpret_cast<const char*>(&e), sizeof e);
  input_event syn{};
  records.append(reinterpret_cast<const char*>(&syn), sizeof syn);
  return records;
}

// The stick pushed half way right until jogs stream, then let go at a varying phase against the
// loop's passes; the time from the release's record to 0x85 at the peer, and from the start of
// the pass that read it.
void BM_GamepadReleaseToJogCancel(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    int master = -1, slave = -1;
    char slaveName[128];
    if (::openpty(&master, &slave, slaveName, nullptr, nullptr) != 0) std::abort();
    ::close(slave);
    bench::PtyLatencyPeer peer(master);
    ConsoleLog log{true};
    ControllerLink link{LinkOptions{{}, {}, &log}};
    AppStateRef app = newAppState(nullptr);
    std::string folder =
        (std::filesystem::temp_directory_path() / "torlen-gamepad-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) std::abort();
    app->settingsDir = folder;
    app->machine.link = &link;
    MachineProfile profile = newMachineProfile("Bench");
    profile.softLimits = false;  // wherever the simulator stands, +X is free
    profile.jogFeedXY = 3000;
    app->machines = {profile};
    GamepadState& g = app->gamepad;
    g.folder = folder + "/no-input";
    auto pad = std::make_shared<PadDescription>();
    pad->name = "Bench Pad";
    for (std::size_t i = 0; i < kPadAxes; ++i) pad->axes[i] = {true, -32768, 32767, 128};
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    g.pads.push_back(gamepadFromFile(fds[0], pad));
    app->settings.gamepad = defaultGamepadSettings();
    app->settings.gamepad.enabled = true;
    ConnectionParams params;
    params.port = slaveName;
    postConnect(params, link);
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    const auto pass = [&] {
      if (Clock::now() > deadline) {
        std::fprintf(stderr, "the simulator did not answer in time\n");
        std::exit(1);
      }
      pollGamepads(*app);
      runStateMonitor(*app);
    };
    const auto passesUntil = [&](const auto& done) {
      while (pass(), !done()) std::this_thread::sleep_for(std::chrono::microseconds(16667));
    };
    passesUntil([&] {
      const ControllerState& c = app->machine.controller;
      return c.conn == csConnected && c.settingsVersion > 0 && c.status.state == msIdle;
    });
    const std::string push = stickRecords(16384), release = stickRecords(0);
    const auto put = [&](const std::string& records) {
      if (::write(fds[1], records.data(), records.size()) != static_cast<ssize_t>(records.size()))
        std::abort();
    };
    std::vector<double> toByte, fromPass;
    for (int i = 0; i < 60; ++i) {
      peer.awaited = '$';
      put(push);
      passesUntil([&] { return peer.awaited.load() < 0; });
      for (int k = 0; k < 5; ++k) {
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
        pass();
      }
      const auto phase = std::chrono::microseconds(271 * (i % 61));
      std::this_thread::sleep_for(phase);
      peer.awaited = 0x85;
      const auto released = Clock::now();
      put(release);
      std::this_thread::sleep_for(std::chrono::microseconds(16667) - phase);
      const auto read = Clock::now();
      pass();
      while (peer.awaited.load() >= 0) {
        if (Clock::now() - released > std::chrono::seconds(1)) {
          std::fprintf(stderr, "no jog cancel within a second of the release\n");
          std::exit(1);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      toByte.push_back(std::chrono::duration<double, std::milli>(peer.seenAt - released).count());
      fromPass.push_back(std::chrono::duration<double, std::milli>(peer.seenAt - read).count());
      passesUntil([&] { return app->machine.controller.status.state == msIdle; });
    }
    std::sort(toByte.begin(), toByte.end());
    std::sort(fromPass.begin(), fromPass.end());
    const auto p99 = [](const std::vector<double>& v) {
      return v[static_cast<std::size_t>(0.99 * static_cast<double>(v.size() - 1))];
    };
    state.SetIterationTime(1);
    state.counters["release_p99_ms"] = p99(toByte);
    state.counters["release_median_ms"] = toByte[toByte.size() / 2];
    state.counters["pass_p99_ms"] = p99(fromPass);
    state.counters["pass_median_ms"] = fromPass[fromPass.size() / 2];
    state.counters["max_ms"] = toByte.back();
    ::close(fds[1]);
    stopLink(link);
    std::filesystem::remove_all(folder);
  }
}

BENCHMARK(BM_GamepadReleaseToJogCancel)->UseManualTime()->Iterations(1);

// The scan dialog's network page with 500 results, drawn off-screen.
void BM_ScanDialogFrame(benchmark::State& state) {
  bench::startOffscreenGl();
  auto window = std::make_shared<OsWindow>();
  window->width = 900;
  window->height = 900;
  UiContextRef ui =
      newUiContext(window, newRenderer2D(), loadGlyphAtlas(kRegular, gpuAtlasTextureMaker()),
                   loadGlyphAtlas(kBold, gpuAtlasTextureMaker()));
  GpuFramebuffer target = newGpuFramebuffer(900, 900, false, 1, tfRGBA8, false);
  AppStateRef app = newAppState(nullptr);
  app->ui = ui;
  app->machines = {newMachineProfile("Router")};
  openScanDialog(*app, 1);
  ScanSnapshot& scan = app->machine.scan;
  scan.done = true;
  scan.progress = 1;
  scan.networks = {"10.77.0.0/24", "10.78.0.0/24"};
  for (int i = 0; i < 500; ++i)
    scan.results.push_back({"10.77." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1),
                            23, i % 3 ? "" : "cnc.local", i % 2 ? "Grbl 1.1h" : "", fwGrbl,
                            i % 2 ? "Idle" : "", i % 2 == 1, false});
  const auto frame = [&] {
    beginUiFrame(*ui, 1.0 / 60);
    beginArea(*ui, UiRect{0, 0, 900, 900});
    scanDialogWindow(*app);
    endArea(*ui);
    endUiFrame(*ui);
  };
  for (int i = 0; i < 5; ++i) frame();
  if (!app->machine.scanWindow->open || app->machine.scan.results.size() != 500) {
    std::fprintf(stderr, "the dialog is not as measured\n");
    std::exit(1);
  }
  double cpu = 0;
  long frames = 0;
  for (auto _ : state) {
    renderTo(target, clearOp(0, 0, 0, 0, false));
    const double c0 = threadMs();
    frame();
    cpu += threadMs() - c0;
    gpuFinish();
    endRenderTo(nullptr);
    ++frames;
  }
  state.counters["cpu_ms_per_frame"] = cpu / static_cast<double>(frames);
}

BENCHMARK(BM_ScanDialogFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

UiContextRef benchContext(const std::shared_ptr<OsWindow>& window) {
  return newUiContext(window, newRenderer2D(), loadGlyphAtlas(kRegular, gpuAtlasTextureMaker()),
                      loadGlyphAtlas(kBold, gpuAtlasTextureMaker()));
}

TouchPlateSettings benchPlate(bool zeroTop) {
  TouchPlateSettings s;
  s.lip = 10;
  s.size = 55;
  s.thick = 10;
  s.drop = 15;
  s.toolDia = 6;
  s.stockThick = 19;
  s.zeroTop = zeroTop;
  return s;
}

// range(0): 0 two corners, 1 centre mark, 2 corner, 3 Z on the stock, 4 Z on the bed.
void BM_BuildProbeAnimation(benchmark::State& state) {
  ProbeOptions o;
  bool zeroTop = true;
  switch (state.range(0)) {
    case 0:
      o.probeX = o.probeY = o.probeZ = true;
      o.centreMode = cmTwoCorners;
      zeroTop = false;
      break;
    case 1:
      o.probeX = o.probeY = o.probeZ = true;
      o.centreMode = cmMark;
      break;
    case 2:
      o.probeX = o.probeY = o.probeZ = true;
      break;
    case 3:
      o.probeZ = true;
      break;
    default:
      o.probeZ = true;
      zeroTop = false;
      break;
  }
  const TouchPlateSettings s = benchPlate(zeroTop);
  if (buildProbeAnimation(o, s).frames.empty()) {
    std::fprintf(stderr, "the layout has no frames\n");
    std::exit(1);
  }
  for (auto _ : state) benchmark::DoNotOptimize(buildProbeAnimation(o, s));
}

BENCHMARK(BM_BuildProbeAnimation)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// One frame of the Save Toolpaths picture with its animation built once.
void BM_ProbeIllustration(benchmark::State& state) {
  bench::startOffscreenGl();
  auto window = std::make_shared<OsWindow>();
  window->width = kWidth;
  window->height = kHeight;
  UiContextRef ui = benchContext(window);
  GpuFramebuffer target = newGpuFramebuffer(kWidth, kHeight, false, 1, tfRGBA8, false);
  AppStateRef app = newAppState(nullptr);
  app->ui = ui;
  ProbeOptions o;
  o.probeX = o.probeY = o.probeZ = true;
  const ProbeScene scene;
  const UiRect rect{0, 0, kWidth, probeIllustrationHeight(kWidth, 1)};
  const auto frame = [&] {
    beginUiFrame(*ui, 1.0 / 60);
    beginArea(*ui, UiRect{0, 0, kWidth, kHeight});
    probeIllustration(*app, rect, o, scene);
    endArea(*ui);
    endUiFrame(*ui);
  };
  for (int i = 0; i < 5; ++i) frame();
  if (!app->redrawRequest) {
    std::fprintf(stderr, "the illustration did not play\n");
    std::exit(1);
  }
  double cpu = 0;
  long frames = 0;
  for (auto _ : state) {
    renderTo(target, clearOp(0, 0, 0, 0, false));
    const double c0 = threadMs();
    frame();
    cpu += threadMs() - c0;
    gpuFinish();
    endRenderTo(nullptr);
    ++frames;
  }
  state.counters["cpu_ms_per_frame"] = cpu / static_cast<double>(frames);
}

BENCHMARK(BM_ProbeIllustration)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The Controller Settings window over range(0) settings, "rate" typed in its search.
void BM_ControllerSettingsWindow(benchmark::State& state) {
  bench::startOffscreenGl();
  auto window = std::make_shared<OsWindow>();
  window->width = 1000;
  window->height = 800;
  UiContextRef ui = benchContext(window);
  GpuFramebuffer target = newGpuFramebuffer(1000, 800, false, 1, tfRGBA8, false);
  ConsoleLog log{true};
  ControllerLink link{LinkOptions{{}, {}, &log}};
  AppStateRef app = newAppState(nullptr);
  app->ui = ui;
  app->machine.link = &link;
  MachineSideState& m = app->machine;
  m.controller.conn = csConnected;
  m.controller.firmware = fwGrblHal;
  m.controller.settingsVersion = 1;
  for (std::int64_t n = 0; n < state.range(0); ++n) {
    m.controllerSettings[n] = std::to_string(n * 10);
    SettingInfo info;
    info.number = n;
    info.name = (n % 3 == 0 ? "Feed rate " : "Setting ") + std::to_string(n);
    info.unit = "mm/min";
    m.controllerSettingInfo[n] = info;
  }
  m.settingsSeen = 1;
  m.settingsSearch = "rate";
  m.settingsWindow = newUiWindow();
  m.settingsWindow->open = true;
  const auto frame = [&] {
    beginUiFrame(*ui, 1.0 / 60);
    beginArea(*ui, UiRect{0, 0, 1000, 800});
    controllerSettingsWindow(*app);
    endArea(*ui);
    endUiFrame(*ui);
  };
  for (int i = 0; i < 5; ++i) frame();
  if (shownSettingNumbers(*app, m.settingsSearch).size() !=
      static_cast<std::size_t>((state.range(0) + 2) / 3)) {
    std::fprintf(stderr, "the search is not as measured\n");
    std::exit(1);
  }
  double cpu = 0;
  long frames = 0;
  for (auto _ : state) {
    renderTo(target, clearOp(0, 0, 0, 0, false));
    const double c0 = threadMs();
    frame();
    cpu += threadMs() - c0;
    gpuFinish();
    endRenderTo(nullptr);
    ++frames;
  }
  state.counters["cpu_ms_per_frame"] = cpu / static_cast<double>(frames);
}

BENCHMARK(BM_ControllerSettingsWindow)
    ->Arg(300)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
