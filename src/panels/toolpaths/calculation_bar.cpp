/*
 * Draws the progress bar of a running calculation with its cancel button, and nothing while none
 * runs.
 */
#include <cmath>
#include <string>

#include "commands/calc/calc_status.h"
#include "panels/toolpaths/toolpaths.h"
#include "panels/toolpaths/toolpaths_steps.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

std::string calculationBarText(const std::string& label, double fraction) {
  // Rounds to a whole percent: 0.426 reads "43%".
  return label + "  " + std::to_string(static_cast<long long>(std::lround(100 * fraction))) + "%";
}

void calculationBar(AppState& app) {
  if (!app.ui || !app.calcQueue.calcRunning) return;
  UiContext& ui = *app.ui;
  const CalculationStatus status = calculationStatus(app);
  progressBar(ui, status.progress, calculationBarText(status.text, status.progress));
  pushId(ui, "calcbar");
  if (button(ui, "Cancel calculation", bkDanger, icNone, 0, isCancellingCalculation(app)))
    cancelCalculation(app);
  popId(ui);
  // Requests another frame, so the bar advances without user input.
  app.redrawRequest = true;
}

}  // namespace torlen
