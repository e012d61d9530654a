#pragma once

// Extra top-level windows: panels and dialogs shown in OS windows of their own, owned by the
// main window and drawn with its OpenGL context, each with its own 2D renderer and UI context.
// The list is the application state's ownWindows, in opening order. UI thread only; every call
// leaves the main window's GL context current.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "geometry/core/core.h"
#include "state/app/own_window.h"

namespace torlen {

struct AppState;
struct OsWindow;
struct UiWindow;

// The platform's name for the record.
using TopWindow = OwnWindow;
using TopWindowRef = OwnWindowRef;

// The shell's handlers: draw a window's content into rect (from (0, 0) to the window's size),
// the user asked to close a window, a file was dropped on one.
using TopWindowDraw = std::function<void(AppState&, const TopWindowRef&, const UiRect&)>;
using TopWindowClose = std::function<void(AppState&, const TopWindowRef&)>;
using TopWindowDrop = std::function<void(AppState&, const TopWindowRef&, std::string_view path)>;

// The window with this key (and no owner) brought to the front and marked for a redraw, else a
// new one. Nil when the window cannot be opened (the system refused it or its graphics did not
// start); the caller falls back to drawing inside the main window.
TopWindowRef openTopWindowForKey(AppState& app, std::int64_t key, std::string_view title, int width,
                                 int height);
// The same for the in-app window owner, whose content draws it: a new window makes owner its
// UI context's hostedWindow and sets owner's inOwnWindow. With above, the new window is that
// window's dialog: the window manager keeps it over above, which gets the focus back.
TopWindowRef openTopWindowForOwner(AppState& app, const std::shared_ptr<UiWindow>& owner,
                                   std::string_view title, int width, int height,
                                   std::function<void(AppState&)> content,
                                   const std::shared_ptr<OsWindow>& above = nullptr);
// A new window appended to the list, its parent above, else the focused extra window or the
// main window; kept over above, else over the main window; width and height in 96-dpi units.
// Nil on OSError, with nothing added.
TopWindowRef newTopWindow(AppState& app, std::string_view title, int width, int height,
                          const std::shared_ptr<OsWindow>& above = nullptr);

// The first window not closing with this key and no owner, or with this owner; else nil.
TopWindowRef findTopWindowByKey(AppState& app, std::int64_t key);
TopWindowRef findTopWindow(AppState& app, const std::shared_ptr<UiWindow>& owner);

// Closes the window: out of the list, the owner's inOwnWindow cleared, modal locks on it lifted,
// the focus given back to its parent (or the main window) when it had it, its renderer's GPU
// objects and native window released. A window being drawn is only marked closing and is
// closed when its frame has ended. A window not in the list is left alone.
void closeTopWindow(AppState& app, const TopWindowRef& window);
// Every window, the last opened first.
void closeAllTopWindows(AppState& app);

// One frame of every window: closes those whose owner is no longer open, hands each its events
// (dropped files to drop), calls close when the user asked to close one, and draws each that
// needs it (three frames after input, while its UI asks for frames or holds an active widget,
// else every 0.25 s; never while minimised). True when the main window should be redrawn: a
// window closed, or input other than pointer moves, wheels and touch gestures came. An error of
// a handler stops the dispatch and passes on.
bool dispatchTopWindows(AppState& app, const TopWindowDraw& draw, const TopWindowClose& close,
                        const TopWindowDrop& drop);
// One frame of one window, with the application's current UI context and 2D renderer swapped
// for the window's while draw runs; the time step is clamped to 0 .. 0.1 s. The swap is undone
// and the window presented also when draw raises.
void drawTopWindowFrame(AppState& app, const TopWindowRef& window, const TopWindowDraw& draw);
// The draws just made into one window (drawer's) were made into no other: the other windows'
// renderers do not take them for something drawn over the frame they show, and an idle frame
// of theirs is still left out as unchanged.
void windowDrawsMadeElsewhere(AppState& app, const Renderer2D* drawer, std::int64_t made);
// The window being drawn; nil between frames.
TopWindowRef currentTopWindow(const AppState& app);

// icon.png of the assets folder as the window's icon; a missing, unreadable or not
// four-channel file leaves the default.
void setTopWindowIcon(AppState& app, OsWindow& window);

// The names the shell and the panels call these by.
inline TopWindowRef openOwnWindow(AppState& app, const std::shared_ptr<UiWindow>& owner,
                                  std::string_view title, int width, int height,
                                  std::function<void(AppState&)> content,
                                  const std::shared_ptr<OsWindow>& above = nullptr) {
  return openTopWindowForOwner(app, owner, title, width, height, std::move(content), above);
}
inline TopWindowRef openOwnWindow(AppState& app, std::int64_t key, std::string_view title,
                                  int width, int height) {
  return openTopWindowForKey(app, key, title, width, height);
}
inline TopWindowRef findOwnWindow(AppState& app, std::int64_t key) {
  return findTopWindowByKey(app, key);
}
inline void closeOtherWindows(AppState& app) { closeAllTopWindows(app); }
inline bool updateOtherWindows(AppState& app, const TopWindowDraw& draw,
                               const TopWindowClose& close, const TopWindowDrop& drop) {
  return dispatchTopWindows(app, draw, close, drop);
}

}  // namespace torlen
