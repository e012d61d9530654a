#include <cstdint>
#include <string>
#include <string_view>

#include "machine/grblprotocol/grblprotocol.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "panels/machine/machine.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

struct OverrideButton {
  std::string_view text;
  std::uint8_t byte;
};

constexpr OverrideButton kFeedButtons[] = {
    {"-10 %", 0x92}, {"-1 %", 0x94}, {"100 %", 0x90}, {"+1 %", 0x93}, {"+10 %", 0x91}};
constexpr OverrideButton kRapidButtons[] = {{"25 %", 0x97}, {"50 %", 0x96}, {"100 %", 0x95}};
constexpr OverrideButton kSpindleButtons[] = {
    {"-10 %", 0x9B}, {"-1 %", 0x9D}, {"100 %", 0x99}, {"+1 %", 0x9C}, {"+10 %", 0x9A}};
constexpr std::uint8_t kSpindleStop = 0x9E;

// The row's name, its buttons (each reported as the name and its text, "Feed +10 %"), and the
// controller's percentage while it reports overrides.
template <std::size_t N>
void overrideRow(AppState& app, UiContext& ui, std::string_view name,
                 const OverrideButton (&buttons)[N], std::int64_t percent, bool disabled) {
  double widths[N + 2];
  widths[0] = 58 * ui.scale;
  for (std::size_t i = 0; i < N; ++i) widths[i + 1] = -1;
  widths[N + 1] = 44 * ui.scale;
  row(ui, rowPx(ui), widths, N + 2);
  label(ui, name, 0, 0, true, false, {});
  for (const OverrideButton& b : buttons) {
    const std::string id = std::string(name) + " " + std::string(b.text);
    const UiRect rect = nextRect(ui, rowPx(ui), 0);
    if (buttonAt(ui, widgetId(ui, id), b.text, rect, bkNormal, icNone, disabled, false))
      sendRealtime(app, b.byte);
    reportLabel(ui, id, rect);
  }
  const ControllerState& c = app.machine.controller;
  if (c.status.hasOverrides)
    label(ui, std::to_string(percent) + " %", 0, 1, false, true, {});
  else
    nextRect(ui, rowPx(ui), 0);
  endRow(ui);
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
  if (!disabled && status.state == msHold) {
    row(ui, rowPx(ui), {-1});
    if (button(ui, "Spindle stop", bkNormal, icStop)) sendRealtime(app, kSpindleStop);
    endRow(ui);
  }
  space(ui, 4 * ui.scale);
}

}  // namespace torlen
