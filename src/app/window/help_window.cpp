/*
 * Connects the help viewer to a top-level window by filling in four callbacks on app.helpViewer
 * and then starting the viewer. The callbacks look the window up by kHelpPanelId whenever they
 * run, so no handle is kept between calls, and closing or redrawing does nothing when the window
 * is gone.
 */
#include "app/window/help_window.h"

#include "app/topwindows/topwindows.h"
#include "help/viewer/viewer.h"
#include "state/app_state.h"
#include "state/dock/dock_ids.h"
#include "ui/core/context.h"

namespace torlen {

void installHelpWindow(AppState& app) {
  HelpViewerState& h = app.helpViewer;
  h.openWindow = [](AppState& state) {
    const TopWindowRef w =
        openTopWindowForKey(state, kHelpPanelId, "Torlen Help", static_cast<int>(kHelpWindowWidth),
                            static_cast<int>(kHelpWindowHeight));
    if (!w) return false;
    w->redraw = true;
    // A window that already has its drawing code keeps it, and opening help again just asks for a
    // redraw.
    if (!w->content)
      w->content = [](AppState& a) {
        if (!a.ui) return;
        drawHelp(a, UiRect{0, 0, static_cast<double>(a.ui->windowWidth),
                           static_cast<double>(a.ui->windowHeight)});
        // An Escape the help's search field and lists left unused closes its window, as it
        // closes the program's other windows of their own.
        if (keyPressed(*a.ui, keyEscape, 0, false)) {
          // Consumed before the close, so that code running later does not act on the same press.
          consumeKey(*a.ui, keyEscape);
          if (a.helpViewer.closeWindow) a.helpViewer.closeWindow(a);
        }
      };
    return true;
  };
  h.windowShown = [](AppState& state) {
    return static_cast<bool>(findTopWindowByKey(state, kHelpPanelId));
  };
  h.closeWindow = [](AppState& state) {
    if (const TopWindowRef w = findTopWindowByKey(state, kHelpPanelId)) closeTopWindow(state, w);
  };
  h.redrawWindow = [](AppState& state) {
    if (const TopWindowRef w = findTopWindowByKey(state, kHelpPanelId)) w->redraw = true;
  };
  installHelpViewer(app);
}

}  // namespace torlen
