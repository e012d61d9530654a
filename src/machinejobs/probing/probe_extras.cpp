#include "machine/grblprotocol/grblprotocol.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "machinejobs/probing/probing.h"
#include "state/app_state.h"
#include "state/units/units.h"

namespace torlen {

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

void runMacro(AppState& app, const MachineMacro& macro) {
  std::string text;
  std::size_t start = 0;
  const std::string& gcode = macro.gcode;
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
  return value && (*value & 8) != 0;
}

void updateAxisDirections(AppState& app) {
  MachineSideState& m = app.machine;
  if (!isConnected(app)) {
    m.axisDirection = {};
    m.prevMachineState = msDisconnected;
    return;
  }
  const MachineStatus& status = m.controller.status;
  if (m.prevMachineState == msHome && status.state != msHome) m.axisDirection = {};
  m.prevMachineState = status.state;
  if (homingOriginAtZero(app)) {
    for (std::int64_t& d : m.axisDirection)
      if (d == 0) d = 1;
  } else if (status.hasMachinePos) {
    for (int axis = 0; axis < 3; ++axis) {
      if (m.axisDirection[axis] != 0) continue;
      if (status.machinePos[axis] > 0.5) m.axisDirection[axis] = 1;
      if (status.machinePos[axis] < -0.5) m.axisDirection[axis] = -1;
    }
  }
}

}  // namespace torlen
