#include "app/topwindows/topwindows.h"

#include "state/app_state.h"

namespace torlen {

OwnWindowRef openTopWindowForKey(AppState&, std::int64_t, std::string_view, int, int) {
  return nullptr;
}

OwnWindowRef openTopWindowForOwner(AppState&, const std::shared_ptr<UiWindow>&, std::string_view,
                                   int, int, std::function<void()>) {
  return nullptr;
}

OwnWindowRef findTopWindowByKey(const AppState&, std::int64_t) { return nullptr; }
OwnWindowRef findTopWindow(const AppState&, const UiWindow&) { return nullptr; }
void closeTopWindow(AppState&, const OwnWindowRef&) {}
void closeAllTopWindows(AppState&) {}

bool dispatchTopWindows(AppState&, const TopWindowDraw&, const TopWindowClose&,
                        const TopWindowDrop&) {
  return false;
}

}  // namespace torlen
