/*
 * Draws the Macros section: a button for each macro of the current profile that runs it when
 * clicked, or a way into Machine Setup when the profile has none.
 */
#include <string>

#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/probing/probing.h"
#include "panels/machine/machine.h"
#include "panels/machinewindows/machinewindows.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

void macrosSection(AppState& app) {
  if (!sectionHeader(app, "Macros", "mcmacros", icCodeBlock, true)) return;
  UiContext& ui = *app.ui;
  // A local copy, so the macro reference handed to runMacro below stays valid whatever the call
  // does to the stored profiles.
  const MachineProfile profile = currentMachineProfile(app);
  if (profile.macros.empty()) {
    row(ui, rowPx(ui), {-1});
    if (button(ui, "No macros: add them in Machine Setup", bkFlat)) openMachineSetup(app);
    endRow(ui);
  }
  const bool connected = isConnected(app);
  for (std::size_t i = 0; i < profile.macros.size(); ++i) {
    const MachineMacro& macro = profile.macros[i];
    row(ui, rowPx(ui), {-1});
    const UiRect rect = nextRect(ui, rowPx(ui), 0);
    // The id comes from the index, so two macros with the same name remain separate buttons.
    if (buttonAt(ui, widgetIdNum(ui, "mcmacro", static_cast<std::int64_t>(i)), macro.name, rect,
                 bkNormal, icNone, !connected, false))
      runMacro(app, macro);
    endRow(ui);
  }
  space(ui, 4 * ui.scale);
}

}  // namespace torlen
