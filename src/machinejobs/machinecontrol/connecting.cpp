/*
 * Takes the app from the selected machine profile to a posted connection request, and looks after
 * the serial port list and the console around it. connectMachine copies the profile, turns it into
 * link parameters and remembers its endpoint as a string. connectionFieldsChanged later compares
 * that string with the profile as it is then, to tell whether the open connection still matches
 * it. Choosing a port writes it to the profile first and then lists the ports again, so that the
 * selected row follows the profile.
 */
#include <filesystem>

#include "base/errors.h"
#include "machine/grblprotocol/grblprotocol.h"
#include "machine/serial/serial.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "platform/platform.h"
#include "state/app_state.h"
#include "ui/core/context.h"
#include "ui/logview/logview.h"

namespace torlen {

namespace {

double machineUiClock(const AppState& app) { return app.ui ? app.ui->time : 0; }

// Joins the five fields that decide where a connection goes, such as "1|COM3|115200||23" with an
// empty host. All of them count whatever the connection kind, so editing the host also changes the
// key of a serial profile.
std::string endpointKey(const MachineProfile& profile) {
  return std::to_string(profile.conn) + "|" + profile.port + "|" + std::to_string(profile.baud) +
         "|" + profile.host + "|" + std::to_string(profile.tcpPort);
}

}  // namespace

void refreshPorts(AppState& app, bool force) {
  MachineSideState& m = app.machine;
  const double now = machineUiClock(app);
  // A list that has ports is reused for 4 seconds: listed at 10, it is kept at 13.9 and read again
  // at 14. An empty list is read again on each call, so a newly plugged port shows up at once.
  if (!force && !m.serialPorts.empty() && now - m.portsListedAt < 4) return;
  m.portsListedAt = now;
  try {
    m.serialPorts = listSerialPorts();
  } catch (const OSError&) {
    // A failed listing counts as no ports, which leaves the selection below at -1.
    m.serialPorts.clear();
  } catch (const IOError&) {
    m.serialPorts.clear();
  }
  const std::string port = currentMachineProfile(app).port;
  m.selectedPort = -1;
  for (std::size_t i = 0; i < m.serialPorts.size(); ++i)
    if (m.serialPorts[i].port == port) m.selectedPort = static_cast<std::int64_t>(i);
}

ConnectionParams connectionParamsFromProfile(const MachineProfile& profile) {
  ConnectionParams params;
  params.demo = profile.conn == ckDemo;
  params.network = profile.conn == ckNetwork;
  params.laser = profile.laser;
  params.port = profile.port;
  params.baud = profile.baud;
  params.host = profile.host;
  params.tcpPort = profile.tcpPort;
  params.firmware = profile.firmware;
  params.rxBuffer = profile.rxBuffer;
  params.pollMs = profile.pollMs;
  params.resetOnConnect = profile.resetOnConnect;
  params.startup = profile.startup;
  params.wcs = profile.wcs;
  // A startup line that selects a work offset overrides the profile's own, and the last such line
  // wins: results of 1 and then 3 leave wcs at 3. A negative result changes nothing.
  for (const std::string& line : profile.startup) {
    const int wcs = workOffsetOfLine(line);
    if (wcs >= 0) params.wcs = wcs;
  }
  return params;
}

std::string connectingText(const MachineProfile& profile) {
  switch (profile.conn) {
    case ckNetwork:
      return "Connecting to " + profile.host + ":" + std::to_string(profile.tcpPort) + "...";
    case ckDemo:
      return "Connecting to the built-in demo controller...";
    default:
      return "Connecting to " + profile.port + "...";
  }
}

void connectMachine(AppState& app) {
  // Connecting closes the open connection first, which would leave a job's machine running.
  if (jobActive(app)) {
    showStatus(app, "Still running a job; please wait");
    return;
  }
  const MachineProfile profile = currentMachineProfile(app);
  if (profile.conn == ckSerial && profile.port.empty()) {
    showStatus(app, "Choose a serial port first");
    return;
  }
  clearConsole(app);
  const MachineState state = machineState(app);
  // The abort has to be posted ahead of the connect, while the link still serves the old
  // connection.
  if (state == msRun || state == msJog || state == msHome) postAbort(machineLink(app));
  postConnect(connectionParamsFromProfile(profile), machineLink(app));
  app.machine.connectedEndpoint = endpointKey(profile);
  showStatus(app, connectingText(profile));
  commitMachines(app);
  app.redrawRequest = true;
}

bool connectionFieldsChanged(AppState& app) {
  if (app.machine.controller.conn == csDisconnected) return false;
  return endpointKey(currentMachineProfile(app)) != app.machine.connectedEndpoint;
}

void chooseSerialPort(AppState& app, std::string port) {
  // Called for its effect: it makes sure there is a machine and brings selectedMachine into range,
  // which the index on the next line relies on.
  currentMachineProfile(app);
  app.machines[static_cast<std::size_t>(app.machine.selectedMachine)].port = port;
  commitMachines(app);
  refreshPorts(app, true);
  showStatus(app, "Port " + port + " chosen");
  app.redrawRequest = true;
}

void clearConsole(AppState& app) {
  MachineSideState& m = app.machine;
  // Counts the lines before they are cleared: with 40 dropped earlier and 25 in the list, the
  // total becomes 65.
  m.consoleDropped += static_cast<std::int64_t>(m.consoleLines.size());
  m.consoleLines.clear();
  m.consoleView = newLogViewState();
}

void openConsoleLog(AppState& app) {
  const std::string path = consoleLogPath(logsFolder(app));
  std::error_code error;
  // The overload with an error code does not throw, so a path that can't be examined is treated
  // like a log that does not exist.
  if (!std::filesystem::exists(path, error)) {
    showStatus(app, "No console log yet: it starts when you connect");
    return;
  }
  try {
    openUrl(std::filesystem::absolute(path).string());
  } catch (const OSError&) {
    showStatus(app, "Could not open " + path);
  }
}

}  // namespace torlen
