/*
 * Supports tool changes during a job, origin setting and macros, and learns which way each machine
 * axis runs. For a tool change, startToolChangeProbe picks the tool and shows the instructions,
 * and probeZForToolChange then starts the probe. updateAxisDirections keeps axisDirection and
 * homed in the shared machine state up to date, and the travel box and soft limits are built on
 * these directions. It compares each status with the one seen at its previous call, so it has to
 * be called repeatedly.
 */
#include <optional>

#include "machine/grblprotocol/grblprotocol.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "machinejobs/probing/probing.h"
#include "state/app_state.h"
#include "state/units/units.h"

namespace torlen {

// Follows a chain of indices from the job's send position to a program line, its source line, the
// toolpath and the tool. Each index is checked, so a job sent to its end or a line without a
// toolpath gives null.
std::shared_ptr<Tool> toolAtCurrentLine(AppState& app) {
  const MachineJob& job = app.machine.machineJob;
  const std::int64_t sent = app.machine.controller.jobSent;
  if (sent < 0 || sent >= static_cast<std::int64_t>(job.programLines.size())) return nullptr;
  const std::int64_t line = job.programLines[static_cast<std::size_t>(sent)];
  if (line < 0 || line >= static_cast<std::int64_t>(job.lines.size())) return nullptr;
  const std::int64_t toolpath = job.lines[static_cast<std::size_t>(line)].toolpath;
  if (toolpath < 0 || toolpath >= static_cast<std::int64_t>(job.toolpaths.size())) return nullptr;
  const ToolpathPtr& owner = job.toolpaths[static_cast<std::size_t>(toolpath)];
  return owner ? owner->tool : nullptr;
}

void startToolChangeProbe(AppState& app) {
  MachineSideState& m = app.machine;
  m.tcTool = toolAtCurrentLine(app);
  if (!m.tcTool) m.tcTool = newTool("Tool", tkEndMill, probeToolDiameter(app));
  // Raises the state to at least 1 and leaves a higher one as it is.
  m.tcProbeState = std::max<std::int64_t>(1, m.tcProbeState);
  const bool onBed = app.doc && app.doc->job.zZero == zzMachineBed;
  showStatus(app, onBed ? "Tool changed: probe Z with it (plate flat on the bed beside the stock, "
                          "lip up), then complete the change to resume"
                        : "Tool changed: probe Z with it (plate under the tool, lip up), then "
                          "complete the change to resume");
  app.redrawRequest = true;
}

void probeZForToolChange(AppState& app) {
  if (!machineMayRun(app, maGcode)) return;
  // Set before the probe starts, so that code run by startZProbe already sees it, and taken back
  // when no probe is pending afterwards.
  app.machine.tcProbing = true;
  startZProbe(app);
  if (app.machine.probing.zProbePending == 0) app.machine.tcProbing = false;
}

void setOriginAtTool(AppState& app) {
  if (!machineMayRun(app, maGcode)) return;
  const std::int64_t axes[] = {0, 1};
  sendGcode(app, zeroAxesCommand(0, axes));
  sendGcode(app, "$#");
  app.machine.stockPlaced = true;
  showStatus(app,
             "Job origin set at the tool: the stock is placed; set Z with a probe, or Zero Z "
             "with the tool at the stock's top");
  app.redrawRequest = true;
}

// Accepts CR, LF and CR LF line ends and joins the lines for which lineCode leaves something into
// one program. A macro without such lines ends before the guard, so it shows no refusal.
void runMacro(AppState& app, const MachineMacro& macro) {
  std::string text;
  std::size_t start = 0;
  const std::string& gcode = macro.gcode;
  // The comparison includes the size so that a last line without a line end is handled; an empty
  // macro takes one harmless pass.
  while (start <= gcode.size()) {
    std::size_t end = gcode.find_first_of("\r\n", start);
    if (end == std::string::npos) end = gcode.size();
    const std::string code = lineCode(std::string_view(gcode).substr(start, end - start));
    if (!code.empty()) text += (text.empty() ? "" : "\n") + code;
    if (end < gcode.size() && gcode[end] == '\r' && end + 1 < gcode.size() &&
        gcode[end + 1] == '\n')
      ++end;
    start = end + 1;
  }
  if (text.empty() || !machineMayRun(app, maGcode)) return;
  sendGcode(app, text);
}

std::string feedRateText(AppState& app, double rate) { return formatFeedRate(app, rate); }

bool homingOriginAtZero(const AppState& app) {
  if (app.machine.controller.firmware != fwGrblHal) return false;
  const std::optional<std::int64_t> value = controllerSettingInteger(app, 22);
  // Bit 3 has the value 8: a $22 of 9 means homing is on with the origin at the switch, a $22 of 1
  // means homing alone.
  return value && (*value & 8) != 0;
}

namespace {

// The way an axis' machine coordinates run from the controller's settings: Grbl's travel lies
// below 0 after homing; grblHAL's with the origin set at the home switch ($22 bit 3) runs up
// from it when the axis homes toward its negative end ($23), else down. 0 when the settings do
// not say.
std::int64_t directionFromSettings(const AppState& app, int axis) {
  if (!homingEnabled(app)) return 0;
  if (!homingOriginAtZero(app)) return -1;
  const std::optional<std::int64_t> mask = controllerSettingInteger(app, 23);
  if (!mask) return 0;
  // Each axis has its own bit: a $23 of 3 gives 1 for X and Y and -1 for Z.
  return (*mask >> axis) & 1 ? 1 : -1;
}

}  // namespace

void updateAxisDirections(AppState& app) {
  MachineSideState& m = app.machine;
  if (!isConnected(app)) {
    m.axisDirection = {};
    m.homed = false;
    m.homeCountSeen = 0;
    m.prevMachineState = msDisconnected;
    return;
  }
  const MachineStatus& status = m.controller.status;
  if (m.controller.homeCount != m.homeCountSeen) {
    // A homing cycle was answered: the directions are learnt again.
    m.homeCountSeen = m.controller.homeCount;
    m.axisDirection = {};
    m.homed = m.controller.homeCount > 0;
  }
  // Comes after the count check so that a cycle ending in alarm leaves the machine not homed,
  // whatever the count said.
  if (m.prevMachineState == msHome && status.state != msHome) {
    // A homing cycle ended: the directions are learnt again, from where it left the machine.
    m.axisDirection = {};
    m.homed = status.state != msAlarm;
  }
  // Stored after the comparison above, which needs the state from the previous call.
  m.prevMachineState = status.state;
  if (!m.homed) return;
  for (int axis = 0; axis < 3; ++axis) {
    std::int64_t& d = m.axisDirection[static_cast<std::size_t>(axis)];
    // A direction once learnt is kept until the next homing or a lost connection, so later moves
    // do not change it.
    if (d == 0) d = directionFromSettings(app, axis);
    if (d != 0 || !status.hasMachinePos) continue;
    // Where the settings do not say, the sign of the position decides. Within half a millimetre of
    // 0 it says too little, so 0.3 leaves the direction open for a later call while -1 gives -1.
    if (status.machinePos[axis] > 0.5) d = 1;
    if (status.machinePos[axis] < -0.5) d = -1;
  }
}

}  // namespace torlen
