#include "app/loop/ui_state_file.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "app/loop/main_loop.h"
#include "base/errors.h"
#include "base/file_io.h"
#include "platform/platform.h"
#include "state/app/own_window.h"
#include "state/app_state.h"
#include "ui/core/context.h"
#include "ui/widgets/trail.h"

namespace torlen {

namespace {

constexpr std::size_t kTrailShown = 8;

nlohmann::json rectJson(const UiRect& r) {
  return {{"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h}};
}

// The window's size in pixels as its last frame was laid out and drawn.
nlohmann::json sizeJson(const UiContext& ui) {
  return {{"w", ui.windowWidth}, {"h", ui.windowHeight}};
}

nlohmann::json openMenuJson(const UiContext& ui) {
  // The items are those of the panel begun last: a menu drawn this frame while a popup is open.
  if (ui.popupId == 0 || ui.menuFrame != ui.frameCount) return nullptr;
  nlohmann::json items = nlohmann::json::array();
  for (const UiContext::MenuItemEntry& item : ui.menuItems)
    items.push_back(
        {{"label", item.label}, {"rect", rectJson(item.rect)}, {"enabled", item.enabled}});
  return {{"shown", rectJson(ui.menuShownRect)}, {"settled", ui.menuSettled}, {"items", items}};
}

}  // namespace

std::string uiStateFilePath() {
#if defined(TORLEN_TEST_SEAMS)
  const char* value = std::getenv("TORLEN_TEST_UI_STATE");
  return value ? std::string(value) : std::string();
#else
  return {};
#endif
}

std::string uiStateText(const AppState& app, bool idle) {
  nlohmann::json state = nlohmann::json::object();
  nlohmann::json menus = nlohmann::json::array();
  nlohmann::json windows = nlohmann::json::array();
  nlohmann::json buttons = nlohmann::json::array();
  if (app.ui) {
    const UiContext& ui = *app.ui;
    for (const UiContext::MenuItemEntry& title : ui.menuTitles)
      menus.push_back({{"label", title.label}, {"rect", rectJson(title.rect)}});
    state["menu"] = openMenuJson(ui);
    state["frame"] = ui.frameCount;
    state["size"] = sizeJson(ui);
    for (const std::string& title : ui.shownWindows) windows.push_back(title);
    for (const UiContext::ShownButton& b : ui.shownButtons)
      buttons.push_back(
          {{"label", b.label}, {"rect", rectJson(b.rect)}, {"cut", b.cut}, {"enabled", b.enabled}});
  } else {
    state["menu"] = nullptr;
    state["frame"] = 0;
    state["size"] = nullptr;
  }
  state["buttons"] = buttons;
  nlohmann::json docks = nlohmann::json::array();
  for (const DockRegion& region : app.mainWindow.dockRegions)
    docks.push_back({{"side", region.side}, {"content", rectJson(region.content)}});
  state["docks"] = docks;
  state["menus"] = menus;
  state["windows"] = windows;
  nlohmann::json own = nlohmann::json::array();
  for (const OwnWindowRef& w : app.ownWindows) {
    if (!w || w->closing || !w->window) continue;
    nlohmann::json inside = nlohmann::json::array();
    if (w->ui)
      for (const std::string& title : w->ui->shownWindows) inside.push_back(title);
    own.push_back({{"title", w->window->title},
                   {"frame", w->ui ? w->ui->frameCount : 0},
                   {"size", w->ui ? sizeJson(*w->ui) : nlohmann::json(nullptr)},
                   {"windows", inside}});
  }
  state["ownWindows"] = own;
  const std::vector<std::string>& trail = uiTrail();
  const std::size_t from = trail.size() > kTrailShown ? trail.size() - kTrailShown : 0;
  state["trailCount"] = uiTrailCount();
  state["trail"] = nlohmann::json(std::vector<std::string>(trail.begin() + from, trail.end()));
  state["status"] = app.statusMessage;
  state["welcome"] = app.showWelcome;
  state["title"] = app.window ? app.window->title : std::string();
  state["idle"] = idle;
  return state.dump();
}

void writeUiState(const AppState& app, MainLoop& loop, bool idle) {
  if (loop.uiStatePath.empty()) return;
  std::string text = uiStateText(app, idle);
  if (text == loop.uiStateWritten) return;
  try {
    writeFileAtomic(loop.uiStatePath, text + "\n", false);
  } catch (const IOError&) {
    return;  // the road that asked for the file sees it stop changing
  }
  loop.uiStateWritten = std::move(text);
}

}  // namespace torlen
