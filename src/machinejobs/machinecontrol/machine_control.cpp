/*
 * Turns the user's machine actions into requests posted to the controller link, and keeps the
 * machine list and its selection valid. Most decisions read the controller state held in
 * app.machine, while the key watch takes its own snapshot from the link. Pausing, stopping and
 * disconnecting depend on whether a job is active, since a job has to end before its connection
 * does. commitMachines is the common way to store profile edits together with the name of the
 * selected machine.
 */
#include <algorithm>
#include <cmath>

#include "base/date_text.h"
#include "commands/files/files.h"
#include "machine/controllerlink/controllerlink_steps.h"
#include "machine/grblprotocol/grblprotocol.h"
#include "machine/realtime_bytes.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "platform/platform.h"
#include "post/readback/gcode_times.h"
#include "state/app_state.h"
#include "state/settings/settings.h"
#include "state/units/units.h"
#include "ui/logview/logview.h"

namespace torlen {

namespace {

bool machineMoving(MachineState state) {
  return state == msRun || state == msJog || state == msHome;
}

void clearToolChangePrompt(AppState& app) {
  app.machine.tcProbeState = 0;
  app.machine.tcTool = nullptr;
  app.machine.tcProbing = false;
}

}  // namespace

// A link set on the app takes precedence over the program-wide one. Callers get a reference, so
// the link has to outlive whatever keeps it.
ControllerLink& machineLink(AppState& app) {
  return app.machine.link ? *app.machine.link : programLink();
}

bool isConnected(const AppState& app) { return app.machine.controller.conn == csConnected; }

MachineState machineState(const AppState& app) {
  // The last status can outlive its connection, so it counts only while connected.
  return isConnected(app) ? app.machine.controller.status.state : msDisconnected;
}

bool jobActive(const AppState& app) { return jobActive(app.machine.controller.job); }

bool canJog(const AppState& app) {
  // The machine must be idle or already jogging, and a job may be active only if it is paused.
  const MachineState state = machineState(app);
  return isConnected(app) && (state == msIdle || state == msJog) &&
         (!jobActive(app) || app.machine.controller.job == jsPaused);
}

std::int64_t machineJobState(const AppState& app) {
  return jobActive(app) ? app.machine.controller.job : 0;
}

std::string machineJobFileName(const AppState& app) {
  const MachineJob& job = app.machine.machineJob;
  return job.source == jsrProgramFile && !job.path.empty() ? job.path : job.name;
}

double remainingJobSeconds(const AppState& app) {
  const ControllerState& c = app.machine.controller;
  const std::vector<double>& lineSeconds = app.machine.machineJob.lineSeconds;
  // The times are looked up by line, so they are usable only with exactly one per line of the job;
  // -1 stands for no estimate. Below, paused time is taken off the elapsed time.
  if (!jobActive(app) || static_cast<std::int64_t>(lineSeconds.size()) != c.jobTotal) return -1;
  return remainingSeconds(lineSeconds, c.jobAcked, c.sinceAck, c.jobElapsed - c.jobPaused,
                          c.job == jsPaused);
}

MachineProfile currentMachineProfile(AppState& app) {
  // Despite returning a copy, this changes the app: an empty list gets a first machine and the
  // selection is clamped, so with 3 machines a selection of 7 becomes 2. Callers rely on that
  // before they index app.machines.
  if (app.machines.empty()) app.machines.push_back(newMachineProfile("My machine"));
  const auto last = static_cast<std::int64_t>(app.machines.size()) - 1;
  app.machine.selectedMachine = std::clamp<std::int64_t>(app.machine.selectedMachine, 0, last);
  return app.machines[static_cast<std::size_t>(app.machine.selectedMachine)];
}

void commitMachines(AppState& app) {
  if (app.machines.empty()) app.machines.push_back(newMachineProfile("My machine"));
  // Stamping comes before writing so that the stamps reach the file. The settings keep the
  // machine's name and not its index, and initMachineSide searches for that name at the next
  // start.
  stampMachineChanges(app.machines);
  writeMachineProfiles(app);
  app.settings.lastMachine = currentMachineProfile(app).name;
  saveSettings(app);
}

bool selectMachine(AppState& app, std::int64_t index) {
  // The monitor keeps the connected machine's work offsets and motion settings in the selected
  // profile, and manual moves read their travel from it: while a connection exists the
  // selection stays with the machine it was made for.
  if (app.machine.controller.conn != csDisconnected && index != app.machine.selectedMachine) {
    showStatus(app, kDisconnectFirst);
    return false;
  }
  // The index may be out of range; the next call clamps it before anything is stored.
  app.machine.selectedMachine = index;
  currentMachineProfile(app);
  commitMachines(app);
  return true;
}

void initMachineSide(AppState& app) {
  app.machines = loadMachines(machinesFile(app)).profiles;
  rememberMachinesFile(app);
  ensureUids(app.machines, "machine",
             [](const MachineProfile& profile) { return nameKey(profile.name); });
  // The hashes are kept under the uids, so this has to follow ensureUids.
  for (const MachineProfile& profile : app.machines)
    rememberItemHash("machine", profile.uid, machineFingerprint(profile));
  // The flag is saved with the settings, so the demo machines are added once and don't return
  // after the user deletes them.
  if (!app.settings.demoMachinesAdded) {
    ensureDemoMachines(app.machines);
    app.settings.demoMachinesAdded = true;
    stampMachineChanges(app.machines);
    writeMachineProfiles(app);
    saveSettings(app);
  }
  app.machine.selectedMachine = 0;
  // No match leaves the first machine selected; if several share the name, the last one wins.
  for (std::size_t i = 0; i < app.machines.size(); ++i)
    if (app.machines[i].name == app.settings.lastMachine)
      app.machine.selectedMachine = static_cast<std::int64_t>(i);
  app.machine.consoleView = newLogViewState();
  startConsoleLog(app);
  app.machine.switchToMachineView = true;
  app.machine.runChoice = rcVisible;
  app.machine.spindleSpeed = currentMachineProfile(app).spindleRpm;
}

void sendGcode(AppState& app, const std::string& text) {
  if (!isConnected(app)) return;
  postGcode(text, machineLink(app));
  app.redrawRequest = true;
}

void pauseJob(AppState& app) { postHold(machineLink(app)); }

void continueAfterToolChange(AppState& app) {
  MachineSideState& m = app.machine;
  if (m.tcTool) {
    m.shownTool = m.tcTool;
    const std::vector<std::int64_t>& entries = m.machineJob.programLines;
    const std::int64_t sent = m.controller.jobSent;
    // jobSent counts program lines, and programLines turns that into a position in
    // lineFirstSegment. A count out of range or a negative entry starts the search at 0.
    const std::int64_t from =
        sent >= 0 && sent < static_cast<std::int64_t>(entries.size())
            ? std::max<std::int64_t>(entries[static_cast<std::size_t>(sent)], 0)
            : 0;
    m.shownToolUntil = -1;
    // Looks for the first line from there on that has a segment: from 4, with -1 at 4 and 5 and
    // 120 at 6, shownToolUntil becomes 120. It stays -1 if no later line has one.
    for (auto line = static_cast<std::size_t>(from); line < m.lineFirstSegment.size(); ++line)
      if (m.lineFirstSegment[line] != -1) {
        m.shownToolUntil = m.lineFirstSegment[line];
        break;
      }
  }
  // Must come after the block above, because it sets tcTool to null.
  clearToolChangePrompt(app);
  resumeJob(app);
}

void resumeJob(AppState& app) {
  const ControllerState state = app.machine.controller;
  if (state.job == jsPaused && state.status.state == msIdle && isConnected(app)) {
    const MachineProfile profile = currentMachineProfile(app);
    const MachineSideState& m = app.machine;
    bool moved = false;
    // One axis off by more than 0.01 is enough: a rest position of 10 and a reading of 10.02 count
    // as moved, 10.005 does not. Without a noted rest position the machine counts as not moved.
    for (int axis = 0; axis < 3; ++axis)
      moved =
          moved || (m.restNoted && std::abs(state.status.workPos[axis] - m.restPos[axis]) > 0.01);
    if (moved) {
      // The next program line starts from where the job stopped, not from where the machine
      // was moved to.
      const std::string travel = travelProgram(app, "Resume", m.restPos, profile.jogFeedZ);
      // Without a travel program nothing is posted and the job stays paused.
      if (travel.empty()) return;
      // The travel sets modes of its own, so the words that restore the program's modes follow it
      // in the same text, ahead of the resume.
      postGcode(travel + modalWordsAfter(m.machineJob, state.jobSent), machineLink(app));
      postResume(machineLink(app));
      return;
    }
    // The safe height is above the stock's top, which lies above the work zero when the zero is
    // on the bed.
    const double liftZ = currentStockTopZ(app) + profile.safeZ;
    // With the stock top at 0 and a safe height of 5, a tool at Z 2 is lifted to 5 and one already
    // at 5 is not. The small margin keeps rounding from causing a needless lift.
    const bool lift = state.status.workPos[2] < liftZ - 0.000001;
    std::string text;
    if (lift) text = "G90 G21\nG0 Z" + formatCompact(liftZ, 3) + "\n";
    // The lift changed the distance, units and motion modes; the program goes on with its own.
    if (lift || app.machine.machineJob.inches)
      text += modalWordsAfter(app.machine.machineJob, state.jobSent);
    if (!text.empty()) postGcode(text, machineLink(app));
  }
  // Also reached when the conditions above don't hold; the resume is then posted with no moves
  // before it.
  postResume(machineLink(app));
}

void stopJob(AppState& app) {
  clearToolChangePrompt(app);
  postStop(machineLink(app));
}

// Works from the given state and link alone, without the app, so that the key watch can call it
// with a snapshot of its own. A stop ends an active job, or aborts if there is none and the link
// is not disconnected. A hold pauses a running job through the link and otherwise goes straight to
// the controller.
void postMachineKey(const ControllerState& state, ControllerLink& link, bool stop) {
  const bool active = state.job == jsRunning || state.job == jsPaused || state.job == jsStopping;
  if (stop) {
    if (active)
      postStop(link);
    else if (state.conn != csDisconnected)
      postAbort(link);
  } else if (state.job == jsRunning) {
    postHold(link);
  } else if (state.conn == csConnected) {
    // '!' is Grbl's realtime feed hold. It is sent for a paused job as well, since only a running
    // one takes the branch above. A jog also gets a cancel, so that its remaining motion is
    // dropped and not just held.
    postRealtime('!', link);
    if (state.status.state == msJog) postRealtime(kJogCancel, link);
  }
}

void holdMachine(AppState& app) {
  postMachineKey(app.machine.controller, machineLink(app), false);
  app.redrawRequest = true;
}

void stopMachine(AppState& app) {
  if (jobActive(app)) clearToolChangePrompt(app);
  postMachineKey(app.machine.controller, machineLink(app), true);
  app.redrawRequest = true;
}

bool handleMachineInput(AppState& app, const InputEvent& event) {
  // The key is reported as handled in each case. With a watch in place only a redraw is due, as
  // acting here too would post the request twice.
  if (event.kind == ieKeyDown && event.key == keyPause) {
    if (app.machine.keyWatch)
      app.redrawRequest = true;  // the watch acted when the key went down
    else if (event.mods & keyModShift)
      stopMachine(app);
    else
      holdMachine(app);
    return true;
  }
  // The run-state monitor would end the jog too, but only in the frame after this one.
  const bool released = (event.kind == ieMouseUp && event.button == kLeftButton) ||
                        event.kind == ieCaptureLost || event.kind == ieFocusLost;
  if (app.machine.heldJogButton != 0 && released) {
    // Cleared before the cancel, so that a capture loss following the mouse release does not
    // cancel a second time.
    app.machine.heldJogButton = 0;
    jogCancel(app);
  }
  // A key held to jog in the Machine view ends with its own release, or when the window loses
  // the keyboard.
  const bool keyReleased = event.kind == ieKeyUp && event.key == app.machine.heldJogKey;
  if (app.machine.heldJogKey != 0 && (keyReleased || event.kind == ieFocusLost))
    endKeyboardJog(app);
  // Releases are passed on even when they ended a jog, so other handlers still see them.
  return false;
}

void watchMachineKeys(AppState& app) {
  if (!app.window) return;
  ControllerLink& link = machineLink(app);
  // The callback holds a reference to the link chosen here, so the link must outlive the watch,
  // and a link set on the app later is not picked up. It reads the state from the link at the key
  // press and doesn't wait for a frame to update the app's copy.
  app.machine.keyWatch =
      watchWindowKeys(*app.window, {keyPause}, [&link](KeyCode, std::uint8_t mods) {
        postMachineKey(controllerSnapshot(link), link, (mods & keyModShift) != 0);
      });
}

void disconnectMachine(AppState& app) {
  ControllerLink& link = machineLink(app);
  if (jobActive(app)) {
    // The controller would carry on with what it has planned; the job ends first.
    if (app.machine.controller.job != jsStopping) stopJob(app);
    // Nothing is disconnected on this path: the request is only noted, with a deadline on the
    // link's own clock. A job that is already stopping is not sent a second stop.
    app.machine.disconnectAfterJob = true;
    app.machine.disconnectBy = linkClock(link) + kDisconnectWait;
  } else {
    // The abort goes first, because it can't reach a moving machine once the disconnect has been
    // carried out.
    if (machineMoving(app.machine.controller.status.state) && isConnected(app)) postAbort(link);
    postDisconnect(link);
  }
  app.redrawRequest = true;
}

void softReset(AppState& app) {
  // Unlike sendGcode, this also goes out while the connection is still being set up.
  if (app.machine.controller.conn == csDisconnected) return;
  postRealtime(kSoftReset, machineLink(app));
  app.redrawRequest = true;
}

void clearMachineJob(AppState& app) { forgetMachineJob(app); }

std::string platformConnectionNote() { return {}; }

}  // namespace torlen
