// The program's start and its idle main window, on a private Xvfb with Mesa's software OpenGL
// (`make bench` starts one). No peer does this job, so the goals are absolute, for the Release
// build with a warm fonts.cache:
// - from posix_spawn of the real binary to the title its first frame sets ("Torlen - Welcome",
//   seen as a PropertyNotify of WM_NAME), with an empty settings folder: at most 0.5 s; where
//   the time goes is measured in this process with the program's own steps (window and GL,
//   fonts, settings and stores, posts, machines);
// - the idle window for 10 s after the splash (the Welcome page, an empty job and the project
//   below, each in the 2D and in the 3D view; Project Notes on a small and on a 1 MB note, Help,
//   Quote and the setup sheets open; right after Calculate, the 2,000 objects selected and a
//   Pocket of 94,000 moves shown): the whole process's CPU time (every thread in
//   /proc/<pid>/task, llvmpipe's included) at most 3 % of one core, the UI thread's share
//   beside it;
// - one idle pass of the main loop (poll and decision, no frame) under 0.1 ms.
// - with a project of 2,000 objects and 50 calculated toolpaths on the command line: at most
//   1.5 s to the title that names it (the frame after the load was taken up); 20,000 objects are
//   reported beside it, where the load's share should grow at most linearly; the load alone
//   (reading the file into a document) is timed in this process.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_steps.h"
#include "base/app_data.h"
#include "base/version.h"
#include "bench_window.h"
#include "commands/files/files.h"
#include "document/document.h"
#include "document/projectjson/project_json.h"
#include "document/torlenfile.h"
#include "frame_design.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "gpu/start/start.h"
#include "machine/machineprofiles/machineprofiles.h"
#include "platform/platform.h"
#include "post/post_loading.h"
#include "state/app_state.h"
#include "ui/core/core.h"

// The X headers last: their macros (None, KeyPress, CursorShape) would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

using namespace torlen;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

[[noreturn]] void startupBenchFail(const std::string& text) {
  std::fprintf(stderr, "app startup bench: %s\n", text.c_str());
  std::exit(1);
}

// The bench's home: the cache folder (with fonts.cache and the carried resources) stays across
// starts; the settings folder is emptied before each.
const fs::path& benchHome() { return bench::benchHome("startup"); }

void emptySettingsFolder() {
  std::error_code ignored;
  fs::remove_all(benchHome() / "config", ignored);
  fs::create_directories(benchHome() / "config", ignored);
}

// The bench's own connection, watching the root for new windows.
Display* watcher() {
  static Display* display = [] {
    Display* d = XOpenDisplay(nullptr);
    if (!d) startupBenchFail("cannot open the X display");
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    return d;
  }();
  return display;
}

std::string windowName(Display* d, Window w) {
  char* name = nullptr;
  std::string text;
  if (XFetchName(d, w, &name) && name) {
    text = name;
    XFree(name);
  }
  return text;
}

// One running copy of the program.
struct RunningCopy {
  pid_t pid = -1;
  Window window = 0;
  double secondsToTitle = 0;
};

// Spawns the program with the arguments and waits for a frame's title to be the one given; the
// seconds since the spawn.
RunningCopy startCopy(const std::vector<std::string>& arguments = {},
                      const std::string& title = "Torlen - Welcome") {
  Display* d = watcher();
  while (XPending(d)) {
    XEvent stale;
    XNextEvent(d, &stale);
  }
  RunningCopy copy;
  const std::string program = TORLEN_PROGRAM;
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const Clock::time_point spawned = Clock::now();
  if (::posix_spawn(&copy.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    startupBenchFail("cannot start " + program);
  posix_spawn_file_actions_destroy(&actions);
  const Atom wmName = XInternAtom(d, "WM_NAME", False);
  const Clock::time_point deadline = spawned + std::chrono::seconds(30);
  for (;;) {
    while (XPending(d)) {
      XEvent event;
      XNextEvent(d, &event);
      if (event.type == CreateNotify) {
        XSelectInput(d, event.xcreatewindow.window, PropertyChangeMask);
      } else if (event.type == PropertyNotify && event.xproperty.atom == wmName &&
                 windowName(d, event.xproperty.window) == title) {
        copy.window = event.xproperty.window;
        copy.secondsToTitle = std::chrono::duration<double>(Clock::now() - spawned).count();
        return copy;
      }
    }
    if (Clock::now() > deadline) startupBenchFail("no first frame within 30 s");
    int status = 0;
    if (::waitpid(copy.pid, &status, WNOHANG) == copy.pid) startupBenchFail("the program ended");
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Asks the window to close as a window manager does and waits for the program to end.
void closeCopy(RunningCopy& copy) {
  Display* d = watcher();
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = copy.window;
  message.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  message.xclient.format = 32;
  message.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  message.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, copy.window, False, NoEventMask, &message);
  XSync(d, False);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (::waitpid(copy.pid, &status, WNOHANG) != copy.pid) {
    if (Clock::now() > deadline) {
      ::kill(copy.pid, SIGKILL);
      ::waitpid(copy.pid, &status, 0);
      startupBenchFail("the program did not end after its window was closed");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) startupBenchFail("the program failed");
}

void BM_StartToFirstTitle(benchmark::State& state) {
  benchHome();
  // A first start warms fonts.cache and writes out the carried resources.
  emptySettingsFolder();
  RunningCopy warm = startCopy();
  closeCopy(warm);
  for (auto _ : state) {
    emptySettingsFolder();
    RunningCopy copy = startCopy();
    state.SetIterationTime(copy.secondsToTitle);
    closeCopy(copy);
  }
}
BENCHMARK(BM_StartToFirstTitle)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// A project of objects x the frame design and 50 calculated toolpaths of 2,000 moves, saved
// once in the bench's home as bench-<objects>.torlen.
fs::path benchProject(int objects) {
  const fs::path path = benchHome() / ("bench-" + std::to_string(objects) + ".torlen");
  if (fs::exists(path)) return path;
  DocumentPtr doc = newDocument();
  bench::fillFrameDesign(*doc, objects);
  bench::addFrameToolpaths(*doc, 50, 2000);
  nlohmann::ordered_json json = documentToJson(*doc);
  json["torlenVersion"] = kTorlenVersion;
  writeTorlen(path, "project", json, {}, {}, {});
  return path;
}

// The design of 2,000 objects with one calculated Pocket of 94,000 moves over all of them.
fs::path benchPocketProject() {
  const fs::path path = benchHome() / "bench-2000-pocket.torlen";
  if (fs::exists(path)) return path;
  DocumentPtr doc = newDocument();
  bench::fillFrameDesign(*doc, 2000);
  bench::addFramePocket(*doc, 94000);
  nlohmann::ordered_json json = documentToJson(*doc);
  json["torlenVersion"] = kTorlenVersion;
  writeTorlen(path, "project", json, {}, {}, {});
  return path;
}

// From the spawn to the title naming the project given on the command line.
void BM_StartWithProject(benchmark::State& state) {
  const auto objects = static_cast<int>(state.range(0));
  const fs::path project = benchProject(objects);
  const std::string title = "Torlen - " + project.filename().string();
  for (auto _ : state) {
    emptySettingsFolder();
    RunningCopy copy = startCopy({project.string()}, title);
    state.SetIterationTime(copy.secondsToTitle);
    closeCopy(copy);
  }
  state.counters["objects"] = objects;
  state.counters["file_MB"] = static_cast<double>(fs::file_size(project)) / 1e6;
}
// The load's share: reading the file into its project data, as the open worker does.
void BM_ReadProject(benchmark::State& state) {
  const fs::path project = benchProject(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(readProjectFile(project.string()));
  state.counters["objects"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ReadProject)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK(BM_StartWithProject)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

double threadCpuSeconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                     "/schedstat");
  double ns = 0;
  file >> ns;
  return ns / 1e9;
}

// The CPU seconds of each of the process's threads, by thread id, from /proc/<pid>/task/*/stat
// (utime and stime, fields 14 and 15).
std::map<std::string, double> threadsCpuSeconds(pid_t pid) {
  std::map<std::string, double> seconds;
  const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  std::error_code ec;
  for (const fs::directory_entry& task :
       fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream file(task.path() / "stat");
    std::string line;
    if (!std::getline(file, line)) continue;  // ended meanwhile
    // The name in parentheses may hold spaces; the fields after it are plain.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 > line.size()) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stod(field);
      if (i == 15) stime = std::stod(field);
    }
    seconds[task.path().filename().string()] = (utime + stime) / tick;
  }
  return seconds;
}

// The CPU seconds the process's threads spent between the two readings: a thread that started
// meanwhile counts whole, one that ended meanwhile is lost (none does while the window idles).
double cpuSecondsBetween(const std::map<std::string, double>& before,
                         const std::map<std::string, double>& after) {
  double sum = 0;
  for (const auto& [tid, seconds] : after) {
    const auto it = before.find(tid);
    sum += seconds - (it == before.end() ? 0.0 : it->second);
  }
  return sum;
}

// An empty job saved once in the bench's home, opened from the command line.
fs::path emptyProject() {
  const fs::path path = benchHome() / "empty.torlen";
  if (fs::exists(path)) return path;
  DocumentPtr doc = newDocument();
  nlohmann::ordered_json json = documentToJson(*doc);
  json["torlenVersion"] = kTorlenVersion;
  writeTorlen(path, "project", json, {}, {}, {});
  return path;
}

// A project whose notes are the text given, written once under the name.
fs::path notesProject(const std::string& name, const std::string& notes) {
  const fs::path path = benchHome() / (name + ".torlen");
  if (fs::exists(path)) return path;
  DocumentPtr doc = newDocument();
  doc->notes = notes;
  nlohmann::ordered_json json = documentToJson(*doc);
  json["torlenVersion"] = kTorlenVersion;
  writeTorlen(path, "project", json, {}, {}, {});
  return path;
}

// About a megabyte of notes: paragraphs with bold and italic runs.
std::string bigNotes() {
  const std::string paragraph =
      "A line of notes with **bold** and *italic* words, repeated to make a big note. ";
  std::string text = "# Big\n\n";
  while (text.size() < 1000000) text += paragraph + paragraph + paragraph + paragraph + "\n\n";
  return text;
}

// A press and release of the left button at (x, y) of the window, through the X server's test
// extension as a user's pointer comes (xdotool), the pointer left there.
void clickAt(Window window, int x, int y) {
  const std::string command = "xdotool mousemove --window " + std::to_string(window) + " " +
                              std::to_string(x) + " " + std::to_string(y) + " click 1";
  if (std::system(command.c_str()) != 0) startupBenchFail("xdotool could not click");
}

// A key pressed and released in the window, sent as the server would.
void pressKey(Window window, KeySym key) {
  Display* d = watcher();
  XEvent event{};
  event.xkey.display = d;
  event.xkey.window = window;
  event.xkey.root = DefaultRootWindow(d);
  event.xkey.keycode = XKeysymToKeycode(d, key);
  event.xkey.same_screen = True;
  event.xkey.time = CurrentTime;
  for (const int type : {KeyPress, KeyRelease}) {
    event.type = type;
    XSendEvent(d, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
  }
  XSync(d, False);
}

// The settings folder as a user's is after the first start: the agreement accepted and the
// software renderer's notice seen, so that the idle windows show only their page.
void settledSettingsFolder() {
  emptySettingsFolder();
  RunningCopy first = startCopy();
  closeCopy(first);
  const fs::path file = fs::path(appDataDir()) / "settings.json";
  nlohmann::json settings = nlohmann::json::object();
  if (std::ifstream in(file); in) settings = nlohmann::json::parse(in, nullptr, false);
  if (!settings.is_object() || !settings.contains("softwareWarned"))
    startupBenchFail("the first start saved no settings with the renderer's notice");
  settings["eulaAccepted"] = kTorlenVersion;
  std::ofstream(file) << settings.dump();
}

// With nothing moving for 10 s after the splash: the Welcome page (0), an empty job in the 2D
// view (1) and in the 3D view (2), the project of 2,000 objects and 50 calculated toolpaths in
// the 2D view (3) and in the 3D view (4); a job in the 2D view with, open in windows of their
// own as a new user has them, Project Notes on a small note (5) and on a 1 MB note (6), the
// Help window (7), the Quote window (8) and the Setup and Tool Sheets window (9), the pointer
// left on the button that opened it; the 2,000 objects all selected (Ctrl+A) with a calculated
// Pocket of 94,000 moves over them shown, as Calculate leaves them (10). The process's CPU
// counts every thread (llvmpipe's included); the UI thread's share is reported beside it.
void BM_IdleMainWindow(benchmark::State& state) {
  const auto what = state.range(0);
  benchHome();
  settledSettingsFolder();
  const fs::path project = what == 3 || what == 4 ? benchProject(2000)
                           : what == 10           ? benchPocketProject()
                           : what == 6            ? notesProject("notes-big", bigNotes())
                           : what >= 5 && what <= 9
                               ? notesProject("notes-small",
                                              "## Plan\n\n- [ ] cut the sign\n- [x] sand it\n\n"
                                              "**bold** text and a [link](https://example.com)\n")
                               : emptyProject();
  RunningCopy copy = what == 0
                         ? startCopy()
                         : startCopy({project.string()}, "Torlen - " + project.filename().string());
  std::this_thread::sleep_for(std::chrono::milliseconds(5600));  // the splash and its fade
  if (what == 2 || what == 4) {
    pressKey(copy.window, XK_F3);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the 3D view's first frames
  }
  // The toolbar's notes, "Job quote" and sheets buttons, and Help > Torlen Help.
  if (what == 5 || what == 6) clickAt(copy.window, 960, 44);
  if (what == 7) {
    clickAt(copy.window, 352, 13);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    clickAt(copy.window, 390, 41);
  }
  if (what == 8) clickAt(copy.window, 994, 44);
  if (what == 9) clickAt(copy.window, 1024, 44);
  if (what == 10) {
    // Over the 2D view, then every object selected.
    const std::string command = "xdotool mousemove --window " + std::to_string(copy.window) +
                                " 700 500 key --window " + std::to_string(copy.window) + " ctrl+a";
    if (std::system(command.c_str()) != 0) startupBenchFail("xdotool could not select all");
  }
  if (what >= 5) std::this_thread::sleep_for(std::chrono::seconds(4));  // the window's first frames
  double uiPercent = 0, processPercent = 0;
  for (auto _ : state) {
    const double ui0 = threadCpuSeconds(copy.pid);
    const std::map<std::string, double> all0 = threadsCpuSeconds(copy.pid);
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    uiPercent = 100 * (threadCpuSeconds(copy.pid) - ui0) / wall;
    processPercent = 100 * cpuSecondsBetween(all0, threadsCpuSeconds(copy.pid)) / wall;
    state.SetIterationTime(wall);
  }
  closeCopy(copy);
  const char* labels[] = {"Welcome page",
                          "empty job, 2D",
                          "empty job, 3D",
                          "2,000 objects, 2D",
                          "2,000 objects, 3D",
                          "Project Notes, small note",
                          "Project Notes, 1 MB note",
                          "Help window",
                          "Quote window",
                          "Setup and Tool Sheets window",
                          "2,000 objects selected, Pocket shown"};
  state.SetLabel(labels[what]);
  state.counters["ui_thread_cpu_%"] = uiPercent;
  state.counters["process_cpu_%"] = processPercent;
}
BENCHMARK(BM_IdleMainWindow)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(5)
    ->Arg(6)
    ->Arg(7)
    ->Arg(8)
    ->Arg(9)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// ---- In this process: the start-up's parts and one idle pass ----

OsWindowRef& benchWindow() {
  static OsWindowRef window = [] {
    benchHome();
    return startGraphics("Torlen", 1500, 900, false);
  }();
  return window;
}

void BM_StartPartWindowAndGl(benchmark::State& state) {
  benchHome();
  for (auto _ : state) {
    OsWindowRef window = startGraphics("Torlen", 1500, 900, false);
    benchmark::DoNotOptimize(window->width);
    closeOsWindow(*window);
  }
}
BENCHMARK(BM_StartPartWindowAndGl)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StartPartFonts(benchmark::State& state) {
  makeWindowCurrent(*benchWindow());
  const fs::path fonts = fs::path(findResourceDir("assets")) / "fonts";
  for (auto _ : state) {
    GlyphAtlasPtr regular =
        loadGlyphAtlas((fonts / "DejaVuSans.ttf").string(), gpuAtlasTextureMaker());
    GlyphAtlasPtr bold =
        loadGlyphAtlas((fonts / "DejaVuSans-Bold.ttf").string(), gpuAtlasTextureMaker());
    if (!regular || !bold) startupBenchFail("cannot read the UI fonts");
    for (const GlyphAtlasPtr& atlas : {regular, bold})
      if (atlas->texture)
        freeGpuTexture(static_cast<const GpuAtlasTexture&>(*atlas->texture).texture());
  }
}
BENCHMARK(BM_StartPartFonts)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartPartSettingsAndStores(benchmark::State& state) {
  AppStateRef app = newAppState(nullptr);
  app->settingsDir = appDataDir();
  for (auto _ : state) {
    emptySettingsFolder();
    loadSettings(*app);
    app->doc = newDocument();
    app->doc->job = defaultJobSetup(app->settings);
    benchmark::DoNotOptimize(app->doc);
  }
}
BENCHMARK(BM_StartPartSettingsAndStores)->Unit(benchmark::kMillisecond);

void BM_StartPartPosts(benchmark::State& state) {
  const std::string posts = findResourceDir("posts");
  for (auto _ : state) benchmark::DoNotOptimize(listPostFolder(posts, {}).size());
}
BENCHMARK(BM_StartPartPosts)->Unit(benchmark::kMillisecond);

void BM_StartPartMachines(benchmark::State& state) {
  AppStateRef app = newAppState(nullptr);
  app->settingsDir = appDataDir();
  for (auto _ : state) benchmark::DoNotOptimize(loadMachines(machinesFile(*app)).profiles.size());
}
BENCHMARK(BM_StartPartMachines)->Unit(benchmark::kMillisecond);

// The whole of startApp on an open window, for the sum of the parts above.
void BM_StartApp(benchmark::State& state) {
  OsWindowRef& window = benchWindow();
  for (auto _ : state) {
    emptySettingsFolder();
    AppStateRef app = startApp(window);
    state.PauseTiming();
    stopMachineForExit(*app);
    releaseApp(app);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartApp)->Unit(benchmark::kMillisecond)->Iterations(5);

// One pass of the main loop with no input and no frame due: the poll and the decision.
void BM_IdlePass(benchmark::State& state) {
  OsWindowRef& window = benchWindow();
  emptySettingsFolder();
  AppStateRef app = startApp(window);
  app->splash.startTime = 0;
  double now = 1000;
  setShellClock([&] { return now; });
  setShellSleep([](double) {});
  MainLoop loop = newMainLoop({});
  mainLoop(*app, loop);
  for (int i = 0; i < 20 && app->frameValues.idlePasses == 0; ++i) {
    now += 0.001;
    mainLoop(*app, loop);
  }
  const std::int64_t drawn = app->frameValues.framesDrawn;
  for (auto _ : state) mainLoop(*app, loop);
  if (app->frameValues.framesDrawn != drawn) state.SkipWithError("a pass drew a frame");
  setShellClock(nullptr);
  setShellSleep(nullptr);
  stopMachineForExit(*app);
  releaseApp(app);
}
BENCHMARK(BM_IdlePass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
