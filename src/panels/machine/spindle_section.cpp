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

bool lit(const AppState& app, char letter) {
  return app.machine.controller.status.accessories.find(letter) != std::string::npos;
}

bool litButton(UiContext& ui, const std::string& text, bool selected, bool disabled) {
  const UiRect rect = nextRect(ui, rowPx(ui), 0);
  return buttonAt(ui, widgetId(ui, text), text, rect, bkNormal, icNone, disabled, selected);
}

}  // namespace

void spindleSection(AppState& app) {
  if (!sectionHeader(app, "Spindle", "mcspindle", icSpindle, true)) return;
  UiContext& ui = *app.ui;
  const MachineProfile profile = currentMachineProfile(app);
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
  row(ui, rowPx(ui), {-1, -1, -1});
  if (litButton(ui, "CW", lit(app, 'S'), !connected)) spindleOn(app, true);
  if (litButton(ui, "CCW", lit(app, 'C'), !connected)) spindleOn(app, false);
  if (litButton(ui, "Off", false, !connected)) spindleOff(app);
  endRow(ui);
  row(ui, rowPx(ui), {-1, -1});
  if (litButton(ui, "Flood", lit(app, 'F'), !connected)) sendRealtime(app, kFloodToggle);
  if (litButton(ui, "Mist", lit(app, 'M'), !connected)) sendRealtime(app, kMistToggle);
  endRow(ui);
  space(ui, 4 * ui.scale);
}

}  // namespace torlen
