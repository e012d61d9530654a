/*
 * Shows the controller's live state and offers the calls that matter at once: hold, stop, unlock
 * and home. statusSection chooses what to draw by the connection: one label when disconnected, the
 * state and the Hold and Stop row otherwise, and the readings in between only when fully
 * connected. Positions, pins and alarm come from app.machine.controller, which is read here and
 * not changed. The two text builders outside the unnamed namespace turn state and pin letters into
 * words and can be called without drawing anything.
 */
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/grblprotocol/grblprotocol.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "panels/machine/machine.h"
#include "state/app_state.h"
#include "state/dock/dock.h"
#include "state/units/units.h"
#include "ui/widgets/text.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

constexpr double kStatusLabelWidth = 70;

// The inputs of GRBL's "Pn:" field by their letters.
struct PinName {
  char letter;
  std::string_view name;
};
constexpr PinName kPinNames[] = {
    {'X', "X limit"}, {'Y', "Y limit"}, {'Z', "Z limit"},     {'A', "A limit"}, {'D', "Door"},
    {'H', "Hold"},    {'R', "Reset"},   {'S', "Cycle start"}, {'P', "Probe"},
};

// A row of the label and one text in each further column; cells are the axis letter and its
// value, so every value is a text of its own.
void valueRow(UiContext& ui, std::string_view name, const std::string& text, bool bold = false) {
  row(ui, rowPx(ui), {kStatusLabelWidth * ui.scale, -1});
  label(ui, name, 0, 0, true, false, {});
  label(ui, text, 0, 0, false, bold, {});
  endRow(ui);
}

// Under a row of the two headings, one row an axis: the work position in bold and the machine
// position in the small face beside it. Where a narrow panel has no room for both side by side,
// the machine positions go under the work positions, each under its heading.
void positionRows(AppState& app, UiContext& ui, const MachineStatus& status) {
  const double small = smallTextPx(ui);
  // Two equal columns share the width less one gap: an area 306 wide with a gap of 6 gives 150
  // each.
  const double half = (currentArea(ui).w - gapPx(ui)) / 2;
  const auto cell = [&](const std::string& text, bool bold, double size) {
    const UiRect rect = nextRect(ui, rowPx(ui), 0);
    drawThemedText(ui, text, rect, 0, !bold, bold, size);
    reportLabel(ui, text, rect);
  };
  // All six texts are made before anything is drawn, because one text that is too wide changes the
  // layout of all three axes.
  std::array<std::string, 3> workTexts, machineTexts;
  bool sideBySide = true;
  for (int axis = 0; axis < 3; ++axis) {
    const std::string letter(1, axisLetter(axis));
    const auto k = static_cast<std::size_t>(axis);
    workTexts[k] = letter + " " + formatDisplayLength(app, status.workPos[axis], 3);
    machineTexts[k] = letter + " " + formatDisplayLength(app, status.machinePos[axis], 3);
    // Each text is measured in the face and size it is later drawn with, bold at size 0 for work
    // and small for machine. Change one of them and the other must follow, or texts overrun their
    // column. Once false, the flag stays false.
    sideBySide = sideBySide && textWidth(ui, workTexts[k], 0, true) <= half &&
                 textWidth(ui, machineTexts[k], small, false) <= half;
  }
  if (!sideBySide) {
    // The stacked layout gives a heading and three full-width cells for each kind of position, so
    // no row() is opened here.
    const auto column = [&](std::string_view heading, const std::array<std::string, 3>& texts,
                            bool bold) {
      const UiRect rect = nextRect(ui, small + 6 * ui.scale, 0);
      drawThemedText(ui, heading, rect, 0, true, false, small);
      reportLabel(ui, heading, rect);
      for (const std::string& text : texts) cell(text, bold, bold ? 0 : small);
    };
    column("Work", workTexts, true);
    column("Machine", machineTexts, false);
    return;
  }
  row(ui, small + 6 * ui.scale, {half, half});
  const UiRect work = nextRect(ui, small + 6 * ui.scale, 0);
  drawThemedText(ui, "Work", work, 0, true, false, small);
  reportLabel(ui, "Work", work);
  const UiRect machine = nextRect(ui, small + 6 * ui.scale, 0);
  drawThemedText(ui, "Machine", machine, 0, true, false, small);
  reportLabel(ui, "Machine", machine);
  endRow(ui);
  for (std::size_t k = 0; k < 3; ++k) {
    row(ui, rowPx(ui), {half, half});
    cell(workTexts[k], true, 0);
    cell(machineTexts[k], false, small);
    endRow(ui);
  }
}

void alarmRow(AppState& app, UiContext& ui) {
  const ControllerState& c = app.machine.controller;
  std::string text;
  // A numbered alarm prefers the controller's own description and falls back to alarmText. Zero or
  // less counts as no number.
  if (c.alarm > 0) {
    text = "ALARM:" + std::to_string(c.alarm) + " " +
           (c.alarmDescription.empty() ? alarmText(c.alarm) : c.alarmDescription);
  } else {
    // Grbl locked at its start (homing on) reports the state and no number.
    text = "ALARM (the controller gave no number): locked until homed ($H) or unlocked ($X)";
  }
  paragraph(ui, text, false, 0, {});
  reportLabel(ui, text, ui.lastRect);
  row(ui, rowPx(ui), {-1, -1});
  if (button(ui, "Unlock", bkNormal, icUnlock)) unlockMachine(app);
  if (button(ui, "Home", bkNormal, icHome)) homeMachine(app);
  endRow(ui);
}

std::string spindleText(AppState& app, double speed) {
  // A speed of 1200 reads "S1200" on a laser, where it stands for power, and "1200 rpm" on a
  // spindle.
  const std::string number = formatCompact(speed, 0);
  return currentMachineProfile(app).laser ? "S" + number : number + " rpm";
}

}  // namespace

std::string machineStateText(const AppState& app) {
  const ControllerState& c = app.machine.controller;
  if (c.conn != csConnected) return "Not connected";
  std::string text(machineStateName(c.status.state));
  // A negative subState means none was given; 0 is a real one and is shown, as in a state name
  // followed by ":0".
  if (c.status.subState >= 0) text += ":" + std::to_string(c.status.subState);
  return text;
}

std::string inputPinsText(std::string_view pins) {
  std::string text;
  // Letters keep the order they were reported in: "XP" becomes "X limit, Probe". A letter missing
  // from the table is shown as itself rather than dropped, and empty input gives empty text.
  for (char letter : pins) {
    std::string_view name;
    for (const PinName& pin : kPinNames)
      if (pin.letter == letter) name = pin.name;
    if (!text.empty()) text += ", ";
    if (name.empty())
      text += letter;
    else
      text += name;
  }
  return text;
}

void statusSection(AppState& app) {
  if (!sectionHeader(app, "Status", "mcstatus", icInfo, true)) return;
  UiContext& ui = *app.ui;
  const ControllerState& c = app.machine.controller;
  // Only the fully disconnected state stops here. Any other state goes on to the State row and to
  // Hold and Stop, even before the connection is complete.
  if (c.conn == csDisconnected) {
    label(ui, "Not connected", 0, 0, true, false, {});
    space(ui, 4 * ui.scale);
    return;
  }
  valueRow(ui, "State", machineStateText(app), true);
  if (c.conn == csConnected) {
    const MachineStatus& status = c.status;
    if (status.state == msAlarm) alarmRow(app, ui);
    positionRows(app, ui, status);
    valueRow(ui, "WCS", std::string(workOffsetName(c.wcs)));
    valueRow(ui, "Feed", formatFeedRate(app, status.feed));
    valueRow(ui, "Spindle", spindleText(app, status.spindle));
    if (!status.pins.empty()) valueRow(ui, "Inputs", inputPinsText(status.pins));
    if (c.checkMode) label(ui, "Check mode", 0, 0, false, true, {});
    // The row outlives the job: with the job idle but jobTotal still 200, it goes on showing the
    // count of acknowledged lines out of 200.
    if (c.job != jsIdle || c.jobTotal > 0)
      valueRow(ui, "Job",
               jobStateText(c.job) + " " + std::to_string(c.jobAcked) + " of " +
                   std::to_string(c.jobTotal));
    if (insideAvoidAreaNow(app))
      iconParagraph(ui, "The tool is inside an avoid area", icWarning, {});
  }
  row(ui, rowPx(ui), {-1, -1});
  if (button(ui, "Hold", bkNormal, icPause)) holdMachine(app);
  if (button(ui, "Stop", bkDanger, icStop)) stopMachine(app);
  endRow(ui);
  space(ui, 4 * ui.scale);
}

}  // namespace torlen
