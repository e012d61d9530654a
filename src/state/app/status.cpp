#include "state/app_state.h"
#include "ui/core/context.h"

namespace torlen {

void showStatus(AppState& app, std::string_view message) {
  app.statusMessage = message;
  if (app.ui) app.statusTime = app.ui->time;
}

std::string_view statusLineText(const AppState& app) {
  const double clock = app.ui ? app.ui->time : 0;
  return clock - app.statusTime > kStatusMaxAge ? std::string_view() : app.statusMessage;
}

}  // namespace torlen
