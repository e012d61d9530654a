#pragma once

// Steps of the main window's own windows that tests call.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace torlen {

struct AppState;
struct UiWindow;

// One of the large windows that may get an OS window of its own, in the order they are handled.
struct LargeWindow {
  std::string title;  // of its OS window
  int width = 0, height = 0;
  std::shared_ptr<UiWindow> window;  // nil while its owner has none
  std::function<void(AppState&)> draw;
};

// The twelve large windows; the Form Tool Designer's title is asked of the designer now.
std::vector<LargeWindow> largeWindows(AppState& app);

enum OwnWindowStep { owsNothing = 0, owsOpen = 1, owsClose = 2 };
// What drawOwnWindows does for a window that is open or not, shown in an OS window of its own or
// not, with the ownWindows setting on or off.
OwnWindowStep ownWindowStep(bool open, bool own, bool setting);

}  // namespace torlen
