#include "app/loop/quit_with_job.h"

#include "app/loop/dialog_answers.h"
#include "app/shell_clock.h"
#include "dialogs/app/app_dialogs.h"
#include "dialogs/common/common.h"
#include "machine/controllerlink/controllerlink.h"
#include "machine/controllerlink/controllerlink_steps.h"
#include "machinejobs/jobfiles/jobfiles.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "state/app_state.h"

namespace torlen {

namespace {

constexpr double kStopWaitSeconds = 2.0;

std::int64_t& quitState(AppState& app) { return app.unsavedPrompt.quitWithJob; }

void offerJobFile(AppState& app) {
  quitState(app) = 2;
  const std::string types[] = {".torlenjob"};
  chooseSaveFile(app, foSaveJob, types, savedJobDefaultName(app), "");
}

}  // namespace

void answerJobQuestion(AppState& app, std::string_view answer) {
  if (answer == "stop") {
    stopJob(app);
    if (app.unsavedPrompt.closeAction == "quit") {
      quitState(app) = 0;
      closeJobAsking(app, "quit", true);
    } else {
      quitState(app) = 5;
    }
  } else if (answer == "save") {
    holdJobToSave(app);
  }
}

void holdJobToSave(AppState& app) {
  if (machineJobState(app) == 1) pauseJob(app);
  quitState(app) = 1;
  showStatus(app, "Holding the job to save it");
}

void quitWithRunningJob(AppState& app) {
  switch (quitState(app)) {
    case 1: {
      const std::int64_t job = machineJobState(app);
      if (job == 2) {
        if (!fileJobBusy(app)) offerJobFile(app);
      } else if (job != 1) {
        quitState(app) = 0;
        showStatus(app, "The job ended before it held: nothing to save");
      }
      break;
    }
    case 2:
      if (fileChooserOpen(app) || app.fileChooser.systemDialogPending ||
          !app.fileChooser.chosenPath.empty())
        break;
      quitState(app) = 0;
      showStatus(app, "Not saved: the job is held and Torlen stays open");
      break;
    case 4:
      if (app.unsavedPrompt.closeAction == "quit") {
        quitState(app) = 0;
        closeJobAsking(app, "quit", true);
      } else {
        // The job file holds the job, so stopping it loses nothing; a held job would otherwise
        // keep the pending action waiting for ever.
        stopJob(app);
        quitState(app) = 5;
      }
      break;
    case 5: {
      if (jobActive(app)) break;
      // The job ends on the link before the controller reports the reset that ended it; the
      // link goes once a report shows the machine neither running nor held, or after 2 s.
      const MachineState state = app.machine.controller.status.state;
      if (isConnected(app) && (state == msRun || state == msHold)) {
        double& seen = app.unsavedPrompt.stopSeenAt;
        if (seen < 0) seen = shellNow();
        if (shellNow() < seen + kStopWaitSeconds) break;
      }
      app.unsavedPrompt.stopSeenAt = -1;
      quitState(app) = 0;
      if (isConnected(app)) disconnectMachine(app);
      clearMachineJob(app);
      const std::string action = app.unsavedPrompt.closeAction;
      closeJobAsking(app, action, true);
      openRequestedProject(app);
      break;
    }
    default:
      break;
  }
}

void jobFileChosen(AppState& app, const std::string& path) {
  if (quitState(app) != 2) {
    saveMachineJob(app, path);
    return;
  }
  quitState(app) = 3;
  if (!saveMachineJob(app, path)) quitState(app) = 0;
}

void stopMachineForExit(AppState& app) {
  ControllerLink& link = programLink();
  if (jobActive(app)) {
    stopJob(app);
    const double until = shellNow() + kStopWaitSeconds;
    app.machine.controller = controllerSnapshot(link);
    while (jobActive(app) && shellNow() < until) {
      shellSleep(10);
      app.machine.controller = controllerSnapshot(link);
    }
    // The link goes only once a report after the stop shows the machine neither running nor held.
    const std::int64_t reportsBefore = controllerSnapshot(link).statusCount;
    auto stopped = [&] {
      const ControllerState s = controllerSnapshot(link);
      return s.conn == csDisconnected ||
             (s.statusCount > reportsBefore && s.status.state != msRun && s.status.state != msHold);
    };
    while (!stopped() && shellNow() < until) shellSleep(10);
  }
  if (controllerSnapshot(link).conn != csDisconnected) postDisconnect(link);
  stopLink(link);
  stopConsoleLog(programConsoleLog());
  stopDiscovery();
}

}  // namespace torlen
