/*
 * Draws the Jog section each frame and turns its clicks into machine moves: steps or long jogs
 * from the pad, moves to a typed position, zeroing and homing. jogSection asks canJog once and
 * passes the answer to the pad and the move rows, while the zero buttons are drawn without it.
 * What must outlast a frame is kept in app.machine, above all heldJogButton, which holds the
 * widget id of the pad button whose long jog is under way, or 0 for none. That one field ties a
 * press to its release in a later frame and keeps a second button from starting a jog meanwhile.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "panels/machine/machine.h"
#include "panels/machinewindows/machinewindows.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/widgets/text.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// The label also makes the widget id, so the labels of one pad must differ. Each button of the pad
// sets just one of dx, dy and dz, its sign giving the direction.
struct PadButton {
  std::string_view label;
  double dx, dy, dz;
};

// One button of the pad: a click jogs a step; with hold to jog, the press starts a long jog and
// the release (here, or the monitor's rule when it comes outside the button) cancels it.
void padButton(AppState& app, UiContext& ui, const PadButton& pad, bool enabled) {
  const UiRect rect = nextRect(ui, rowPx(ui), 0);
  const WidgetId id = widgetId(ui, pad.label);
  const auto held = static_cast<std::int64_t>(id);
  const bool clicked = buttonAt(ui, id, pad.label, rect, bkNormal, icNone, !enabled,
                                app.machine.heldJogButton == held);
  MachineSideState& m = app.machine;
  if (m.continuousJog) {
    // buttonsPressed limits the start to the frame of the press. Without the test for 0, a second
    // button could take over heldJogButton, and the release of the first would no longer be
    // recognised.
    if (enabled && m.heldJogButton == 0 && ui.buttonsPressed[kLeftButton] && ui.activeId == id) {
      m.heldJogButton = held;
      jogContinuous(app, pad.dx, pad.dy, pad.dz);
    } else if (m.heldJogButton == held && !ui.buttonsHeld[kLeftButton]) {
      // This branch does not ask for enabled: a jog begun while jogging was allowed must still be
      // cancelled if that changed before the release.
      m.heldJogButton = 0;
      jogCancel(app);
    }
  } else if (clicked && enabled) {
    // Reached only with hold to jog off, so the click that ends a long jog does not add a step to
    // it.
    jogStep(app, pad.dx, pad.dy, pad.dz);
  }
}

// Uses up the row's next cell without drawing, so that the button after it lands in its own
// column.
void emptyCell(UiContext& ui) { nextRect(ui, rowPx(ui), 0); }

void stepChoice(AppState& app, UiContext& ui) {
  const std::vector<double> steps = currentJogSteps(app);
  MachineSideState& m = app.machine;
  // The list of steps can differ from the one the index was chosen in: index 5 with four steps
  // falls back to the first. An empty list gives 0 too, but then no button is made from it.
  if (m.jogStepIndex >= static_cast<std::int64_t>(steps.size()) || m.jogStepIndex < 0)
    m.jogStepIndex = 0;
  // One row of the steps where their labels fit, else rows of fewer.
  std::vector<std::string> ids, texts;
  // The ids come from the position, not the text, so two steps that format alike still have
  // separate buttons. Both vectors are filled before any button is made from them, because growing
  // them later could move the strings.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    ids.push_back("mcjogstep" + std::to_string(i));
    texts.push_back(formatLength4(app, steps[i]));
  }
  std::vector<FittedButton> buttons;
  for (std::size_t i = 0; i < steps.size(); ++i)
    buttons.push_back(
        {ids[i], texts[i], {}, icNone, {}, m.jogStepIndex == static_cast<std::int64_t>(i)});
  const std::int64_t chosen = fittedButtons(ui, buttons.data(), buttons.size(), false);
  // A negative result means that no step was clicked, and the earlier choice stays.
  if (chosen >= 0) m.jogStepIndex = chosen;
  tickBox(ui, "Hold to jog", m.continuousJog);
}

// The pad in five columns, X and Y in three, a gap and Z beside them; where a narrow panel
// would cut their labels, X- and X+ share their row in halves and Z+ and Z- go in a row of
// their own under X and Y.
void jogPad(AppState& app, UiContext& ui, bool enabled) {
  const double s = ui.scale;
  const double gap = 12 * s;
  double label = 0;
  for (std::string_view text : {"X+", "X-", "Y+", "Y-", "Z+", "Z-"})
    label = std::max(label, textWidth(ui, text, 0, false));
  const double need = label + 10 * s;
  // In the wide layout four equal columns share what is left after the fixed gap column and the
  // four gaps between five cells. At scale 1, with gapPx 4 and a widest label of 20, need is 30: a
  // width of 180 leaves 38 each and fits, while 140 leaves 28 and takes the narrow layout.
  if ((availableWidth(ui) - gap - 4 * gapPx(ui)) / 4 < need) {
    row(ui, rowPx(ui), {-1, -1, -1});
    emptyCell(ui);
    padButton(app, ui, {"Y+", 0, 1, 0}, enabled);
    emptyCell(ui);
    endRow(ui);
    row(ui, rowPx(ui), {-1, -1});
    padButton(app, ui, {"X-", -1, 0, 0}, enabled);
    padButton(app, ui, {"X+", 1, 0, 0}, enabled);
    endRow(ui);
    row(ui, rowPx(ui), {-1, -1, -1});
    emptyCell(ui);
    padButton(app, ui, {"Y-", 0, -1, 0}, enabled);
    emptyCell(ui);
    endRow(ui);
    space(ui, 4 * s);
    row(ui, rowPx(ui), {-1, -1});
    padButton(app, ui, {"Z+", 0, 0, 1}, enabled);
    padButton(app, ui, {"Z-", 0, 0, -1}, enabled);
    endRow(ui);
    return;
  }
  // All three rows repeat these five widths, which is what lines up the columns from row to row.
  row(ui, rowPx(ui), {-1, -1, -1, gap, -1});
  emptyCell(ui);
  padButton(app, ui, {"Y+", 0, 1, 0}, enabled);
  emptyCell(ui);
  // This is the fixed gap column; it has to be taken, or Z+ would be squeezed into it.
  nextRect(ui, rowPx(ui), 0);
  padButton(app, ui, {"Z+", 0, 0, 1}, enabled);
  endRow(ui);
  row(ui, rowPx(ui), {-1, -1, -1, gap, -1});
  padButton(app, ui, {"X-", -1, 0, 0}, enabled);
  emptyCell(ui);
  padButton(app, ui, {"X+", 1, 0, 0}, enabled);
  nextRect(ui, rowPx(ui), 0);
  emptyCell(ui);
  endRow(ui);
  row(ui, rowPx(ui), {-1, -1, -1, gap, -1});
  emptyCell(ui);
  padButton(app, ui, {"Y-", 0, -1, 0}, enabled);
  emptyCell(ui);
  nextRect(ui, rowPx(ui), 0);
  padButton(app, ui, {"Z-", 0, 0, -1}, enabled);
  endRow(ui);
}

// "Move to X" with a field in display units and Go.
void moveToRows(AppState& app, UiContext& ui, bool enabled) {
  MachineSideState& m = app.machine;
  for (std::int64_t axis = 0; axis < 3; ++axis) {
    const std::string letter(1, "XYZ"[axis]);
    row(ui, rowPx(ui), {70 * ui.scale, -1, 44 * ui.scale});
    label(ui, "Move to " + letter, 0, 0, !enabled, false, {});
    // A reference, so the field edits the kept value in place. That value is in display units and
    // is converted only when Go is clicked; as the field is drawn first, Go uses what it holds in
    // this frame.
    double& value = m.moveToValues[static_cast<std::size_t>(axis)];
    numberField(ui, "mcmoveto" + letter, value, -1e6, 1e6, 1, 3, unitsLabel(app), 0,
                inchesSetting(app.settings), !enabled);
    const UiRect rect = nextRect(ui, rowPx(ui), 0);
    // All three buttons read "Go", so the axis letter has to be in the id, and in the reported
    // label below, to tell them apart.
    if (buttonAt(ui, widgetId(ui, "mcmovego" + letter), "Go", rect, bkNormal, icNone, !enabled,
                 false))
      moveAxisTo(app, axis, fromDisplayLength(app, value));
    reportLabel(ui, "Go " + letter, rect);
    endRow(ui);
  }
}

void zeroButtons(AppState& app, UiContext& ui) {
  static constexpr std::int64_t kX[] = {0}, kY[] = {1}, kZ[] = {2}, kXY[] = {0, 1};
  static constexpr FittedButton kZeros[] = {{"Zero X", "Zero X", "X=0", icNone, {}},
                                            {"Zero Y", "Zero Y", "Y=0", icNone, {}},
                                            {"Zero Z", "Zero Z", "Z=0", icNone, {}},
                                            {"Zero X Y", "Zero X Y", "XY=0", icNone, {}}};
  // The result is the position in kZeros, so the cases follow the order of that array, and the
  // count of 4 its length. Zero X Y passes both axes in one call.
  switch (fittedButtons(ui, kZeros, 4, false)) {
    case 0:
      setWorkZero(app, kX);
      break;
    case 1:
      setWorkZero(app, kY);
      break;
    case 2:
      setWorkZero(app, kZ);
      break;
    case 3:
      setWorkZero(app, kXY);
      break;
    default:
      break;
  }
  // The Status section shows Home and Unlock in alarm too: these have ids of their own.
  static constexpr FittedButton kMoves[] = {{"Go to zero", "Go to zero", "To 0", icOrigin, {}},
                                            {"mcjoghome", "Home", "", icHome, {}},
                                            {"mcjogunlock", "Unlock", "", icUnlock, {}}};
  // This function is not told whether jogging is allowed, so Home and Unlock are not greyed out
  // along with the pad.
  switch (fittedButtons(ui, kMoves, 3, false)) {
    case 0:
      goToZero(app);
      break;
    case 1:
      homeMachine(app);
      break;
    case 2:
      unlockMachine(app);
      break;
    default:
      break;
  }
}

}  // namespace

void jogSection(AppState& app) {
  if (!sectionHeader(app, "Jog", "mcjog", icMove, true)) return;
  UiContext& ui = *app.ui;
  const bool enabled = canJog(app);
  stepChoice(app, ui);
  jogPad(app, ui, enabled);
  space(ui, 4 * ui.scale);
  moveToRows(app, ui, enabled);
  zeroButtons(app, ui);
  const MachineProfile profile = currentMachineProfile(app);
  const std::string feeds = "Jog feed " + formatFeedRate(app, profile.jogFeedXY) + ", Z " +
                            formatFeedRate(app, profile.jogFeedZ);
  paragraph(ui, feeds, true, smallTextPx(ui), {});
  reportLabel(ui, feeds, ui.lastRect);
  row(ui, rowPx(ui), {-1});
  if (button(ui, "Edit in Machine Setup", bkFlat)) openMachineSetup(app);
  endRow(ui);
  // Three cases: limits in force, limits wanted but not yet usable because the machine is not
  // homed, and limits not wanted, which shows no note. The second note matters because jogs are
  // then not stopped at the travel's end.
  if (softLimitsActive(app)) {
    const std::string note = "Soft limits: jogs stop at the travel's end";
    paragraph(ui, note, true, smallTextPx(ui), {});
    reportLabel(ui, note, ui.lastRect);
  } else if (softLimitsWanted(app)) {
    const std::string note =
        "Soft limits are not known until the machine is homed: jogs are not limited";
    paragraph(ui, note, true, smallTextPx(ui), {});
    reportLabel(ui, note, ui.lastRect);
  }
  if (insideAvoidAreaNow(app)) iconParagraph(ui, "The tool is inside an avoid area", icWarning, {});
  row(ui, rowPx(ui), {-1});
  if (button(ui, "Gamepad...")) openGamepadSetup(app);
  endRow(ui);
  space(ui, 4 * ui.scale);
}

}  // namespace torlen
