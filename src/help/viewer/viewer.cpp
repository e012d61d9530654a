#include "help/viewer/viewer.h"

#include <chrono>
#include <thread>

#include "help/printmanual/printmanual.h"
#include "help/search/search.h"
#include "help/viewer/viewer_steps.h"
#include "platform/platform.h"
#include "state/dock/dock.h"
#include "state/dock/dock_ids.h"
#include "ui/widgets/menus.h"
#include "ui/widgets/text.h"

namespace torlen {

namespace {

bool topicInBook(const HelpBook& book, std::int64_t topic) {
  return topic >= 0 && topic < static_cast<std::int64_t>(book.topics.size());
}

void clampTopic(AppState& app) {
  HelpViewerState& h = app.helpViewer;
  if (h.helpBook && !topicInBook(*h.helpBook, h.helpTopic)) {
    h.helpTopic = 0;
    h.helpScrollTo = 0;
  }
}

bool ownWindowPlace(const AppState& app) { return app.settings.helpPlace != 1; }

void openHelpDocked(AppState& app) {
  DockPlace place = findDockPanel(app, kHelpPanelId);
  if (!place.found()) {
    std::vector<DockStack>& right = app.dockSides[1];
    if (right.empty()) right.push_back(DockStack{});
    DockStack& stack = right.front();
    stack.panels.push_back(kHelpPanelId);
    stack.active = static_cast<std::int64_t>(stack.panels.size()) - 1;
    app.dock.layoutDirty = true;
    place = findDockPanel(app, kHelpPanelId);
  } else {
    app.dockSides[static_cast<std::size_t>(place.side)][static_cast<std::size_t>(place.stack)]
        .active = place.position;
  }
  openSidePanel(app, place.side);
}

}  // namespace

void startHelpLoading(AppState& app) {
  HelpViewerState& h = app.helpViewer;
  if (h.helpBook || h.helpLoading) return;
  h.helpLoading = true;
  ManualJob job;
  job.kind = kManualLoadBook;
  postManualJob(job);
}

void installHelpBook(AppState& app, HelpBookRef book) {
  HelpViewerState& h = app.helpViewer;
  h.helpBook = std::move(book);
  h.helpLoading = false;
  h.helpScrollTo = -1;
  h.helpLayoutChapter = -1;
  h.helpLayout = RichLayout{};
  h.helpLayoutCache = RichLayoutCache{};
  h.helpCardKeyTopic = -1;
  if (!h.helpPendingId.empty()) {
    const std::int64_t topic = topicIndexById(*h.helpBook, h.helpPendingId);
    h.helpPendingId.clear();
    h.helpPendingTopic = -1;
    navigateHelp(app, topic < 0 ? 0 : topic, false);
  } else if (h.helpPendingTopic >= 0) {
    const std::int64_t topic = h.helpPendingTopic;
    h.helpPendingTopic = -1;
    navigateHelp(app, topic, false);
  } else {
    clampTopic(app);
  }
  app.redrawRequest = true;
}

HelpBookRef ensureHelpBook(AppState& app) {
  HelpViewerState& h = app.helpViewer;
  if (h.helpBook) return h.helpBook;
  startHelpLoading(app);
  // The worker answers every load it takes; the bound only guards against one that never does.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    pollManualJobs(app);
    if (h.helpBook) return h.helpBook;
    if (!(manualBusy() || h.helpLoading) || std::chrono::steady_clock::now() > limit) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  installHelpBook(app, loadHelpBook());
  return h.helpBook;
}

bool isHelpShown(AppState& app) {
  if (ownWindowPlace(app)) return app.helpViewer.windowShown && app.helpViewer.windowShown(app);
  return findDockPanel(app, kHelpPanelId).found();
}

void openHelp(AppState& app) {
  if (ownWindowPlace(app)) {
    if (app.helpViewer.openWindow && app.helpViewer.openWindow(app)) return;
    app.settings.helpPlace = 1;
    showStatus(app, "Help could not open a window of its own: it opens in the side panel");
  }
  openHelpDocked(app);
}

void closeHelp(AppState& app) {
  if (ownWindowPlace(app)) {
    if (app.helpViewer.closeWindow) app.helpViewer.closeWindow(app);
    return;
  }
  const DockPlace place = findDockPanel(app, kHelpPanelId);
  if (!place.found()) return;
  std::vector<std::int64_t>& panels =
      app.dockSides[static_cast<std::size_t>(place.side)][static_cast<std::size_t>(place.stack)]
          .panels;
  panels.erase(panels.begin() + place.position);
  normalizeDock(app);
  app.dock.layoutDirty = true;
}

void setHelpPlace(AppState& app, std::int64_t place) {
  if (app.settings.helpPlace == place && isHelpShown(app)) return;
  closeHelp(app);
  app.settings.helpPlace = place;
  app.helpViewer.helpScrollTo = app.helpViewer.helpTopic;
  showHelpTopic(app, -1);
  saveSettings(app);
  app.redrawRequest = true;
}

void showHelpTopic(AppState& app, std::int64_t topic) {
  HelpViewerState& h = app.helpViewer;
  const bool wasShown = isHelpShown(app);
  openHelp(app);
  if (h.helpBook) {
    if (topic < 0) {
      clampTopic(app);
    } else {
      h.helpTerms.clear();
      h.helpShowContents = false;
      navigateHelp(app, topic, wasShown);
    }
  } else {
    startHelpLoading(app);
    if (topic >= 0) h.helpPendingTopic = topic;
  }
  app.redrawRequest = true;
}

void showHelpTopicById(AppState& app, std::string_view id) {
  HelpViewerState& h = app.helpViewer;
  if (h.helpBook) {
    showHelpTopic(app, std::max<std::int64_t>(0, topicIndexById(*h.helpBook, id)));
    return;
  }
  showHelpTopic(app, -1);
  h.helpPendingId = std::string(id);
}

void navigateHelp(AppState& app, std::int64_t topic, bool record) {
  HelpViewerState& h = app.helpViewer;
  const HelpBookRef book = ensureHelpBook(app);
  if (!book || !topicInBook(*book, topic)) return;
  if (h.redrawWindow) h.redrawWindow(app);
  if (record && topic != h.helpTopic && topicInBook(*book, h.helpTopic)) {
    h.helpBack.push_back(h.helpTopic);
    h.helpForward.clear();
  }
  h.helpTopic = topic;
  h.helpScrollTo = topic;
  h.helpNavCount += 1;
  app.redrawRequest = true;
}

void helpGoBack(AppState& app) {
  HelpViewerState& h = app.helpViewer;
  if (h.helpBack.empty()) return;
  h.helpForward.push_back(h.helpTopic);
  h.helpTopic = h.helpScrollTo = h.helpBack.back();
  h.helpBack.pop_back();
  h.helpShowContents = false;
  app.redrawRequest = true;
}

void helpGoForward(AppState& app) {
  HelpViewerState& h = app.helpViewer;
  if (h.helpForward.empty()) return;
  h.helpBack.push_back(h.helpTopic);
  h.helpTopic = h.helpScrollTo = h.helpForward.back();
  h.helpForward.pop_back();
  h.helpShowContents = false;
  app.redrawRequest = true;
}

void helpPlaceMenu(AppState& app, bool narrow) {
  UiContext& ui = *app.ui;
  if (supportsMultipleWindows()) {
    if (menuItem(ui, "Show in the Side Panel", {}, true, app.settings.helpPlace == 1, icPanelDock,
                 true))
      setHelpPlace(app, 1);
    if (menuItem(ui, "Show in Its Own Window", {}, true, app.settings.helpPlace != 1, icPanelPopOut,
                 true))
      setHelpPlace(app, 2);
    menuSeparator(ui);
  }
  if (narrow && menuItem(ui, "Print Manual...", {}, true, false, icPrint, true))
    openPrintManualFromHelp(app);
  if (menuItem(ui, "Close Help", {}, true, false, icClose, true)) closeHelp(app);
}

bool helpPanelMenu(AppState& app, std::int64_t panel) {
  if (panel != kHelpPanelId) return false;
  helpPlaceMenu(app, true);
  return true;
}

void installHelpViewer(AppState& app) {
  app.helpViewer.showHelpTopic = [](AppState& state, int topic) { showHelpTopic(state, topic); };
  startHelpLoading(app);
}

void drawHelp(AppState& app, const UiRect& rect) {
  if (!app.ui) return;
  UiContext& ui = *app.ui;
  const HelpViewerState& h = app.helpViewer;
  if (h.helpBook && h.helpBook->topics.empty()) {
    beginArea(ui, rect);
    paragraph(ui, "The help is empty.", true, 0, {});
    endArea(ui);
    return;
  }
  beginArea(ui, rect);
  drawHelpBody(app, rect);
  endArea(ui);
}

}  // namespace torlen
