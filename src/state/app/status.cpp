/*
 * Stores one status message with its wall-clock time; reading hides it by age, so no timer clears
 * it.
 */
#include "state/app_state.h"
#include "ui/core/context.h"

namespace torlen {

void showStatus(AppState& app, std::string_view message) {
  app.statusMessage = message;
  app.statusTime = app.wallClock;
}

// The view points into statusMessage, so the next showStatus can invalidate it.
std::string_view statusLineText(const AppState& app) {
  return app.wallClock - app.statusTime > kStatusMaxAge ? std::string_view() : app.statusMessage;
}

}  // namespace torlen
