/*
 * Runs the window that searches the network for controllers and writes a picked one to the
 * selected machine's profile. Opening it clears the old results and starts a scan. Each frame then
 * draws from a single snapshot of that scan and acts on a click or on Cancel only after the window
 * has been ended. Closing the window cancels the scan.
 */
#include <string>

#include "machinejobs/machinecontrol/machinecontrol.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"
#include "ui/widgets/windows.h"

namespace torlen {

namespace {

std::string trimmedHost(std::string_view host) {
  // Strips blanks from both ends only; a host made of blanks alone becomes an empty string.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!host.empty() && blank(host.front())) host.remove_prefix(1);
  while (!host.empty() && blank(host.back())) host.remove_suffix(1);
  return std::string(host);
}

void closeFindControllers(AppState& app) {
  cancelScan();
  if (app.machine.findWindow) app.machine.findWindow->open = false;
}

std::string scanCaption(const ScanSnapshot& scan) {
  std::string text = scan.scanning ? "Looking for controllers" : "Done";
  for (std::size_t i = 0; i < scan.networks.size(); ++i) {
    text += (i == 0 ? " on " : ", ") + scan.networks[i];
  }
  return text;
}

}  // namespace

void openFindControllers(AppState& app) {
  const MachineProfile profile = currentMachineProfile(app);
  std::vector<ScanEndpoint> known;
  // Any state other than disconnected counts here, so an endpoint that is still being connected to
  // is handed to the scan as known too.
  if (profile.conn == ckNetwork && app.machine.controller.conn != csDisconnected) {
    known.push_back({trimmedHost(profile.host), profile.tcpPort});
  }
  clearScan();
  // A profile port of 23 is passed as 0 and any other as it is, so 8080 goes through as 8080.
  startScan(known, profile.tcpPort == 23 ? 0 : profile.tcpPort);
  UiWindowRef& window = app.machine.findWindow;
  // The window object is made on the first opening and reused afterwards.
  if (!window) window = newUiWindow();
  window->open = true;
  window->sized = false;
}

void useFoundController(AppState& app, const ScanResult& result) {
  if (app.machine.controller.conn != csDisconnected) {
    showStatus(app, "Disconnect before picking a controller");
    return;
  }
  // Brings the selection into range before it is used as an index. The returned copy is of no use
  // here, because the edits must reach the element in app.machines.
  currentMachineProfile(app);
  MachineProfile& profile = app.machines[static_cast<std::size_t>(app.machine.selectedMachine)];
  profile.conn = ckNetwork;
  profile.host = result.host;
  profile.tcpPort = result.port;
  commitMachines(app);
  showStatus(app, profile.name + " connects to " + result.host + ":" + std::to_string(result.port));
}

std::string foundControllerText(const ScanResult& result) {
  std::string text = result.host + ":" + std::to_string(result.port);
  // Empty parts leave no gap: the name "Mill", no firmware and the state "Idle" add "  Mill  Idle"
  // after the host and port.
  for (const std::string* part : {&result.name, &result.firmware, &result.state}) {
    if (!part->empty()) text += "  " + *part;
  }
  if (result.known) text += "  (connected)";
  if (!result.found && !result.known) text += "  no controller answered";
  return text;
}

void findControllersWindow(AppState& app) {
  const UiWindowRef& window = app.machine.findWindow;
  if (!app.ui || !window || !window->open) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  if (!beginWindow(ui, "findcontrollers", "Find controllers on the network", window, 540 * s,
                   380 * s, true, true, false, true)) {
    // This path returns before the closing code at the end, so a window that has just been closed
    // must stop its scan here.
    if (!window->open) cancelScan();
    return;
  }
  // One snapshot serves the whole frame, so the caption, the progress and the list agree even if
  // the scan moves on meanwhile. picked points into it and stays valid until the function returns.
  const ScanSnapshot scan = scanSnapshot();
  progressBar(ui, scan.progress, scanCaption(scan));
  if (!scan.message.empty()) paragraph(ui, scan.message, true, smallTextPx(ui), {});
  if (scan.results.empty() && scan.done) paragraph(ui, "Nothing answered.", true, 0, {});
  const ScanResult* picked = nullptr;
  for (std::size_t i = 0; i < scan.results.size(); ++i) {
    const ScanResult& result = scan.results[i];
    if (listItem(ui, "found" + std::to_string(i), foundControllerText(result), false).clicked) {
      picked = &result;
    }
  }
  windowFooter(ui);
  row(ui, rowPx(ui), {-1, 90 * s});
  label(ui, "", 0, 0, false, false, {});
  const bool cancel = button(ui, "Cancel");
  endRow(ui);
  endWindow(ui);
  // Acting on the pick only now keeps profile changes and closing out of the drawing between
  // beginWindow and endWindow.
  if (picked) {
    useFoundController(app, *picked);
    closeFindControllers(app);
  } else if (cancel || !window->open) {
    closeFindControllers(app);
  }
  // Results arrive without any input event, so the window asks for another frame as long as the
  // scan was running in this snapshot.
  if (scan.scanning) app.redrawRequest = true;
}

}  // namespace torlen
