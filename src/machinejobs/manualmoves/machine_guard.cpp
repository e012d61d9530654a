#include "machine/grblprotocol/grblprotocol.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "state/app_state.h"

namespace torlen {

namespace {

bool guardAllowsState(MachineAction action, MachineState state) {
  switch (action) {
    // grblHAL's tool-change state takes jogs and probing moves: the tool is changed and
    // measured there.
    case maJog:
      return state == msIdle || state == msJog || state == msTool;
    case maGcode:
      return state == msIdle || state == msTool;
    case maHome:
    case maUnlock:
      return state == msIdle || state == msAlarm;
  }
  return false;
}

std::string guardRefusal(MachineState state) {
  if (state == msRun || state == msJog || state == msHome) return "Still moving; please wait";
  if (state == msAlarm) return "The machine is in alarm: unlock ($X) or home ($H) first";
  return "Not sent: the machine is " + std::string(machineStateName(state));
}

}  // namespace

bool machineMayRun(AppState& app, MachineAction action) {
  if (!isConnected(app)) return false;
  const JobState job = app.machine.controller.job;
  const MachineState state = machineState(app);
  const bool jobMoving = job == jsRunning || job == jsStopping;
  if (state == msTool && !jobMoving && app.machine.controller.inFlight > 0 &&
      (action == maJog || action == maGcode)) {
    // What is sent now would wait behind the job's lines in the controller's buffer.
    showStatus(app,
               "Not sent: the controller holds for the tool change with job lines in its "
               "buffer; complete the tool change first");
    return false;
  }
  if (!jobMoving && guardAllowsState(action, state)) return true;
  if (action == maJog) return false;
  showStatus(app, jobMoving ? "Still running a job; please wait" : guardRefusal(state));
  return false;
}

bool jobPausedAtRest(const AppState& app) {
  const MachineState state = app.machine.controller.status.state;
  return app.machine.controller.job == jsPaused && (state == msIdle || state == msJog);
}

bool atToolChangePause(const AppState& app) {
  // grblHAL holds a tool change in a state of its own, in which it jogs and probes too.
  const bool toolState =
      app.machine.controller.job == jsPaused && app.machine.controller.status.state == msTool;
  if (!jobPausedAtRest(app) && !toolState) return false;
  std::string reason = app.machine.controller.pauseReason;
  for (char& c : reason)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return reason.find("tool") != std::string::npos;
}

}  // namespace torlen
