#include <algorithm>

#include "base/date_text.h"
#include "machine/machinejob/machinejob.h"
#include "machinejobs/jobbuild/jobbuild.h"
#include "machinejobs/jobfiles/jobfiles.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "machinejobs/probing/probing.h"
#include "platform/platform.h"
#include "state/app_state.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/motion/motion.h"
#include "ui/core/context.h"

namespace torlen {

namespace {

// The motion settings the profile keeps, in this order.
constexpr std::int64_t kKeptMotionSettings[] = {110, 111, 112, 120, 121, 122, 11};

void takeConsole(AppState& app, ControllerLink& link) {
  std::vector<ConsoleLine> lines = takeConsoleLines(link);
  if (lines.empty()) return;
  auto& console = app.machine.consoleLines;
  for (ConsoleLine& line : lines) console.push_back(std::move(line));
  if (console.size() > kConsoleLimit) {
    const std::size_t cut = console.size() - kConsoleKeep;
    console.erase(console.begin(), console.begin() + static_cast<std::ptrdiff_t>(cut));
    app.machine.consoleDropped += static_cast<std::int64_t>(cut);
  }
  app.redrawRequest = true;
}

void notePositionSample(AppState& app, const ControllerState& now) {
  MachineSideState& m = app.machine;
  if (now.conn != csConnected) {
    m.positionSampleCount = 0;
    return;
  }
  if (now.statusCount != m.controller.statusCount && now.status.hasWorkPos) {
    PositionSample sample;
    sample.time = now.lastStatusAt;
    for (int axis = 0; axis < 3; ++axis) {
      sample.work[axis] = now.status.workPos[axis];
      sample.machinePos[axis] =
          now.status.hasMachinePos ? now.status.machinePos[axis] : now.status.workPos[axis];
    }
    if (m.positionSampleCount == 2) m.positionSamples[0] = m.positionSamples[1];
    m.positionSampleCount = std::min<std::int64_t>(m.positionSampleCount + 1, 2);
    m.positionSamples[static_cast<std::size_t>(m.positionSampleCount - 1)] = sample;
  }
}

// "; last line acknowledged: A of N" for a job that ended early, counted as the Run tab counts
// ("Line A of N"): the program lines sent, pause points left out.
std::string whereJobStopped(const AppState&, const ControllerState& now) {
  return "; last line acknowledged: " + std::to_string(now.jobAcked) + " of " +
         std::to_string(now.jobTotal);
}

void reportJobChange(AppState& app, const ControllerState& now) {
  switch (now.job) {
    case jsRunning:
      showStatus(app, "Job running");
      break;
    case jsPaused:
      showStatus(app, "Job paused: " + now.pauseReason);
      break;
    case jsDone:
      showStatus(app, "Job finished in " + formatDuration(now.jobElapsed));
      break;
    case jsFailed:
      showStatus(app, "Job failed: " + now.jobMessage + whereJobStopped(app, now));
      break;
    case jsStopped:
      showStatus(app, "Job stopped" + whereJobStopped(app, now));
      break;
    default:
      break;
  }
}

void keepMotionSettings(AppState& app) {
  std::vector<MotionSetting> pairs;
  for (std::int64_t number : kKeptMotionSettings) {
    const auto found = app.machine.controllerSettings.find(number);
    if (found != app.machine.controllerSettings.end()) pairs.push_back({number, found->second});
  }
  if (pairs.size() != std::size(kKeptMotionSettings)) return;
  if (!motionLimitsValid(motionLimitsFromGrbl(app.machine.controllerSettings))) return;
  const std::string today = formatIsoDate(dateTimeNow());
  currentMachineProfile(app);
  MachineProfile& profile = app.machines[static_cast<std::size_t>(app.machine.selectedMachine)];
  if (profile.motion == pairs && profile.motionSaved == today) return;
  profile.motion = std::move(pairs);
  profile.motionSaved = today;
  commitMachines(app);
}

// A paused job's position at rest, from the first report after it stopped moving: resuming
// returns there when the machine was moved meanwhile. A report can say Idle while the moves sent
// ahead of the pause wait in the planner, not yet begun; one that counts came after the pause
// (an earlier one can predate the answers to the last lines), has nothing in flight and, where
// the controller reports its planner, the planner empty.
void noteRestPosition(AppState& app, const ControllerState& now) {
  MachineSideState& m = app.machine;
  if (now.conn != csConnected)
    m.plannerFreeMost = 0;
  else if (now.status.hasBuffer)
    m.plannerFreeMost = std::max(m.plannerFreeMost, now.status.plannerFree);
  if (now.job != jsPaused || now.conn != csConnected) {
    m.restNoted = false;
    return;
  }
  if (m.restNoted || now.status.state != msIdle || !now.status.hasWorkPos) return;
  if (now.statusCount == m.controller.statusCount || now.statusCount <= now.pauseStatusCount ||
      now.inFlight > 0)
    return;
  if (now.status.hasBuffer && now.status.plannerFree < m.plannerFreeMost) return;
  m.restNoted = true;
  for (int axis = 0; axis < 3; ++axis) m.restPos[axis] = now.status.workPos[axis];
}

}  // namespace

void runStateMonitor(AppState& app) {
  MachineSideState& m = app.machine;
  ControllerLink& link = machineLink(app);
  takeBuiltJob(app);
  applyFileJobResult(app);

  ControllerState now = controllerSnapshot(link);
  takeConsole(app, link);

  if (now.statusCount == m.controller.statusCount) {
    if (now.conn != m.controller.conn || now.job != m.controller.job ||
        now.jobAcked != m.controller.jobAcked)
      app.redrawRequest = true;
  } else {
    app.redrawRequest = true;
  }
  notePositionSample(app, now);
  if (now.conn == csConnected && m.positionSampleCount == 2) {
    const PositionSample& older = m.positionSamples[0];
    const PositionSample& newer = m.positionSamples[1];
    if (older.work != newer.work && linkClock(link) - newer.time < 0.45) app.redrawRequest = true;
  }

  if (now.conn != m.lastConn) {
    if (now.conn == csDisconnected) {
      showStatus(app,
                 now.connectError.empty() ? "Disconnected from the machine" : now.connectError);
      if (app.view.activeView == 2) app.view.activeView = 1;
      m.disconnectAfterJob = false;
    } else if (now.conn == csConnected) {
      showStatus(app, "Connected: " + firmwareVersionText(now.firmware, now.version) + " on " +
                          now.portText);
      m.pendingSettingEdits.clear();
      m.stockPlaced = false;
      app.view.activeView = 2;
    }
    m.lastConn = now.conn;
  }

  // X sends no button release to a window that lost the focus or was minimised meanwhile, nor
  // after the server ended the pointer grab (the UI context then counts the button as up).
  const bool held = app.ui && app.ui->buttonsHeld[kLeftButton] &&
                    !(app.window && (!app.window->focused || isMinimized(*app.window)));
  if (m.heldJogButton != 0 && !held) {
    m.heldJogButton = 0;
    postJogCancel(link);
    m.jogPending = false;
    app.redrawRequest = true;
  }
  // A key held to jog has no release to come once the window lost the focus or was minimised.
  if (m.heldJogKey != 0 && app.window && (!app.window->focused || isMinimized(*app.window)))
    endKeyboardJog(app);

  if (now.conn == csConnected) {
    currentMachineProfile(app);
    MachineProfile& profile = app.machines[static_cast<std::size_t>(m.selectedMachine)];
    if (now.wcs != profile.wcs) {
      profile.wcs = now.wcs;
      commitMachines(app);
    }
  }

  if (now.job != m.lastJob) {
    reportJobChange(app, now);
    m.lastJob = now.job;
    if (now.job != jsPaused) {
      m.tcProbeState = 0;
      m.tcTool = nullptr;
      m.tcProbing = false;
    }
    if (now.job < jsRunning || now.job > jsStopping) m.shownTool = nullptr;
  }

  if (now.settingsVersion != m.settingsSeen) {
    ControllerSettings settings = settingsSnapshot(link);
    m.controllerSettings = std::move(settings.values);
    m.controllerSettingInfo = std::move(settings.info);
    m.settingsSeen = now.settingsVersion;
    app.redrawRequest = true;
    if (now.conn == csConnected) keepMotionSettings(app);
  }

  const bool active = now.job == jsRunning || now.job == jsPaused || now.job == jsStopping;
  if (m.disconnectAfterJob && (!active || linkClock(link) >= m.disconnectBy)) {
    // A job that did not end in time is aborted: its hold, then the reset, before the close.
    m.disconnectAfterJob = false;
    if (active || now.status.state == msRun || now.status.state == msJog ||
        now.status.state == msHome)
      postAbort(link);
    postDisconnect(link);
  }

  noteRestPosition(app, now);
  m.controller = std::move(now);
  m.connected = m.controller.conn == csConnected;
  updateProbing(app);

  if (m.controller.conn != csDisconnected &&
      (m.controller.job == jsRunning || m.controller.status.state == msRun ||
       m.controller.status.state == msJog || m.controller.status.state == msHome))
    app.redrawRequest = true;
}

}  // namespace torlen
