// Stand-ins for the extra top-level windows, which are not built yet: no window opens (the open
// calls give nil, as for a window the system refused, so callers draw inside the main window),
// none is found, and the dispatch has nothing to draw.

#include "app/topwindows/topwindows.h"

#include "state/app_state.h"

namespace torlen {

TopWindowRef openTopWindowForKey(AppState&, std::int64_t, std::string_view, int, int) {
  return nullptr;
}

TopWindowRef openTopWindowForOwner(AppState&, const std::shared_ptr<UiWindow>&, std::string_view,
                                   int, int, std::function<void(AppState&)>) {
  return nullptr;
}

TopWindowRef newTopWindow(AppState&, std::string_view, int, int) { return nullptr; }

TopWindowRef findTopWindowByKey(AppState&, std::int64_t) { return nullptr; }

TopWindowRef findTopWindow(AppState&, const std::shared_ptr<UiWindow>&) { return nullptr; }

void closeTopWindow(AppState&, const TopWindowRef&) {}

void closeAllTopWindows(AppState&) {}

bool dispatchTopWindows(AppState&, const TopWindowDraw&, const TopWindowClose&,
                        const TopWindowDrop&) {
  return false;
}

void drawTopWindowFrame(AppState&, const TopWindowRef&, const TopWindowDraw&) {}

TopWindowRef currentTopWindow() { return nullptr; }

void setTopWindowIcon(AppState&, OsWindow&) {}

}  // namespace torlen
