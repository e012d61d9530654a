/*
 * Runs the dialog that points a machine profile at a controller, either on a serial port or at a
 * network address found by a sweep or typed in. The profile served is the one given at opening,
 * which need not be the selected one. The sweep itself runs elsewhere: startDialogScan starts it,
 * pollControllerScan copies its state into the machine state, and the pages draw from that copy. A
 * choice ends in useSerialPort or useFoundController, which refuse to alter a profile that is
 * connected and otherwise store it with commitMachines.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "dialogs/common/common.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "panels/machinewindows/machinewindows.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "ui/render/renderer2d.h"
#include "ui/widgets/widgets.h"
#include "ui/widgets/windows.h"

namespace torlen {

namespace {

constexpr double kScanLabelWidth = 70;

// The profile the dialog was opened for, kept inside the list.
MachineProfile& servedProfile(AppState& app) {
  // The clamp needs at least one machine: with none its upper bound would be -1, below the lower
  // one. The result refers into app.machines, so use it before that list is reshaped.
  currentMachineProfile(app);
  MachineSideState& m = app.machine;
  m.scanProfile = std::clamp<std::int64_t>(m.scanProfile, 0,
                                           static_cast<std::int64_t>(app.machines.size()) - 1);
  return app.machines[static_cast<std::size_t>(m.scanProfile)];
}

// Calls servedProfile first to bring scanProfile into range before comparing it. Any state but
// csDisconnected counts as connected, and other profiles stay editable meanwhile.
bool servesConnectedProfile(AppState& app) {
  servedProfile(app);
  return app.machine.controller.conn != csDisconnected &&
         app.machine.scanProfile == app.machine.selectedMachine;
}

// Port 23 is swept anyway, so it yields 0, meaning no extra port; a profile on 8080 yields 8080
// and the intro then reads "23 and 8080".
std::int64_t extraScanPort(AppState& app) {
  const std::int64_t port = servedProfile(app).tcpPort;
  return port == 23 ? 0 : port;
}

// A paragraph whose text is reported as a label's is, for tests and the help hover.
void noteLine(UiContext& ui, const std::string& text, bool muted, double size) {
  paragraph(ui, text, muted, size, {});
  reportLabel(ui, text, ui.lastRect);
}

// For networks a and b the running caption is "Looking for controllers on a, b"; with no networks
// the first words stand alone.
std::string scanCaption(const ScanSnapshot& scan) {
  std::string text = scan.scanning ? "Looking for controllers" : "Done";
  for (std::size_t i = 0; i < scan.networks.size(); ++i)
    text += (i == 0 ? " on " : ", ") + scan.networks[i];
  return text;
}

// The served profile becomes a serial one on the port.
void useSerialPort(AppState& app, const std::string& port, bool andConnect) {
  if (port.empty()) {
    showStatus(app, "Choose a serial port first");
    return;
  }
  // Checked before anything is written, so a live connection never has its profile changed under
  // it.
  if (servesConnectedProfile(app)) {
    showStatus(app, "Disconnect before choosing another port");
    return;
  }
  MachineProfile& profile = servedProfile(app);
  profile.conn = ckSerial;
  profile.port = port;
  commitMachines(app);
  refreshPorts(app, true);
  showStatus(app, "Port " + port + " chosen");
  app.redrawRequest = true;
  // connectMachine takes no profile, so it is called only when the served profile is the selected
  // one. Otherwise the port is just stored and the dialog stays open.
  if (andConnect && app.machine.scanProfile == app.machine.selectedMachine) {
    connectMachine(app);
    app.machine.scanWindow->open = false;
  }
}

// A click on a row copies its port into the field, and the buttons read only the field. So a port
// typed after picking a row is the one used.
void serialPage(AppState& app, UiContext& ui) {
  MachineSideState& m = app.machine;
  if (m.serialPorts.empty()) noteLine(ui, "No serial port found", true, 0);
  for (std::size_t i = 0; i < m.serialPorts.size(); ++i) {
    const SerialPortEntry& entry = m.serialPorts[i];
    const std::string text = entry.device.empty() ? entry.port : entry.port + "  " + entry.device;
    const auto index = static_cast<std::int64_t>(i);
    const bool clicked =
        listItem(ui, "scanport" + std::to_string(i), text, m.scanPick == index).clicked;
    reportLabel(ui, text, ui.lastRect);
    if (clicked) {
      m.scanPick = index;
      m.scanPortField = entry.port;
    }
  }
  space(ui, 4 * ui.scale);
  labelledTextRow(ui, "Port", "scanportfield", m.scanPortField, "/dev/ttyUSB0 or a pty",
                  kScanLabelWidth);
  row(ui, rowPx(ui), {-1, -1});
  const bool use = button(ui, "Use");
  const bool connect = button(ui, "Use and connect", bkPrimary);
  endRow(ui);
  // A field of nothing but blanks is trimmed to empty, which useSerialPort turns away with a
  // message.
  if (use || connect)
    useSerialPort(app, std::string(trimAsciiSpace(m.scanPortField, kFieldBlanks)), connect);
}

void networkPage(AppState& app, UiContext& ui) {
  MachineSideState& m = app.machine;
  // A reference to the state's copy, not a second copy: when Clear or a new scan replaces m.scan
  // below, the rest of this frame already draws the new content.
  const ScanSnapshot& scan = m.scan;
  if (!scan.scanning && !scan.done) {
    std::string intro =
        "Looks for GRBL-family controllers on this computer's local networks, on TCP port 23";
    if (const std::int64_t extra = extraScanPort(app); extra > 0)
      intro += " and " + std::to_string(extra);
    noteLine(ui, intro, true, 0);
  }
  if (scan.scanning) {
    progressBar(ui, scan.progress, scanCaption(scan));
    row(ui, rowPx(ui), {-1});
    // The copy in m.scan is not touched here; pollControllerScan brings in the sweep's new state.
    if (button(ui, "Cancel")) cancelScan();
    endRow(ui);
  } else if (scan.done) {
    progressBar(ui, 1, scanCaption(scan));
    row(ui, rowPx(ui), {-1, -1});
    if (button(ui, "Scan again", bkPrimary)) askToScan(app);
    if (button(ui, "Clear")) {
      clearScan();
      // Copied by hand, because pollControllerScan takes a new snapshot only while the current one
      // says a sweep is running. The pick goes too, as it is an index into the old results.
      m.scan = scanSnapshot();
      m.scanPick = -1;
    }
    endRow(ui);
  } else {
    row(ui, rowPx(ui), {-1});
    if (button(ui, "Scan", bkPrimary)) askToScan(app);
    endRow(ui);
  }
  if (!scan.message.empty()) noteLine(ui, scan.message, true, smallTextPx(ui));
  if (scan.results.empty() && scan.done) noteLine(ui, "Nothing answered.", true, 0);
  std::int64_t picked = -1;
  // A sweep of four networks lists up to a thousand rows: those outside the window's clip only
  // take their place.
  const UiRect clip = currentClip(*ui.renderer);
  const double rowH = boxPx(ui), step = rowH + gapPx(ui);
  double y = -1;  // the next row's top, once a row has been placed
  for (std::size_t i = 0; i < scan.results.size(); ++i) {
    // y is foretold from the row before. With rows of 24, a gap of 4 and a clip from 100 to 400, a
    // row at 70 ends at 94 and is skipped, while one at 80 ends at 104 and is drawn. A skipped row
    // still takes its height through nextRect, so the rows after it keep their places.
    if (y >= 0 && (y + rowH < clip.y || y > clip.y + clip.h)) {
      y = nextRect(ui, rowH, 0).y + step;
      continue;
    }
    const auto index = static_cast<std::int64_t>(i);
    const std::string text = foundControllerText(scan.results[i]);
    if (listItem(ui, "found" + std::to_string(i), text, m.scanPick == index).clicked)
      picked = index;
    reportLabel(ui, text, ui.lastRect);
    y = ui.lastRect.y + step;
  }
  space(ui, 4 * ui.scale);
  labelledTextRow(ui, "Host", "scanhost", m.scanHost, "192.168.1.50 or cnc.local", kScanLabelWidth);
  row(ui, rowPx(ui), {kScanLabelWidth * ui.scale, -1});
  label(ui, "TCP port", 0, 0, false, false, {});
  intField(ui, "scantcpport", m.scanTcpPort, 1, 65535);
  endRow(ui);
  row(ui, rowPx(ui), {-1});
  const bool typed = button(ui, "Use this address");
  endRow(ui);
  // Handled after all widgets are drawn. A picked row wins over the button and fills the fields,
  // so they show the choice even if useFoundController refuses it and the dialog stays open.
  if (picked >= 0) {
    m.scanPick = picked;
    const ScanResult& result = scan.results[static_cast<std::size_t>(picked)];
    m.scanHost = result.host;
    m.scanTcpPort = result.port;
    if (useFoundController(app, result.host, result.port)) m.scanWindow->open = false;
  } else if (typed) {
    const std::string host = std::string(trimAsciiSpace(m.scanHost, kFieldBlanks));
    if (host.empty())
      showStatus(app, "Type the controller's host first");
    else if (useFoundController(app, host, m.scanTcpPort))
      m.scanWindow->open = false;
  }
}

}  // namespace

// A negative profile means the selected machine, and page is held to 0 (serial) or 1 (network).
// The fields start from the served profile, and results of an earlier sweep show again through the
// snapshot.
void openScanDialog(AppState& app, std::int64_t page, std::int64_t profile) {
  MachineSideState& m = app.machine;
  currentMachineProfile(app);
  m.scanProfile = profile >= 0 ? profile : m.selectedMachine;
  const MachineProfile& served = servedProfile(app);
  UiWindowRef& window = m.scanWindow;
  if (!window) window = newUiWindow();
  window->open = true;
  window->sized = false;
  window->contentHeight = 0;
  m.scanPage = std::clamp<std::int64_t>(page, 0, 1);
  m.scanPick = -1;
  m.scanPortField = served.port;
  m.scanHost = served.host;
  m.scanTcpPort = served.tcpPort;
  m.scan = scanSnapshot();
  if (m.scanPage == 0) refreshPorts(app, true);
  app.redrawRequest = true;
}

bool scanNeedsPermission() { return false; }

// Until the setting says the question was asked, this opens only its window and starts no sweep.
// The setting is not changed here.
void askToScan(AppState& app) {
  if (!app.settings.localNetworkAsked) {
    UiWindowRef& window = app.machine.localNetWindow;
    if (!window) window = newUiWindow();
    window->open = true;
    window->sized = false;
    app.redrawRequest = true;
    return;
  }
  startDialogScan(app);
}

// Two profiles play a part: the connected controller handed over as known comes from the selected
// machine, but the extra port comes from the served one.
void startDialogScan(AppState& app) {
  const MachineProfile selected = currentMachineProfile(app);
  std::vector<ScanEndpoint> known;
  if (selected.conn == ckNetwork && app.machine.controller.conn != csDisconnected)
    known.push_back({std::string(trimAsciiSpace(selected.host, kFieldBlanks)), selected.tcpPort});
  clearScan();
  startScan(known, extraScanPort(app));
  // Taken after startScan so that the copy says scanning; pollControllerScan would otherwise never
  // begin to refresh it.
  app.machine.scan = scanSnapshot();
  app.machine.scanPick = -1;
  app.redrawRequest = true;
}

// Stores the address without connecting. Returns false, with the profile unchanged, while it is
// connected; callers close the dialog only on true. The port is held in range, so 0 becomes 1 and
// 70000 becomes 65535.
bool useFoundController(AppState& app, const std::string& host, std::int64_t port) {
  if (servesConnectedProfile(app)) {
    showStatus(app, "Disconnect before picking a controller");
    return false;
  }
  MachineProfile& profile = servedProfile(app);
  profile.conn = ckNetwork;
  profile.host = host;
  profile.tcpPort = std::clamp<std::int64_t>(port, 1, 65535);
  commitMachines(app);
  showStatus(app, profile.name + " connects to " + host + ":" + std::to_string(profile.tcpPort));
  return true;
}

// Empty parts are left out: host cnc.local, port 23, no name, firmware GRBL and state Idle give
// "cnc.local:23  GRBL  Idle".
std::string foundControllerText(const ScanResult& result) {
  std::string text = result.host + ":" + std::to_string(result.port);
  for (const std::string* part : {&result.name, &result.firmware, &result.state})
    if (!part->empty()) text += "  " + *part;
  if (result.known) text += "  (connected)";
  if (!result.found && !result.known) text += "  no controller answered";
  return text;
}

// The copy that first says the sweep has ended is also the last one taken, so it holds the final
// results.
void pollControllerScan(AppState& app) {
  MachineSideState& m = app.machine;
  if (!m.scanWindow || !m.scanWindow->open) return;
  if (m.scanPage == 0) refreshPorts(app, false);
  if (m.scan.scanning) {
    m.scan = scanSnapshot();
    app.redrawRequest = true;
  }
}

void scanDialogWindow(AppState& app) {
  MachineSideState& m = app.machine;
  const UiWindowRef window = m.scanWindow;
  if (!app.ui || !window || !window->open) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  if (beginWindow(ui, "scandialog", "Find a controller", window, 560 * s, 460 * s, true, true, true,
                  false)) {
    const std::string pages[] = {"Serial ports", "Network"};
    if (tabBar(ui, "scanpage", m.scanPage, pages)) {
      // Both pages use scanPick as an index into their own list, so it must not carry over from
      // one to the other.
      m.scanPick = -1;
      if (m.scanPage == 0) refreshPorts(app, true);
    }
    space(ui, 4 * s);
    if (m.scanPage == 0)
      serialPage(app, ui);
    else
      networkPage(app, ui);
    windowFooter(ui);
    row(ui, rowPx(ui), {-1, 90 * s});
    label(ui, "", 0, 0, false, false, {});
    if (button(ui, "Close")) window->open = false;
    endRow(ui);
    endWindow(ui);
  }
  // Closing the dialog ends a sweep that still runs.
  if (!window->open && m.scan.scanning) {
    cancelScan();
    // Lowered by hand, since pollControllerScan does nothing for a closed dialog and would leave
    // the flag standing.
    m.scan.scanning = false;
  }
}

}  // namespace torlen
