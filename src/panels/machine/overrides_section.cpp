/*
 * Draws the feed, rapid and spindle override rows and sends one real-time byte to the controller
 * for each click. The percentages shown come from the controller's reported status and not from
 * the clicks, so a row changes once a new report arrives. overrideRow picks between one shared row
 * and a name row with fitted buttons below it, depending on the panel's width.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/grblprotocol/grblprotocol.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "panels/machine/machine.h"
#include "state/app_state.h"
#include "ui/widgets/text.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// Label and command byte stay together, so a clicked index leads straight to the byte to send.
struct OverrideButton {
  std::string_view text;       // the whole label, "-10 %"
  std::string_view shortText;  // for a narrow panel, "-10"
  std::uint8_t byte;
};

// Grbl's real-time override commands: single bytes above the ASCII range that the controller acts
// on at once, outside its line buffer. The steps change the current percentage, while 100 % resets
// it.
constexpr OverrideButton kFeedButtons[] = {{"-10 %", "-10", 0x92},
                                           {"-1 %", "-1", 0x94},
                                           {"100 %", "100", 0x90},
                                           {"+1 %", "+1", 0x93},
                                           {"+10 %", "+10", 0x91}};
// Rapids have three fixed levels in Grbl and no steps, hence the shorter row.
constexpr OverrideButton kRapidButtons[] = {
    {"25 %", "25", 0x97}, {"50 %", "50", 0x96}, {"100 %", "100", 0x95}};
constexpr OverrideButton kSpindleButtons[] = {{"-10 %", "-10", 0x9B},
                                              {"-1 %", "-1", 0x9D},
                                              {"100 %", "100", 0x99},
                                              {"+1 %", "+1", 0x9C},
                                              {"+10 %", "+10", 0x9A}};
// Grbl toggles the spindle with this byte and heeds it only during a feed hold.
constexpr std::uint8_t kSpindleStop = 0x9E;

// The row's name and the controller's percentage while it reports overrides, then its buttons,
// each reported as the name and its text ("Feed +10 %"), whose whole text shows on hover where
// the panel is too narrow for it. Where the whole labels fit beside the name they share its row.
template <std::size_t N>
void overrideRow(AppState& app, UiContext& ui, std::string_view name,
                 const OverrideButton (&buttons)[N], std::int64_t percent, bool disabled) {
  // These strings own the text that the views in fitted point to, so they must outlive it and stay
  // unchanged once a view is taken.
  std::string ids[N];
  FittedButton fitted[N];
  for (std::size_t i = 0; i < N; ++i) {
    ids[i] = std::string(name) + " " + std::string(buttons[i].text);
    fitted[i] = {ids[i], buttons[i].text, buttons[i].shortText, icNone, ids[i]};
  }
  const ControllerState& c = app.machine.controller;
  const std::string shown = c.status.hasOverrides ? std::to_string(percent) + " %" : "";
  const double nameW = 58 * ui.scale, percentW = 44 * ui.scale;
  // The shared row has N + 2 cells and so N + 1 gaps. Two are taken off here and the N - 1 between
  // the buttons in cellWidth: for five buttons, 2 + 4 = 6.
  const double besideName = availableWidth(ui) - nameW - percentW - 2 * gapPx(ui);
  if (fittedButtonsFitWhole(ui, fitted, N, besideName)) {
    double widths[N + 2];
    widths[0] = nameW;
    for (std::size_t i = 0; i < N; ++i) widths[i + 1] = -1;
    widths[N + 1] = percentW;
    row(ui, rowPx(ui), widths, N + 2);
    label(ui, name, 0, 0, true, false, {});
    for (std::size_t i = 0; i < N; ++i) {
      const UiRect rect = nextRect(ui, rowPx(ui), 0);
      if (buttonAt(ui, widgetId(ui, ids[i]), buttons[i].text, rect, bkNormal, icNone, disabled,
                   false))
        sendRealtime(app, buttons[i].byte);
      reportLabel(ui, ids[i], rect);
    }
    // Without a percentage the cell is still taken, so the row is filled in the same way whether
    // or not overrides are reported.
    if (!shown.empty())
      label(ui, shown, 0, 1, false, true, {});
    else
      nextRect(ui, rowPx(ui), 0);
    endRow(ui);
    return;
  }
  // The name whole, the percentage right of it.
  row(ui, rowPx(ui), {textWidth(ui, name, 0, false) + 2 * ui.scale, -1});
  label(ui, name, 0, 0, true, false, {});
  if (!shown.empty())
    label(ui, shown, 0, 1, false, true, {});
  else
    nextRect(ui, rowPx(ui), 0);
  endRow(ui);
  // fitted was filled in the order of buttons, so the index returned fits both arrays; -1 means no
  // click and must not be used as an index.
  const std::int64_t clicked = fittedButtons(ui, fitted, N, disabled);
  if (clicked >= 0) sendRealtime(app, buttons[static_cast<std::size_t>(clicked)].byte);
}

}  // namespace

void overridesSection(AppState& app) {
  if (!sectionHeader(app, "Overrides", "mcov", icSettings, true)) return;
  UiContext& ui = *app.ui;
  const bool disabled = !isConnected(app);
  const MachineStatus& status = app.machine.controller.status;
  overrideRow(app, ui, "Feed", kFeedButtons, status.ovFeed, disabled);
  overrideRow(app, ui, "Rapid", kRapidButtons, status.ovRapid, disabled);
  overrideRow(app, ui, "Spindle", kSpindleButtons, status.ovSpindle, disabled);
  // Offered only in the hold state, as the controller ignores the byte at other times.
  if (!disabled && status.state == msHold) {
    row(ui, rowPx(ui), {-1});
    if (button(ui, "Spindle stop", bkNormal, icStop)) sendRealtime(app, kSpindleStop);
    endRow(ui);
  }
  space(ui, 4 * ui.scale);
}

}  // namespace torlen
