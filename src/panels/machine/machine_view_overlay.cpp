#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/machineview/machineview.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "panels/machine/machine.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "toolpaths/machining_time.h"
#include "ui/render/primitives.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

struct JogKey {
  KeyCode key;
  double dx, dy, dz;
};

constexpr JogKey kJogKeys[] = {
    {keyLeft, -1, 0, 0}, {keyRight, 1, 0, 0},  {keyUp, 0, 1, 0},
    {keyDown, 0, -1, 0}, {keyPageUp, 0, 0, 1}, {keyPageDown, 0, 0, -1},
};

const JogKey* jogKeyOf(std::int64_t key) {
  for (const JogKey& k : kJogKeys)
    if (k.key == key) return &k;
  return nullptr;
}

// The keys are the view's while no text field, menu or modal window holds them.
bool keysFree(const UiContext& ui) {
  return ui.focusId == 0 && ui.popupId == 0 && ui.lastTopModalId == 0 && !ui.menuBarActive;
}

// One jog per first press: X repeats a held key about 25 times a second, and a jog per repeat
// would queue far more travel than the key was held for.
void keyboardJog(AppState& app, UiContext& ui) {
  MachineSideState& m = app.machine;
  for (const KeyPress& press : ui.keys) {
    const JogKey* jog = jogKeyOf(press.key);
    if (!jog || press.repeat || press.modifiers != 0) continue;
    if (m.continuousJog) {
      if (m.heldJogKey != 0) continue;
      m.heldJogKey = jog->key;
      jogContinuous(app, jog->dx, jog->dy, jog->dz);
    } else {
      jogStep(app, jog->dx, jog->dy, jog->dz);
    }
  }
  // A key let go within this frame, or whose release the event pump has not handed on.
  if (m.heldJogKey != 0 && m.heldJogKey < static_cast<std::int64_t>(ui.keysHeld.size()) &&
      !ui.keysHeld[static_cast<std::size_t>(m.heldJogKey)])
    endKeyboardJog(app);
}

void overlayLine(UiContext& ui, const std::string& text, bool bold) {
  const UiRect rect = nextRect(ui, smallTextPx(ui) + 6 * ui.scale, 0);
  drawThemedText(ui, text, rect, 0, false, bold, smallTextPx(ui));
  reportLabel(ui, text, rect);
}

}  // namespace

bool keyboardJogActive(AppState& app) {
  return app.view.activeView == 2 && currentMachineProfile(app).keyboardJog;
}

void drawMachineViewOverlay(AppState& app, const UiRect& rect) {
  prepareMachineView(app);
  if (!app.ui) return;
  UiContext& ui = *app.ui;
  MachineSideState& m = app.machine;
  const ControllerState& c = m.controller;
  const MachineProfile profile = currentMachineProfile(app);
  const bool keys = profile.keyboardJog && keysFree(ui);
  if (keys)
    keyboardJog(app, ui);
  else if (m.heldJogKey != 0)
    endKeyboardJog(app);
  if (c.conn == csDisconnected) return;

  const double s = ui.scale;
  const double lineH = smallTextPx(ui) + 6 * s;
  const bool active = jobActive(app);
  int lines = 4;
  if (active && c.jobTotal > 0) lines += 2;
  if (profile.keyboardJog) ++lines;
  // Within the view, never over the panels beside it; the buttons one to a row where the view
  // is too narrow for their labels side by side.
  const double w = std::min(250 * s, std::max(0.0, rect.w - 16 * s));
  static constexpr FittedButton kLabels[] = {{"mvhold", "Hold", {}, icNone, {}},
                                             {"mvresume", "Resume", {}, icNone, {}},
                                             {"mvstop", "Stop", {}, icNone, {}}};
  const bool oneRow = fittedButtonsFitWhole(ui, kLabels, 3, w - 12 * s);
  const double buttons = oneRow ? rowPx(ui) : 3 * rowPx(ui) + 2 * gapPx(ui);
  const double h = 8 * s + lines * lineH + buttons + 10 * s;
  const UiRect box{rect.x + 8 * s, rect.y + 8 * s, w, h};
  // On a layer above the 3D picture and covering it, so a press here does not orbit the view.
  const int layer = beginOverlay(ui, UiRect{box.x + 6 * s, box.y + 4 * s, w - 12 * s, h - 8 * s});
  Color fill = ui.theme.panelFill;
  fill.a = 230;
  fillRoundRect(*ui.renderer, box, cornerRadius(ui), fill);
  strokeRoundRect(*ui.renderer, box, cornerRadius(ui), 1, ui.theme.lineColor);
  overlayLine(ui, machineStateText(app), true);
  static constexpr char kAxes[] = "XYZ";
  for (int axis = 0; axis < 3; ++axis)
    overlayLine(
        ui, std::string(1, kAxes[axis]) + " " + formatDisplayLength(app, c.status.workPos[axis], 3),
        false);
  if (active && c.jobTotal > 0) {
    overlayLine(ui, "Line " + std::to_string(c.jobAcked) + " of " + std::to_string(c.jobTotal),
                false);
    const double left = remainingJobSeconds(app);
    overlayLine(ui, left >= 0 ? "Remaining " + formatDuration(left) : std::string(), false);
  }
  if (profile.keyboardJog)
    overlayLine(
        ui,
        "Keys: arrows X Y, Page Up/Down Z, step " +
            (m.continuousJog ? std::string("hold") : formatLength4(app, currentJogStep(app))),
        false);
  if (oneRow) row(ui, rowPx(ui), {-1, -1, -1});
  const auto overlayButton = [&](std::string_view id, std::string_view text, ButtonKind kind,
                                 bool disabled) {
    if (!oneRow) row(ui, rowPx(ui), {-1});
    const UiRect r = nextRect(ui, rowPx(ui), 0);
    const bool clicked = buttonAt(ui, widgetId(ui, id), text, r, kind, icNone, disabled, false);
    reportLabel(ui, std::string("View ") + std::string(text), r);
    if (!oneRow) endRow(ui);
    return clicked;
  };
  if (overlayButton("mvhold", "Hold", bkNormal, false)) holdMachine(app);
  if (overlayButton("mvresume", "Resume", bkNormal, c.job != jsPaused)) resumeJob(app);
  if (overlayButton("mvstop", "Stop", bkDanger, false)) stopMachine(app);
  if (oneRow) endRow(ui);
  closeOverlay(ui, layer);
}

}  // namespace torlen
