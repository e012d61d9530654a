/*
 * Drops references to the extra top-level windows and finds the one that shows a given in-app
 * window.
 */
#include "state/app/own_window.h"

#include "state/app_state.h"

namespace torlen {

void destroyOwnWindow(OwnWindowRef& window) { window.reset(); }

OwnWindowRef ownWindowShowing(const AppState& app, const std::shared_ptr<UiWindow>& owner) {
  // Windows without an owner hold null there, so a null argument would match one of them.
  if (!owner) return nullptr;
  for (const OwnWindowRef& w : app.ownWindows)
    if (w && w->owner == owner && !w->closing) return w;
  return nullptr;
}

}  // namespace torlen
