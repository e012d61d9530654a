#include <algorithm>
#include <string>

#include "machinejobs/machinecontrol/machinecontrol.h"
#include "panels/machinewindows/machinewindows.h"
#include "state/app_state.h"
#include "state/settings/settings.h"
#include "ui/widgets/widgets.h"
#include "ui/widgets/windows.h"

namespace torlen {

std::string localNetworkText(AppState& app) {
  std::string text =
      "Torlen looks for controllers by connecting to every address of this computer's local "
      "networks (up to four networks of 254 addresses) on TCP port 23";
  currentMachineProfile(app);
  const auto index = static_cast<std::size_t>(std::clamp<std::int64_t>(
      app.machine.scanProfile, 0, static_cast<std::int64_t>(app.machines.size()) - 1));
  if (const std::int64_t port = app.machines[index].tcpPort; port != 23)
    text += " and " + std::to_string(port);
  return text +
         ". A device that answers is sent only the status query \"?\". It also asks multicast "
         "DNS for the names that controllers announce. Nothing else is sent, and no serial port "
         "is opened.";
}

void localNetworkWindow(AppState& app) {
  const UiWindowRef window = app.machine.localNetWindow;
  if (!app.ui || !window || !window->open) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  if (!beginWindow(ui, "localnet", "Search the local network?", window, 540 * s, 280 * s, true,
                   true, false, true))
    return;
  paragraph(ui, localNetworkText(app), false, 0, {});
  windowFooter(ui);
  row(ui, rowPx(ui), {-1, 90 * s, 90 * s});
  label(ui, "", 0, 0, false, false, {});
  const bool scan = button(ui, "Scan", bkPrimary);
  const bool cancel = button(ui, "Cancel");
  endRow(ui);
  endWindow(ui);
  if (scan) {
    window->open = false;
    app.settings.localNetworkAsked = true;
    saveSettings(app);
    startDialogScan(app);
  } else if (cancel) {
    window->open = false;
  }
}

}  // namespace torlen
