#pragma once

// The dialogs' tests: an application state on the UI driver's window, with HOME and
// XDG_CONFIG_HOME in a temporary folder of the test's own, and PATH holding only the oracle
// tools, so neither zenity nor a portal is there and the save flow opens the own chooser.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/dialogs/dialogs_steps.h"
#include "platform/x11/x11.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "support/x_server.h"
#include "ui/widgets/widgets.h"

namespace torlen::test {

// One X server and window for the whole program.
inline const auto* const kDialogsUi = testing::AddGlobalTestEnvironment(new UiDriverEnvironment);

// Pixels of colour c (within tolerance) in the picture: their bounding box.
inline UiRect dialogColourBox(const UiPicture& pic, Color c, int tolerance = 3) {
  const Rgba want = bytesOf(c);
  int x0 = pic.width, y0 = pic.height, x1 = -1, y1 = -1;
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x) {
      const Rgba p = pic.at(x, y);
      if (std::abs(p.r - want.r) > tolerance || std::abs(p.g - want.g) > tolerance ||
          std::abs(p.b - want.b) > tolerance)
        continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  if (x1 < 0) return UiRect{};
  return UiRect{static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(x1 - x0 + 1),
                static_cast<double>(y1 - y0 + 1)};
}

class DialogTest : public testing::Test {
 protected:
  void SetUp() override {
    home = std::make_unique<TempDir>();
    bin = std::make_unique<TempDir>();
    for (const char* tool : {"xdotool", "python3", "jq", "pngcheck", "truncate", "sh"}) {
      const CommandResult where = runCommand(std::string("command -v ") + tool);
      std::string target = where.output.substr(0, where.output.find('\n'));
      if (where.exitCode == 0 && !target.empty())
        std::filesystem::create_symlink(target, bin->path() / tool);
    }
    homeEnv.emplace("HOME", home->path().string());
    configEnv.emplace("XDG_CONFIG_HOME", (home->path() / "config").string());
    pathEnv.emplace("PATH", bin->path().string());
    forgetDialogBackend();
    app = newAppState(nullptr);
    app->settingsDir = (home->path() / "config" / "Torlen").string();
  }
  void TearDown() override {
    app.reset();
    pathEnv.reset();
    configEnv.reset();
    homeEnv.reset();
    forgetDialogBackend();
  }

  // The driver's window at this size, its context the state's.
  UiContext& useWindow(int width = 800, int height = 600, double scale = 1) {
    UiContext& ctx = UiDriver::get().setUp(width, height, false, scale);
    app->ui = UiDriver::get().contextRef();
    return ctx;
  }

  // Runs frames of one dialog procedure under the script.
  const UiPicture& frames(const UiScript& script, const std::function<void()>& dialog,
                          int count = 0) {
    return UiDriver::get().run(
        script, [&](UiContext&, int) { dialog(); }, count);
  }

  // Frames of the window's own events (xdotool's) until done, at most a minute.
  bool windowFramesUntil(const std::function<void()>& dialog, const std::function<bool()>& done) {
    auto last = std::chrono::steady_clock::now();
    return waitUntil([&] {
      const auto now = std::chrono::steady_clock::now();
      UiDriver::get().runWindowFrame([&](UiContext&, int) { dialog(); },
                                     std::chrono::duration<double>(now - last).count());
      last = now;
      return done();
    });
  }

  // Frames of the window's own events.
  void windowFrames(const std::function<void()>& dialog, int count) {
    for (int i = 0; i < count; ++i)
      UiDriver::get().runWindowFrame([&](UiContext&, int) { dialog(); }, 1.0 / 60);
  }

  std::string windowId() {
    char id[32];
    std::snprintf(id, sizeof id, "%lu",
                  static_cast<unsigned long>(UiDriver::get().window().native->native));
    return id;
  }
  void xdotoolMove(double x, double y) {
    runOrFail("xdotool mousemove --window " + windowId() + " " +
              std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)));
  }

  std::unique_ptr<TempDir> home, bin;
  std::optional<ScopedEnv> homeEnv, configEnv, pathEnv;
  AppStateRef app;
};

}  // namespace torlen::test
