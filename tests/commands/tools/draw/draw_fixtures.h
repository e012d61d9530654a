#pragma once

// A job for the drawing-tool cases, with a UI context whose key list the cases fill, and the
// project JSON that Undo must give back byte for byte.

#include <nlohmann/json.hpp>
#include <string>

#include "../../command_fixtures.h"
#include "document/projectjson/project_json.h"
#include "state/app_state.h"
#include "ui/core/core.h"

namespace torlen::test {

inline AppStateRef drawApp(DrawTool tool) {
  AppStateRef app = commandApp(300, 200);
  app->ui = std::make_shared<UiContext>();
  app->view.drawTool = tool;
  return app;
}

// The id counters never go back, so they are left out.
inline std::string projectText(const AppState& app) {
  nlohmann::ordered_json node = documentToJson(*app.doc);
  node.erase("nextId");
  node.erase("nextPart");
  return node.dump();
}

inline void pressKey(AppState& app, KeyCode key, std::uint8_t modifiers = 0) {
  app.ui->keys.push_back({key, modifiers, false, 0});
}

inline bool keyLeft(const AppState& app, KeyCode key) { return keyPressed(*app.ui, key, 0, false); }

}  // namespace torlen::test
