#pragma once

// The program's in-process tests: one private X server and one main window for the whole test
// program, a fresh home for the program's folders, and a fresh application state for each case
// (started with startApp as the program starts it). The shell's clock can be replaced by a fake
// one whose sleeps are only recorded.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_steps.h"
#include "base/version.h"
#include "commands/workers_phase.h"
#include "gpu/gpu.h"
#include "gpu/start/start.h"
#include "machine/controllerlink/controllerlink.h"
#include "platform/platform.h"
#include "state/app_state.h"
#include "support/ui_driver.h"
#include "support/x_server.h"
#include "ui/core/core.h"
#include "ui/widgets/windows.h"

namespace torlen::test {

// The worker's read of a project that is not there, or is no project, fails; the workers phase
// says so.
inline void expectOpenFailed(AppState& app, const std::string& name) {
  EXPECT_EQ(app.calcQueue.openFileName, name);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (app.calcQueue.openPending && std::chrono::steady_clock::now() < until) {
    pollWorkers(app, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(statusLineText(app).rfind("Open failed: " + name + ": ", 0), 0u) << statusLineText(app);
}

namespace fs = std::filesystem;

// The X server, then a home of the tests' own (HOME, the XDG folders, a runtime folder of mode
// 0700) before anything reads them; the main window opens on first use and closes at the end.
class AppEnvironment : public XServerEnvironment {
 public:
  void SetUp() override {
    XServerEnvironment::SetUp();
    char pattern[] = "/tmp/torlen-app-tests-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home() = pattern;
    for (const char* name : {"config", "data", "cache", "state", "runtime"})
      fs::create_directories(home() / name);
    ::chmod((home() / "runtime").c_str(), 0700);
    ::setenv("HOME", home().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home() / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home() / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home() / "cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home() / "state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home() / "runtime").c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    for (const char* name : {"TORLEN_DEMO", "TORLEN_RECORD", "TORLEN_SHOTS", "TORLEN_THEME"})
      ::unsetenv(name);
  }

  void TearDown() override {
    if (OsWindowRef& w = window()) {
      closeOsWindow(*w);
      w.reset();
      releaseGpuGlobals();
    }
    std::error_code ignored;
    if (!home().empty()) fs::remove_all(home(), ignored);
    XServerEnvironment::TearDown();
  }

  static fs::path& home() {
    static fs::path path;
    return path;
  }

  // The program's main window, 1500 x 900, opened as the program opens it.
  static OsWindowRef& window() {
    static OsWindowRef w;
    if (!w) w = startGraphics("Torlen", 1500, 900, false);
    return w;
  }
};

// Registered once for the test program, whichever of its files are built.
inline testing::Environment* const kAppEnvironment =
    testing::AddGlobalTestEnvironment(new AppEnvironment);

// Readings of the shell's clock that the test sets; sleeps are recorded and take no time.
struct FakeClock {
  double now = 1000;
  std::vector<double> sleeps;

  void install() {
    setShellClock([this] { return now; });
    setShellSleep([this](double ms) { sleeps.push_back(ms); });
  }
};

// Events handed to the loop's next pass, then none.
struct QueuedEvents {
  std::vector<InputEvent> next;

  void install() {
    setLoopEventSource([this](OsWindow&) { return std::exchange(next, {}); });
  }
};

inline InputEvent eventOf(InputEventKind kind) {
  InputEvent e;
  e.kind = kind;
  return e;
}

// The program started on the main window as a user who has accepted this version's end-user
// agreement, so that its page does not cover what a case looks at.
inline AppStateRef startAgreedApp() {
  AppStateRef app = startApp(AppEnvironment::window());
  app->settings.eulaAccepted = kTorlenVersion;
  return app;
}

// A fresh application state on the one main window for each case, the machine link stopped
// and the state released after it.
class AppTest : public testing::Test {
 protected:
  void SetUp() override {
    std::error_code ignored;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(AppEnvironment::home() / "config", ignored))
      fs::remove_all(entry.path(), ignored);
    fs::create_directories(AppEnvironment::home() / "config" / "Torlen", ignored);
    OsWindowRef& window = AppEnvironment::window();
    ASSERT_TRUE(window);
    window->closeRequested = false;
    app = startAgreedApp();
    app->splash.startTime = 0;
    // The program's one controller link outlives each case's state: a job an earlier case ran
    // and stopped is no change this case's status line reports.
    app->machine.lastJob = controllerSnapshot(programLink()).job;
  }

  void TearDown() override {
    setLoopEventSource(nullptr);
    setShellClock(nullptr);
    setShellSleep(nullptr);
    if (app) stopMachineForExit(*app);
    releaseApp(app);
  }

  OsWindow& window() { return *AppEnvironment::window(); }

  // The window's pixels of the last frame drawn, as RGBA rows from the top.
  std::vector<std::uint8_t> readBack() {
    EXPECT_TRUE(lastFrameDrawn) << "the last frame drew nothing into the window";
    const std::int64_t w = window().width, h = window().height;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h * 4));
    makeWindowCurrent(window());
    readScreenPixels(0, 0, w, h, pixels);
    // The screen's rows come bottom first.
    const std::size_t stride = static_cast<std::size_t>(w * 4);
    for (std::size_t top = 0, bottom = static_cast<std::size_t>(h) - 1; top < bottom;
         ++top, --bottom)
      std::swap_ranges(pixels.begin() + static_cast<std::ptrdiff_t>(top * stride),
                       pixels.begin() + static_cast<std::ptrdiff_t>((top + 1) * stride),
                       pixels.begin() + static_cast<std::ptrdiff_t>(bottom * stride));
    return pixels;
  }

  AppStateRef app;
  // False after a frame that shaded no pixel of the window (test::discardWindowDrawing).
  bool lastFrameDrawn = true;
};

// Of the X server, through a connection of the test's own (x_windows.cpp): the top-level
// windows of this process (by _NET_WM_PID) whose WM_NAME starts with prefix, and one window's
// size, whether it is shown, and showing or hiding it.
std::vector<unsigned long> processWindows(const std::string& prefix);
std::pair<int, int> xWindowSize(unsigned long window);
bool xWindowViewable(unsigned long window);
void xShowWindow(unsigned long window, bool shown);

}  // namespace torlen::test
