#pragma once

// Extra top-level windows: OS windows of their own, sharing the main window's GL context, each
// with its own UI context and renderer, kept in the state's ownWindows list and drawn by the
// frame loop.
//
// Not built yet: the calls below are stand-ins with their final signatures, which open nothing
// (the open calls give nil, as for a window the system refused) and find nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "geometry/core/core.h"
#include "state/app/own_window.h"

namespace torlen {

struct AppState;

// What the shell does for a window: draw its content into the rectangle, answer its close
// button, take a file dropped onto it.
using TopWindowDraw = std::function<void(AppState& app, OwnWindow& window, const UiRect& rect)>;
using TopWindowClose = std::function<void(AppState& app, OwnWindow& window)>;
using TopWindowDrop =
    std::function<void(AppState& app, OwnWindow& window, const std::string& path)>;

OwnWindowRef openTopWindowForKey(AppState& app, std::int64_t key, std::string_view title,
                                 int width, int height);
// Shows the floating window's content in an OS window of its own and sets its inOwnWindow.
OwnWindowRef openTopWindowForOwner(AppState& app, const std::shared_ptr<UiWindow>& owner,
                                   std::string_view title, int width, int height,
                                   std::function<void()> content);
OwnWindowRef findTopWindowByKey(const AppState& app, std::int64_t key);
OwnWindowRef findTopWindow(const AppState& app, const UiWindow& owner);
void closeTopWindow(AppState& app, const OwnWindowRef& window);
// The last opened first.
void closeAllTopWindows(AppState& app);
// One frame for every window; true when the main window should be redrawn.
bool dispatchTopWindows(AppState& app, const TopWindowDraw& draw, const TopWindowClose& close,
                        const TopWindowDrop& drop);

}  // namespace torlen
