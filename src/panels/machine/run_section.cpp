/*
 * Draws the Run section: the job buttons, progress, reasons against starting, framing, the
 * tool-change prompt, and saving or resuming a job. Everything is judged anew each frame from the
 * controller's copy and the loaded job, and clicks go to the job and machine control calls. The
 * parts are drawn in a fixed order and most draw nothing when they do not apply, so the section
 * grows and shrinks with the job's state.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/common/common.h"
#include "machine/grblprotocol/grblprotocol.h"
#include "machinejobs/jobbuild/jobbuild.h"
#include "machinejobs/jobfiles/jobfiles.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "machinejobs/probing/probing.h"
#include "panels/machine/machine.h"
#include "state/app_state.h"
#include "toolpaths/machining_time.h"
#include "tools/tool.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

void runNote(UiContext& ui, const std::string& text, bool muted) {
  paragraph(ui, text, muted, 0, {});
  reportLabel(ui, text, ui.lastRect);
}

// A warning with its icon, reported as a label's text is.
void warnLine(UiContext& ui, const std::string& text) {
  iconParagraph(ui, text, icWarning, {});
  reportLabel(ui, text, ui.lastRect);
}

// The job's state is read once before the buttons, so a click on Start does not change which of
// the others are drawn in the same frame.
void runButtons(AppState& app, UiContext& ui) {
  const ControllerState& c = app.machine.controller;
  const bool running = c.job == jsRunning, paused = c.job == jsPaused;
  // Start needs a connection, a loaded program and no active job. The finer reasons are listed by
  // startRefusals and do not grey the button.
  const bool startable =
      c.conn == csConnected && !app.machine.machineJob.program.empty() && !jobActive(app);
  row(ui, rowPx(ui), {-1, -1, -1});
  if (button(ui, "Start", bkPrimary, icPlay, 0, !startable)) startMachineJob(app);
  // Resume takes Pause's place while paused, so the row keeps three cells in every state.
  if (paused) {
    if (button(ui, "Resume", bkNormal, icPlay)) resumeJob(app);
  } else if (button(ui, "Pause", bkNormal, icPause, 0, !running)) {
    pauseJob(app);
  }
  if (button(ui, "Stop", bkDanger, icStop, 0, !running && !paused)) stopJob(app);
  endRow(ui);
}

void progressRows(AppState& app, UiContext& ui) {
  const ControllerState& c = app.machine.controller;
  // Also guards the division below when no job has been sent.
  if (c.jobTotal <= 0) return;
  const double fraction = static_cast<double>(c.jobAcked) / static_cast<double>(c.jobTotal);
  const std::string line =
      "Line " + std::to_string(c.jobAcked) + " of " + std::to_string(c.jobTotal);
  progressBar(ui, fraction, line);
  reportLabel(ui, line, ui.lastRect);
  // Time spent paused is taken off: 600 s since the start with 90 s paused shows as 510 s. The
  // clamp keeps a small mismatch between the two from showing a negative time.
  std::string times = "Elapsed " + formatDuration(std::max(0.0, c.jobElapsed - c.jobPaused));
  const double left = remainingJobSeconds(app);
  // A negative value means there is no estimate, so the text ends after the elapsed time.
  if (left >= 0) times += ", remaining " + formatDuration(left);
  runNote(ui, times, true);
  if (c.job == jsPaused && !c.pauseReason.empty()) runNote(ui, c.pauseReason, false);
  if (c.jobErrors > 0) {
    std::string errors = std::to_string(c.jobErrors) + " error(s)";
    if (!c.lastError.empty()) errors += ", the last: " + c.lastError;
    warnLine(ui, errors);
  }
}

// What Start would refuse, from the same checks it makes.
void startRefusals(AppState& app, UiContext& ui) {
  const MachineSideState& m = app.machine;
  // With no program or with a job under way there is no start to judge, and the checks below are
  // skipped.
  if (m.machineJob.program.empty() || jobActive(app)) return;
  if (const std::vector<std::string> picks = pendingToolPicks(app); !picks.empty()) {
    std::string joined;
    // The separator goes in before each pick but the first: two picks A and B give "A, B".
    for (const std::string& pick : picks) joined += (joined.empty() ? "" : ", ") + pick;
    warnLine(ui, "Pick the tool for " + joined + " (Job section)");
  }
  // The state is looked at only while connected, as it could otherwise be left from an earlier
  // connection.
  if (m.controller.conn == csConnected && m.controller.status.state == msAlarm)
    warnLine(ui, startStateRefusal(msAlarm, m.controller.checkMode));
  if (softLimitsActive(app)) {
    const SoftLimitCheck limits = checkSoftLimits(app);
    if (limits.applies) {
      // The limit check speaks up even when the job fits, but then as a muted note and not a
      // warning.
      if (limits.inside)
        runNote(ui, limits.message, true);
      else
        warnLine(ui, limits.message);
    }
  }
  if (const std::string path = checkStartPath(app); !path.empty()) warnLine(ui, path);
}

// tcProbeState drives the left button: 0 offers Tool changed, 1 offers Probe Z, and any other
// value shows Tool changed greyed. Completing the change is possible in each of these states.
void toolChangePrompt(AppState& app, UiContext& ui) {
  if (!atToolChangePause(app)) return;
  // There may be no tool for the current line, and the prompt then says "the next tool".
  const std::shared_ptr<Tool> tool = toolAtCurrentLine(app);
  runNote(ui, "Load " + (tool ? tool->name : std::string("the next tool")), false);
  MachineSideState& m = app.machine;
  row(ui, rowPx(ui), {-1, -1});
  if (m.tcProbeState == 1) {
    if (button(ui, "Probe Z", bkNormal, icProbe)) probeZForToolChange(app);
  } else if (button(ui, "Tool changed", bkNormal, icTool, 0, m.tcProbeState != 0)) {
    startToolChangeProbe(app);
  }
  if (button(ui, "Complete the tool change", bkPrimary)) continueAfterToolChange(app);
  endRow(ui);
}

void resumeChoice(AppState& app, UiContext& ui) {
  MachineSideState& m = app.machine;
  if (m.savedJobJson.empty()) return;
  // Entry 0 is the stopping point, so the saved toolpaths start at 1: choosing the second toolpath
  // stores 2 in resumeToolpath.
  std::vector<std::string> items = {"Where it stopped"};
  for (const std::string& name : savedToolpathNames(app)) items.push_back(name);
  // The stored choice may come from a job with more toolpaths; clamping keeps it a valid index for
  // the label below. The list always has at least one entry, so the range is never empty.
  std::int64_t index =
      std::clamp<std::int64_t>(m.resumeToolpath, 0, static_cast<std::int64_t>(items.size()) - 1);
  const bool chosen = comboRow(ui, "Resume from", index, items, static_cast<int>(items.size()),
                               90 * ui.scale, jobActive(app) || fileJobBusy(app));
  reportLabel(ui, items[static_cast<std::size_t>(index)], ui.lastRect);
  // The resume is prepared only on a new choice, not in every frame.
  if (chosen) {
    m.resumeToolpath = index;
    prepareResume(app);
  }
}

}  // namespace

void runSection(AppState& app) {
  if (!sectionHeader(app, "Run", "runrun", icPlay, true)) return;
  UiContext& ui = *app.ui;
  MachineSideState& m = app.machine;
  const ControllerState& c = m.controller;
  runButtons(app, ui);
  progressRows(app, ui);
  startRefusals(app, ui);
  // A local copy, as the tick shows what the controller reports. A click only asks for the change,
  // and the tick follows the controller's copy.
  bool check = c.checkMode;
  if (tickBox(ui, "Check mode: run without moving ($C)", check, c.conn != csConnected))
    toggleCheckMode(app);
  tickBox(ui, "Switch to the Machine view when a job starts", m.switchToMachineView);
  row(ui, rowPx(ui), {-1});
  if (button(ui, "Frame job", bkNormal, icNone, 0,
             c.conn != csConnected || m.machineJob.program.empty() || jobActive(app)))
    frameJob(app);
  endRow(ui);
  if (!m.machineJob.program.empty())
    if (const std::string notice = frameNotice(app); !notice.empty()) runNote(ui, notice, true);
  toolChangePrompt(app, ui);
  // Saving at this point is offered only while paused, when the job has a line to resume from.
  if (c.job == jsPaused) {
    row(ui, rowPx(ui), {-1});
    if (button(ui, "Save job at this point...", bkNormal, icSave, 0, fileJobBusy(app))) {
      static const std::string kTypes[] = {".torlenjob"};
      chooseSaveFile(app, foSaveJob, kTypes, savedJobDefaultName(app), "");
    }
    endRow(ui);
  }
  resumeChoice(app, ui);
  space(ui, 4 * ui.scale);
}

}  // namespace torlen
