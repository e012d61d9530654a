#pragma once

// The main loop: a resumable object that takes the window's input, draws a frame only when one
// is due, runs the two scripted modes and ends with the orderly shutdown.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "document/document.h"
#include "platform/input_event.h"

namespace torlen {

struct AppState;

// The loop's own state between resumptions. Times are seconds of the shell's clock.
struct MainLoop {
  std::int64_t state = 0;  // 0 first entry, 1 between passes, 2 one pass, 3 shutdown, -1 done
  std::vector<std::string> arguments;     // the command line, without the program's name
  std::vector<std::string> commandPaths;  // the arguments that name files, made absolute
  bool firstPass = false;
  std::vector<InputEvent> events;      // this pass's
  std::vector<InputEvent> heldEvents;  // polled, left for the next pass (eventsForThisPass)
  double lockStampTime = 0;
  std::int64_t framesToDraw = 0;
  double themePollTime = 0;
  bool demoMode = false;
  double lastDrawTime = 0;
  double lastFrameTime = 0;
  std::int64_t fpsFrames = 0;
  double fpsStart = 0;
  std::int64_t frameNo = 0;
  std::string shotsDir;
  std::int64_t nestShotFrame = -1;
  std::string recordDir;
  std::string examplesOut;  // TORLEN_MAKE_EXAMPLES: where the example projects are written
  std::int64_t recordFrames = 420;
  std::int64_t recordCount = 0;
  std::int64_t recordTail = -1;
  double simTotal = 0;
  std::vector<DocObjectPtr> demoParts;
  std::int64_t savedThemeMode = 0;
  // TORLEN_FRAME_DELAY_MS (0 to 1000): every frame made that much slower on purpose, after its
  // drawing, to try input as a slow software renderer meets it.
  double frameDelayMs = 0;
  // The window exposures (windowExposures) the last frame had seen.
  std::int64_t exposuresSeen = 0;
  // The window's clear colour in the last frame: a new one is drawn everywhere.
  double background[3] = {-1, -1, -1};
  // The test build's TORLEN_TEST_UI_STATE file and the text last written to it (ui_state_file.h).
  std::string uiStatePath, uiStateWritten;
};

MainLoop newMainLoop(std::vector<std::string> arguments);
// One resumption: true when a pass has ended and the loop wants resuming again, false once it
// has shut down. Errors that end the program pass through.
bool mainLoop(AppState& app, MainLoop& loop);
// Resumes a new loop until it has shut down.
void runMainLoop(AppState& app, std::vector<std::string> arguments);

// The main window's current back buffer as a PNG file (RGBA, the window's size). Passes on
// IOError.
void saveWindowPicture(AppState& app, const std::filesystem::path& path);

}  // namespace torlen
