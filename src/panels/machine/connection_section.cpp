/*
 * Draws the Connection section of the machine panel: the machine choice, the fields for its kind
 * of connection, the buttons and the state lines. The fields edit copies; a changed value is
 * written to the selected profile and passed on with commitMachines. The profile is looked up anew
 * through selectedProfile instead of being held across the section, because the combo can change
 * which one is selected. Changed connection fields do not affect a running connection, and a line
 * says so.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "dialogs/common/common.h"
#include "machine/grblprotocol/grblprotocol.h"
#include "machine/serial/serial.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "panels/machine/machine.h"
#include "panels/machinewindows/machinewindows.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/dock/dock.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// In unscaled units: rows built here multiply it by ui.scale, while labelledTextRow is given the
// plain value.
constexpr double kConnLabelWidth = 70;

// A rate's position here is also its row in the combo, so the index converts straight back to a
// rate.
constexpr std::array<std::int64_t, 9> kConnBauds = {9600,   19200,  38400,  57600, 115200,
                                                    230400, 250000, 460800, 921600};

// A paragraph whose text is reported as a label's is, for tests and the help hover.
void noteLine(UiContext& ui, const std::string& text, bool muted, double size) {
  // The report uses lastRect, so it has to follow the paragraph before any other widget is drawn.
  paragraph(ui, text, muted, size, {});
  reportLabel(ui, text, ui.lastRect);
}

// The item a combo shows, reported over its field as a label's text is.
void shownItem(UiContext& ui, const std::vector<std::string>& items, std::int64_t index) {
  // An index outside the list is ignored, which covers a negative one and an empty list.
  if (index >= 0 && index < static_cast<std::int64_t>(items.size()))
    reportLabel(ui, items[static_cast<std::size_t>(index)], ui.lastRect);
}

// currentMachineProfile is called for its effect, and its result is dropped; the unchecked index
// below relies on selectedMachine being valid afterwards. The reference points into app.machines,
// so it should not be kept across a change to that list.
MachineProfile& selectedProfile(AppState& app) {
  currentMachineProfile(app);
  return app.machines[static_cast<std::size_t>(app.machine.selectedMachine)];
}

void profileCombo(AppState& app, UiContext& ui) {
  std::vector<std::string> names;
  names.reserve(app.machines.size());
  for (const MachineProfile& profile : app.machines) names.push_back(profile.name);
  // The combo works on a copy, and the switch itself is left to selectMachine. The name reported
  // in this frame is therefore still that of the old machine.
  std::int64_t index = app.machine.selectedMachine;
  const bool chosen = comboRow(ui, "Machine", index, names, static_cast<int>(names.size()),
                               kConnLabelWidth * ui.scale);
  shownItem(ui, names, app.machine.selectedMachine);
  if (chosen) selectMachine(app, index);
}

void serialFields(AppState& app, UiContext& ui) {
  refreshPorts(app, false);
  MachineSideState& m = app.machine;
  std::vector<std::string> rows;
  rows.reserve(m.serialPorts.size());
  // A port with a device name shows both, separated by two spaces; one without shows the port
  // alone.
  for (const SerialPortEntry& entry : m.serialPorts)
    rows.push_back(entry.device.empty() ? entry.port : entry.port + "  " + entry.device);
  std::int64_t listed = m.selectedPort;
  // The listed ports, and beside them the scan dialog's serial page.
  row(ui, rowPx(ui), {kConnLabelWidth * ui.scale, -1, 96 * ui.scale});
  label(ui, "Ports", 0, 0, false, false, {});
  if (rows.empty()) {
    label(ui, "No serial port found", 0, 0, true, false, {});
  } else {
    const bool chosen = comboBox(ui, "Ports", listed, rows, static_cast<int>(rows.size()));
    // The rectangle is recorded by hand under the label's name, while lastRect is still that of
    // the combo.
    ui.fieldRects.insert_or_assign("Ports", ui.lastRect);
    reportLabel(ui, "Ports", ui.lastRect);
    // The index is checked against the port list before it is used, since the combo's value
    // started from stored state.
    if (chosen && listed >= 0 && listed < static_cast<std::int64_t>(m.serialPorts.size()))
      chooseSerialPort(app, m.serialPorts[static_cast<std::size_t>(listed)].port);
  }
  if (button(ui, "Find ports...")) openScanDialog(app, 0);
  endRow(ui);

  // The text row edits a copy, so the profile keeps its port until the trimmed text is known to
  // differ. Typing just blanks around the same port commits nothing.
  std::string port = selectedProfile(app).port;
  if (labelledTextRow(ui, "Port", "mcport", port, "/dev/ttyUSB0 or /dev/serial/by-id/...",
                      kConnLabelWidth)) {
    port = std::string(trimAsciiSpace(port, kFieldBlanks));
    MachineProfile& profile = selectedProfile(app);
    if (port != profile.port) {
      profile.port = port;
      commitMachines(app);
      // Passes true, unlike the call made each time the fields are drawn, because the profile's
      // port has just changed.
      refreshPorts(app, true);
    }
  }

  std::vector<std::string> bauds;
  for (std::int64_t rate : kConnBauds) bauds.push_back(std::to_string(rate));
  const std::int64_t baud = selectedProfile(app).baud;
  // A rate that is not listed leaves the index at 9, one past the last entry, which is exactly
  // where the extra row is appended. A stored 12345 is shown as "12345 (not supported)" instead of
  // being replaced.
  const auto found = std::find(kConnBauds.begin(), kConnBauds.end(), baud);
  std::int64_t index = found - kConnBauds.begin();
  if (found == kConnBauds.end()) bauds.push_back(std::to_string(baud) + " (not supported)");
  const bool chosen = comboRow(ui, "Baud", index, bauds, static_cast<int>(bauds.size()),
                               kConnLabelWidth * ui.scale);
  shownItem(ui, bauds, index);
  // The upper bound excludes that extra row: choosing it changes nothing, as it has no entry in
  // kConnBauds.
  if (chosen && index >= 0 && index < static_cast<std::int64_t>(kConnBauds.size())) {
    selectedProfile(app).baud = kConnBauds[static_cast<std::size_t>(index)];
    commitMachines(app);
  }
}

void networkFields(AppState& app, UiContext& ui) {
  std::string host = selectedProfile(app).host;
  if (labelledTextRow(ui, "Host", "mchost", host, "192.168.1.50 or cnc.local", kConnLabelWidth)) {
    // Trimmed before the comparison, so surrounding blanks alone do not cause a commit.
    host = std::string(trimAsciiSpace(host, kFieldBlanks));
    MachineProfile& profile = selectedProfile(app);
    if (host != profile.host) {
      profile.host = host;
      commitMachines(app);
    }
  }
  row(ui, rowPx(ui), {kConnLabelWidth * ui.scale, -1});
  label(ui, "TCP port", 0, 0, false, false, {});
  std::int64_t tcpPort = selectedProfile(app).tcpPort;
  // The limits are the usable TCP port numbers; 0 is left out.
  if (intField(ui, "mctcpport", tcpPort, 1, 65535)) {
    selectedProfile(app).tcpPort = tcpPort;
    commitMachines(app);
  }
  endRow(ui);
  if (button(ui, "Find on the network...")) openScanDialog(app, 1);
}

void connectionButtons(AppState& app, UiContext& ui) {
  // Copied once, so a click on Connect or Disconnect does not change the set of buttons halfway
  // through the frame.
  const ConnState conn = app.machine.controller.conn;
  if (conn == csDisconnected) {
    row(ui, rowPx(ui), {-1});
    if (button(ui, "Connect", bkPrimary)) connectMachine(app);
  } else {
    // Also drawn while still connecting, so an attempt in progress can be broken off.
    row(ui, rowPx(ui), {-1, -1});
    if (button(ui, "Disconnect")) disconnectMachine(app);
    if (button(ui, "Reset")) softReset(app);
  }
  endRow(ui);
  row(ui, rowPx(ui), {-1});
  if (button(ui, "Machine Setup...")) openMachineSetup(app);
  endRow(ui);
  // Needs the completed connection; the connecting state is not enough.
  if (conn == csConnected) {
    row(ui, rowPx(ui), {-1});
    if (button(ui, "Controller settings...")) openControllerSettings(app);
    endRow(ui);
  }
}

}  // namespace

std::string connectionStateText(AppState& app) {
  const ControllerState& c = app.machine.controller;
  switch (c.conn) {
    case csConnecting:
      return connectingText(currentMachineProfile(app));
    case csConnected:
      return "Connected: " + firmwareVersionText(c.firmware, c.version) + " on " + c.portText;
    // May be empty when there is no error to tell, and connectionSection then draws no state line.
    default:
      return c.connectError;
  }
}

void connectionSection(AppState& app) {
  // When the header returns false nothing below runs, the port refresh in serialFields included.
  if (!sectionHeader(app, "Connection", "mcconn", icPlug, true)) return;
  UiContext& ui = *app.ui;
  profileCombo(app, ui);
  // Looked up after the combo, so a machine chosen there brings its own kind of fields in the same
  // frame.
  switch (selectedProfile(app).conn) {
    case ckSerial:
      serialFields(app, ui);
      break;
    case ckNetwork:
      networkFields(app, ui);
      break;
    default:
      label(ui, "Built-in simulator: no machine is attached", 0, 0, true, false, {});
      break;
  }
  // Tested after the fields, so an edit made in this frame already brings up the note.
  if (connectionFieldsChanged(app))
    noteLine(ui, "The changed connection applies at the next connect", true, smallTextPx(ui));
  connectionButtons(app, ui);
  const std::string state = connectionStateText(app);
  // Dimmed in any state but connected, which makes an established connection stand out.
  if (!state.empty()) noteLine(ui, state, app.machine.controller.conn != csConnected, 0);
  const std::string note = platformConnectionNote();
  if (!note.empty()) noteLine(ui, note, true, smallTextPx(ui));
  space(ui, 4 * ui.scale);
}

}  // namespace torlen
