#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/thumbnail/thumbnail.h"
#include "base/app_data.h"
#include "base/errors.h"
#include "gpu/gpu.h"
#include "gpu/start/start.h"
#include "platform/platform.h"

namespace {

using namespace torlen;

constexpr const char* kVersion = "0.1.0";

// The idle frame loop polls at most every 4 ms.
constexpr auto kFrameInterval = std::chrono::milliseconds(4);

// The main window, cleared every frame until it is closed.
int runMainWindow() {
  // Without a home folder there is nowhere to keep settings: never write at the root instead.
  try {
    (void)appDataDir();
  } catch (const IOError& e) {
    reportFatal("settings", e.what());
    return 1;
  }
  OsWindowRef w = startGraphics("Torlen", 1500, 900, true);
  while (!w->closeRequested) {
    auto frameStart = std::chrono::steady_clock::now();
    pollWindowEvents(*w);
    if (!isMinimized(*w)) {
      makeWindowCurrent(*w);
      beginWindowFrame(w->width, w->height, 0.18, 0.19, 0.21, 1.0, true);
      presentWindow(*w);
    }
    std::this_thread::sleep_until(frameStart + kFrameInterval);
  }
  closeOsWindow(*w);
  releaseGpuGlobals();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // File managers run thumbnail mode: nothing else may start first.
  if (argc > 1 && std::strcmp(argv[1], kThumbnailOption) == 0) return runThumbnailMode(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("Torlen %s\n", kVersion);
    return 0;
  }
  try {
    return runMainWindow();
  } catch (const OSError& e) {
    reportFatal("display", e.what());
  }
  return 1;
}
