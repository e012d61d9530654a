/*
 * Resolves the theme setting to dark or light and passes the result to the toolkit, the title bars
 * and the next frame.
 */
#include <algorithm>

#include "platform/platform.h"
#include "state/app_state.h"
#include "ui/core/context.h"
#include "ui/core/theme.h"

namespace torlen {

void applyTheme(AppState& app, bool force) {
  const std::int64_t mode = std::clamp<std::int64_t>(app.settings.themeMode, 0, 2);
  // 2 follows the system, 1 is dark, 0 light; a stored 7 clamps to 2.
  const bool dark = mode == 2 ? systemPrefersDark() : mode == 1;
  // Without force, an unchanged result ends here, before any window is touched or a redraw
  // requested.
  if (!force && dark == app.settings.darkTheme) return;
  app.settings.darkTheme = dark;
  if (app.ui) app.ui->theme = dark ? darkTheme() : lightTheme();
  if (app.window) setDarkTitleBar(*app.window, dark);
  for (const OwnWindowRef& own : app.ownWindows)
    if (own && own->window) setDarkTitleBar(*own->window, dark);
  app.redrawRequest = true;
}

void setThemeMode(AppState& app, std::int64_t mode) {
  app.settings.themeMode = std::clamp<std::int64_t>(mode, 0, 2);
  applyTheme(app, true);
  saveSettings(app);
}

}  // namespace torlen
