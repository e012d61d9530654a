/*
 * Sends the single commands for work zero, spindle, homing and unlocking. Those sent as G-code
 * first ask machineMayRun for the matching action, whereas sendRealtime only needs a connection
 * that is not closed, because real-time bytes must also get through while the machine is moving.
 */
#include <cmath>

#include "machine/grblprotocol/grblprotocol.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "state/app_state.h"

namespace torlen {

void setWorkZero(AppState& app, std::span<const std::int64_t> axes) {
  if (!machineMayRun(app, maGcode)) return;
  sendGcode(app, zeroAxesCommand(0, axes));
  // Asks the controller to report its stored offsets, which the previous command has just changed.
  sendGcode(app, "$#");
  for (std::int64_t axis : axes)
    if (axis == 0 || axis == 1) app.machine.stockPlaced = true;
}

void spindleOn(AppState& app, bool clockwise) {
  const double speed = app.machine.spindleSpeed;
  if (std::isnan(speed) || std::isinf(speed)) {
    showStatus(app, "Spindle not started: the speed is not a number");
    return;
  }
  if (!machineMayRun(app, maGcode)) return;
  // A negative speed is sent as S0.
  sendGcode(app,
            std::string(clockwise ? "M3" : "M4") + " S" + formatCompact(speed > 0 ? speed : 0, 0));
}

void spindleOff(AppState& app) {
  if (!machineMayRun(app, maGcode)) return;
  sendGcode(app, "M5");
}

void sendRealtime(AppState& app, std::uint8_t byte) {
  if (app.machine.controller.conn == csDisconnected) return;
  postRealtime(byte, machineLink(app));
  app.redrawRequest = true;
}

void homeMachine(AppState& app) {
  if (!machineMayRun(app, maHome)) return;
  sendGcode(app, "$H");
}

void unlockMachine(AppState& app) {
  if (!machineMayRun(app, maUnlock)) return;
  sendGcode(app, "$X\nG90");
}

}  // namespace torlen
