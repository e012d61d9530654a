#pragma once

// Steps of the main window's own windows that tests call.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/core/core.h"
#include "state/app/state_main_window.h"
#include "state/dock/dock.h"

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

// The questions of closing the job, which take an OS window of their own while another window
// of the program's own is shown: "A job is running" and "Unsaved changes", each drawn with its
// answer carried out.
std::vector<LargeWindow> questionWindows(AppState& app);

// The main window's dialogs that take an OS window of their own over it while another window of
// the program's own is shown, each drawn as it is in the main window; a modal one holds the main
// window's input meanwhile.
struct MainDialog {
  LargeWindow row;
  bool modal = false;
};
std::vector<MainDialog> mainDialogs(AppState& app);

enum OwnWindowStep { owsNothing = 0, owsOpen = 1, owsClose = 2 };
// What drawOwnWindows does for a window that is open or not, shown in an OS window of its own or
// not, with the ownWindows setting on or off.
OwnWindowStep ownWindowStep(bool open, bool own, bool setting);

// ---- Dock widths ----

// The sides as stored and what the window gives them; s is the UI scale, W the window width.
struct DockWidthInput {
  double windowWidth = 0, scale = 1;
  bool leftPresent = false, rightPresent = false;  // the side has stacks
  bool leftOpen = false, rightOpen = false;        // the stored open flags
  double leftStored = 0, rightStored = 0;          // 0 or less, or not finite: the default
  std::int64_t lastOpenedSide = 0;
};
struct DockWidths {
  double left = 0, right = 0;  // effective widths, the strips included
  bool leftDrawnOpen = false, rightDrawnOpen = false;
  double leftStored = 0, rightStored = 0;  // defaulted and clamped, to be stored back
};
DockWidths dockSideWidths(const DockWidthInput& in);

// The range of a side's splitter: its smallest and largest width, in that order.
struct WidthRange {
  double low = 0, high = 0;
};
// otherWidth is the other side's effective width.
WidthRange dockSplitterRange(std::int64_t side, double windowWidth, double otherWidth,
                             double scale);

// The heights of a side's stacks over height, 6s apart: each its weight's share (a weight below
// 0.05 counts as 0.05, one that is not finite as 1), the last down to the bottom. Never below 0.
std::vector<double> dockStackHeights(std::span<const double> weights, double height, double scale);
// The same into a buffer kept by the caller.
void dockStackHeightsInto(std::span<const double> weights, double height, double scale,
                          std::vector<double>& heights);
// The weights of two neighbouring stacks after their splitter moved by dy over the free height t
// with the weights' sum; both stay at 0.05 or more.
void moveStackSplit(double& upper, double& lower, double dy, double t, double sum);

// Whether a side takes a new stack at its end from a drop by the view's edge (it has none or is
// closed), and how many stacks it has.
struct DockEdges {
  bool leftTakes = false, rightTakes = false;
  std::int64_t leftStacks = 0, rightStacks = 0;
};
// Where a tab dropped at point lands among the regions drawn this frame; past the regions, a
// new stack at the end of a side that takes one, within 80s of the view's edge.
DropTarget dropTargetAt(std::span<const DockRegion> regions, Vec2 point, const UiRect& viewRect,
                        double scale, const DockEdges& edges);

// ---- Toolbar fit ----

// Which entries of the list are drawn (1), dropped separators (0) and overflow commands (2),
// for a row from x with a right limit, buttons b and separators s wide, gap apart. The limit
// gives way for the "More buttons" cell when the list does not fit.
struct ToolbarFit {
  std::vector<std::uint8_t> kind;
  bool more = false;
};
ToolbarFit fitToolbar(std::span<const std::string> list, double x, double limit, double button,
                      double separator, double gap);
// The same into kinds whose storage is kept; true when "More buttons" is needed.
bool fitToolbarInto(std::span<const std::string> list, double x, double limit, double button,
                    double separator, double gap, std::vector<std::uint8_t>& kind);

// ---- Status bar placement ----

struct StatusLayoutInput {
  UiRect bar;
  double scale = 1;
  double positionWidth = 0, modeWidth = 0, messageWidth = 0, busyWidth = 0;  // of the texts
  bool hasMessage = false;
  bool busy = false;
  bool cancel = false;  // a calculation runs and no project loads
};
struct StatusLayout {
  bool showPosition = false, showMode = false, showMessage = false;
  UiRect position, mode, message;  // message: its box; the text is right-aligned in it
  UiRect busyText, progress, cancel;
  double busyTextRoom = 0;  // the width the busy text is cut to
};
StatusLayout statusBarLayout(const StatusLayoutInput& in);

// What the program is busy with, as the status bar reads it.
struct StatusBusy {
  bool loading = false;  // a project loads
  std::string loadingName;
  bool calc = false;  // a toolpath calculation runs
  double calcFraction = 0;
  std::string calcLabel;
  bool importing = false;  // an import runs, with a fraction when importFraction is finite
  bool importHasFraction = false;
  double importFraction = 0;
  std::string importName;
  bool clipart = false;  // the clip-art library works
  std::string clipartText;
  double clipartFraction = 0;
  bool simulating = false;
  bool simHasProgress = false;  // the simulation object exists
  double simFraction = 0;
  bool any() const { return loading || calc || importing || clipart || simulating; }
};
// The busy text: the first of loading, importing with a fraction, calculating, importing,
// the clip-art library, simulating.
std::string statusBusyText(const StatusBusy& busy);
// The bar's fraction, or -1 for the animated bar.
double statusBusyFraction(const StatusBusy& busy);
// The status bar drawn as drawStatusBar does, with the busy state given.
void drawStatusBarWith(AppState& app, const UiRect& rect, const StatusBusy& busy);

// A status fraction for the bar: -1 (the animated bar, no percent) for one that is not finite,
// else clamped to 0..1.
double statusFraction(double p);

}  // namespace torlen
