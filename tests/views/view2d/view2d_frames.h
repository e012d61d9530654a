#pragma once

// The 2D view in real frames: a state on the test window's UI context with a 600 x 400 view
// inset by 20 px, and the frame as the shell runs it (the view, then the views' menus).

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "document/document.h"
#include "document/projectjson/project_json.h"
#include "state/app_state.h"
#include "support/ui_driver.h"
#include "views/menus/menus.h"
#include "views/view2d/view2d.h"

namespace torlen::test {

inline constexpr int kViewWindowW = 640, kViewWindowH = 440;
inline constexpr UiRect kViewRect{20, 20, 600, 400};

// 1 px per mm, centred so that world (x, y) lands on the middle of pixel (170 + x, 320 - y):
// the default 300 x 200 stock spans pixels x 170..470, y 120..320, the origin at (170, 320).
inline AppStateRef viewState(UiDriver& driver, bool dark = false) {
  driver.setUp(kViewWindowW, kViewWindowH, dark);
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  app->ui = driver.contextRef();
  app->renderer = app->ui->renderer;  // one renderer, as the shell has it
  app->settings.darkTheme = dark;
  app->view.view2D = {{149.5, 100.5}, 1, kViewRect};
  return app;
}

inline const UiPicture& runView(UiDriver& driver, AppState& app, const UiScript& script,
                                int frames = 0) {
  return driver.run(
      script,
      [&](UiContext&, int) {
        drawView2D(app);
        drawViewContextMenus(app);
      },
      frames);
}

// The open menu drew an entry of that label in the last frame.
inline bool menuShows(const UiContext& ui, std::string_view label) {
  for (const auto& item : ui.menuItems)
    if (item.label == label) return true;
  return false;
}

inline std::string projectText(const AppState& app) { return documentToJson(*app.doc).dump(); }

}  // namespace torlen::test
