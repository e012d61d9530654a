/*
 * Draws the controls for running the spindle and coolant by hand. Rows are rebuilt from
 * app.machine on each call, and a click goes straight out as a spindle call or a single realtime
 * byte. The lit buttons follow the accessories the controller reports, not the last click, so they
 * change when its status does.
 */
#include <cstdint>
#include <string>

#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "panels/machine/machine.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

constexpr std::uint8_t kFloodToggle = 0xA0;
constexpr std::uint8_t kMistToggle = 0xA1;

// The letter may stand anywhere in the reported text: "SF" lights both CW and Flood.
bool lit(const AppState& app, char letter) {
  return app.machine.controller.status.accessories.find(letter) != std::string::npos;
}

}  // namespace

void spindleSection(AppState& app) {
  if (!sectionHeader(app, "Spindle", "mcspindle", icSpindle, true)) return;
  UiContext& ui = *app.ui;
  const MachineProfile profile = currentMachineProfile(app);
  // A laser profile leaves here, before any speed field or button is drawn.
  if (profile.laser) {
    const std::string note = "Laser machine: the job sets the power";
    paragraph(ui, note, true, 0, {});
    reportLabel(ui, note, ui.lastRect);
    space(ui, 4 * ui.scale);
    return;
  }
  const bool connected = isConnected(app);
  MachineSideState& m = app.machine;
  numberRow(ui, "Speed", m.spindleSpeed, 0, profile.spindleMax, 100, 0, "rpm", 70 * ui.scale);
  // Rows of whole labels: a narrow panel puts fewer to a row.
  const FittedButton spindle[] = {{"CW", "CW", {}, icNone, {}, lit(app, 'S')},
                                  {"CCW", "CCW", {}, icNone, {}, lit(app, 'C')},
                                  {"Off", "Off", {}, icNone, {}, false}};
  switch (fittedButtons(ui, spindle, 3, !connected)) {
    case 0:
      spindleOn(app, true);
      break;
    case 1:
      spindleOn(app, false);
      break;
    case 2:
      spindleOff(app);
      break;
    default:
      break;
  }
  const FittedButton coolant[] = {{"Flood", "Flood", {}, icNone, {}, lit(app, 'F')},
                                  {"Mist", "Mist", {}, icNone, {}, lit(app, 'M')}};
  const std::int64_t toggled = fittedButtons(ui, coolant, 2, !connected);
  // A negative index means no click. Both bytes are toggles, so clicking a lit button sends the
  // same byte as clicking an unlit one.
  if (toggled >= 0) sendRealtime(app, toggled == 0 ? kFloodToggle : kMistToggle);
  space(ui, 4 * ui.scale);
}

}  // namespace torlen
