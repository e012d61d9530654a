/*
 * Shows the attached gamepads live and lets the user calibrate them, assign buttons to actions and
 * tune jogging. gamepadSetupWindow draws everything, and its widgets write straight into
 * app.settings.gamepad, which is compared with a copy at the end to decide on saving. Calibration
 * and button capture span many calls, so their progress lives in app.gamepad: this code starts and
 * ends them, and finishGamepadCalibration turns the recorded extremes into saved settings.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "panels/machine/machine.h"
#include "panels/machinewindows/machinewindows.h"
#include "state/app_state.h"
#include "state/settings/settings.h"
#include "ui/render/primitives.h"
#include "ui/widgets/widgets.h"
#include "ui/widgets/windows.h"

namespace torlen {

namespace {

constexpr double kSetupLabel = 110;

// Indexed by the action's number, so the order must match GamepadAction. The empty first label is
// not drawn, as the rows start at gaHold.
constexpr std::string_view kActionLabels[gaCount] = {
    "", "Hold", "Start / resume", "Fine (while held)", "Go to zero", "Zero X Y", "Zero Z"};

// The axis's raw value along its device range, filled from the left.
void axisBar(UiContext& ui, std::string_view name, const PadAxisInfo& axis, std::int32_t value) {
  row(ui, rowPx(ui), {kSetupLabel * ui.scale, -1, 70 * ui.scale});
  label(ui, name, 0, 0, false, false, {});
  const UiRect track = nextRect(ui, rowPx(ui), 0);
  const UiRect bar = {track.x, track.y + track.h * 0.25, track.w, track.h * 0.5};
  fillRect(*ui.renderer, bar, ui.theme.panelFill);
  // For a range of -32768 to 32767 the span is 65535, and a value of 0 fills about half the bar. A
  // range without width gives an empty bar instead of a division by zero, and values outside the
  // range are clamped.
  const double span = static_cast<double>(axis.max) - axis.min;
  const double share = span > 0 ? std::clamp((value - axis.min) / span, 0.0, 1.0) : 0;
  const UiRect filled = {bar.x, bar.y, bar.w * share, bar.h};
  fillRect(*ui.renderer, filled, ui.theme.accentColor);
  strokeRect(*ui.renderer, bar, 1, ui.theme.borderColor);
  reportLabel(ui, "Axis " + std::string(name), filled);
  label(ui, std::to_string(value), 0, 0, true, false, {});
  endRow(ui);
}

void buttonBoxes(UiContext& ui, const PadDescription& pad, const PadInput& input) {
  std::vector<double> widths(kPadButtons, -1);
  row(ui, rowPx(ui), widths.data(), widths.size());
  for (std::size_t b = 0; b < kPadButtons; ++b) {
    const UiRect cell = nextRect(ui, rowPx(ui), 0);
    const UiRect box = {cell.x + 1, cell.y + 2, cell.w - 2, cell.h - 4};
    // Bit b of each mask stands for button b: a mask of 5 means buttons 0 and 2. A button the pad
    // lacks keeps its box with a fainter border role, so positions do not depend on the pad.
    const bool held = input.buttons & (1u << b);
    const bool has = pad.buttons & (1u << b);
    fillRect(*ui.renderer, box, held ? ui.theme.accentColor : ui.theme.panelFill);
    strokeRect(*ui.renderer, box, 1, has ? ui.theme.borderColor : ui.theme.lineColor);
    const std::string name(gamepadButtonName(b));
    drawUiText(ui, name, box, held ? ui.theme.textColor : ui.theme.dimTextColor, 0.5, 0, false);
    reportLabel(ui, "Button " + name + (held ? " (held)" : ""), box);
  }
  endRow(ui);
}

void calibrateRow(AppState& app, UiContext& ui, const PadInput& input) {
  GamepadState& g = app.gamepad;
  row(ui, rowPx(ui), {-1, -1});
  if (!g.calibrating) {
    if (button(ui, "Calibrate")) {
      g.calibrating = true;
      // Both extremes start at the present position. An axis left alone therefore ends with equal
      // extremes, which finishGamepadCalibration takes as not moved.
      g.calibrationMin = g.calibrationMax = input.axes;
    }
    // The empty label takes up the second cell of the row.
    label(ui, "", 0, 0, false, false, {});
  } else {
    if (button(ui, "Done", bkPrimary)) finishGamepadCalibration(app);
    label(ui, "Move both sticks through their full range, leave them centred and press Done", 0, 0,
          true, false, {});
  }
  endRow(ui);
}

// Two actions a row: the action, the button it is on, "Set..." and "Clear".
bool actionRows(AppState& app, UiContext& ui) {
  GamepadState& g = app.gamepad;
  GamepadSettings& s = app.settings.gamepad;
  const double k = ui.scale;
  bool changed = false;
  for (std::size_t first = gaHold; first < gaCount; first += 2) {
    row(ui, rowPx(ui), {120 * k, -1, 60 * k, 52 * k, 16 * k, 120 * k, -1, 60 * k, 52 * k});
    for (std::size_t a = first; a < first + 2 && a < gaCount; ++a) {
      // Uses up the 16-wide spacer column between the two actions, so the second one's cells land
      // in the right columns.
      if (a != first) nextRect(ui, rowPx(ui), 0);
      const auto action = static_cast<GamepadAction>(a);
      std::string on = "none";
      // The search goes on after a match, so if several buttons share the action the last one is
      // named. "Clear" below frees all of them.
      for (std::size_t b = 0; b < kGamepadButtons; ++b)
        if (s.buttons[b] == action) on = std::string(gamepadButtonName(b));
      label(ui, kActionLabels[a], 0, 0, false, false, {});
      // capture holds the number of the action waiting for a press, or -1 for none. Only one can
      // wait: "Set..." on another action moves the wait there, and on the same one cancels it.
      const bool waiting = g.capture == static_cast<std::int64_t>(a);
      label(ui, waiting ? "Press..." : on, 0, 0, !waiting, false, {});
      const UiRect set = nextRect(ui, rowPx(ui), 0);
      if (buttonAt(ui, widgetIdNum(ui, "gpset", static_cast<std::int64_t>(a)), "Set...", set,
                   bkNormal, icNone, false, waiting))
        g.capture = waiting ? -1 : static_cast<std::int64_t>(a);
      reportLabel(ui, std::string("Set ") + std::string(kActionLabels[a]), set);
      const UiRect clear = nextRect(ui, rowPx(ui), 0);
      if (buttonAt(ui, widgetIdNum(ui, "gpclear", static_cast<std::int64_t>(a)), "Clear", clear,
                   bkFlat, icNone, on == "none", false)) {
        for (GamepadAction& b : s.buttons)
          if (b == action) b = gaNone;
        changed = true;
      }
    }
    endRow(ui);
  }
  return changed;
}

}  // namespace

void openGamepadSetup(AppState& app) {
  UiWindowRef& window = app.gamepad.setupWindow;
  if (!window) window = newUiWindow();
  // A window already open keeps its size and place; only a fresh opening is laid out anew.
  if (!window->open) {
    window->open = true;
    window->sized = false;
  }
  app.redrawRequest = true;
}

void finishGamepadCalibration(AppState& app) {
  GamepadState& g = app.gamepad;
  if (!g.calibrating) return;
  // Cleared before the test for pads, so calibration also ends when the pad was unplugged
  // meanwhile, with the old settings kept.
  g.calibrating = false;
  if (g.pads.empty()) return;
  // chosenPad may point past the end after a pad is removed: 3 with two pads left picks index 1.
  // The list must not be empty here, as clamp needs its upper bound at or above the lower.
  const Gamepad& pad = g.pads[static_cast<std::size_t>(
      std::clamp<std::int64_t>(g.chosenPad, 0, std::ssize(g.pads) - 1))];
  GamepadSettings& s = app.settings.gamepad;
  for (std::size_t i = 0; i < kPadAxes; ++i) {
    if (!pad.description().axes[i].present) continue;
    const std::int32_t lo = g.calibrationMin[i], hi = g.calibrationMax[i];
    // The centre is wherever the stick rests when "Done" is pressed, hence the instruction to
    // leave it centred. With extremes -30000 and 31000 and a resting value of 120, the centre is
    // 120; the clamp keeps it between the extremes.
    const std::int32_t centre = std::clamp(pad.state().axes[i], lo, hi);
    // An axis that never moved keeps the device's range.
    s.calibration[i] = lo < hi ? AxisCalibration{true, lo, centre, hi} : AxisCalibration{};
  }
  saveSettings(app);
}

void gamepadSetupWindow(AppState& app) {
  GamepadState& g = app.gamepad;
  const UiWindowRef window = g.setupWindow;
  if (!app.ui || !window || !window->open) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  if (!beginWindow(ui, "gamepadsetup", "Gamepad Setup", window, 660 * s, 720 * s, false, true, true,
                   false)) {
    return;
  }
  GamepadSettings& settings = app.settings.gamepad;
  // Sliders and tick boxes change the settings in place without reporting it here, so this copy is
  // what reveals their edits.
  const GamepadSettings before = settings;
  heading(ui, "Gamepads");
  if (g.pads.empty() && g.notes.empty())
    paragraph(ui, "No gamepad found. Plug one in: it is found within two seconds.", true, 0, {});
  for (std::size_t i = 0; i < g.pads.size(); ++i) {
    const PadDescription& d = g.pads[i].description();
    const auto index = static_cast<std::int64_t>(i);
    const std::string text = d.name + "  " + d.node;
    if (listItem(ui, "gppad" + std::to_string(i), text, g.chosenPad == index).clicked)
      g.chosenPad = index;
    reportLabel(ui, text, ui.lastRect);
  }
  for (const std::string& note : g.notes) paragraph(ui, note, true, smallTextPx(ui), {});
  if (!g.pads.empty()) {
    const Gamepad& pad = g.pads[static_cast<std::size_t>(
        std::clamp<std::int64_t>(g.chosenPad, 0, std::ssize(g.pads) - 1))];
    const PadInput& input = pad.state();
    separator(ui);
    for (std::size_t i = 0; i < kPadAxes; ++i)
      if (pad.description().axes[i].present)
        axisBar(ui, gamepadAxisName(i), pad.description().axes[i], input.axes[i]);
    buttonBoxes(ui, pad.description(), input);
    calibrateRow(app, ui, input);
  }
  separator(ui);
  tickBox(ui, "Use the gamepad to jog", settings.enabled);
  tickBox(ui, "Only while Torlen has the focus", settings.onlyFocused);
  // Two sliders a row.
  const auto sliderCell = [&](std::string_view name, double& value, double lo, double hi) {
    label(ui, name, 0, 0, false, false, {});
    slider(ui, name, value, lo, hi);
  };
  for (int pair = 0; pair < 2; ++pair) {
    // Five columns: label, slider, spacer, label, slider. The nextRect call between the two
    // sliderCell calls uses up the spacer.
    row(ui, rowPx(ui), {kSetupLabel * s, -1, 16 * s, kSetupLabel * s, -1});
    if (pair == 0) {
      sliderCell("Deadzone", settings.deadzone, 0, 0.5);
      nextRect(ui, rowPx(ui), 0);
      sliderCell("Response curve", settings.expo, 0, 1);
    } else {
      sliderCell("Speed", settings.speed, 0.05, 1);
      nextRect(ui, rowPx(ui), 0);
      sliderCell("Fine factor", settings.fine, 0.05, 1);
    }
    endRow(ui);
  }
  separator(ui);
  bool changed = actionRows(app, ui);
  windowFooter(ui);
  row(ui, rowPx(ui), {-1, 140 * s, 90 * s});
  label(ui, "", 0, 0, false, false, {});
  if (button(ui, "Reset to defaults")) {
    settings = defaultGamepadSettings();
    // Marks the reset for saving even if the values already equalled the defaults.
    changed = true;
  }
  if (button(ui, "Close")) window->open = false;
  endRow(ui);
  endWindow(ui);
  if (!window->open) {
    // Closing the window drops a waiting capture and an unfinished calibration, so later button
    // presses are not taken for an assignment. The extremes recorded so far are not saved.
    g.capture = -1;
    g.calibrating = false;
  }
  // One save at the end covers all changes made in this call, and an untouched window writes
  // nothing.
  if (changed || before != settings) saveSettings(app);
  // Asks for another frame while waiting on the pad, since its input may bring no window event of
  // its own.
  if (g.capture >= 0 || g.calibrating) app.redrawRequest = true;
}

}  // namespace torlen
