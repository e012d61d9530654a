// The other side of a two-sided job in the 3D view. The model view shows it as the translucent
// relief of the model-tab passes (otherSidePass), and the Preview plays it first on the stock,
// which is then turned over for this side's cuts. No view draws the two sides beside each other,
// so the beside-surfaces stay released and their flags off.
#include "document/document.h"
#include "simulation/stock/stock_sim.h"
#include "state/app_state.h"
#include "views/view3d/scene_refresh.h"

namespace torlen {

void refreshOtherSideRelief(AppState& app, double) {
  View3DState& v = app.view3D;
  v.otherSideShown = false;
  v.otherSideSurface.reset();
}

void refreshOtherSideSim(AppState& app, double) {
  View3DState& v = app.view3D;
  v.otherSideSimShown = false;
  v.otherSideSim.reset();
}

int simulationSide(const AppState& app) {
  if (!app.doc) return 0;
  const int active = static_cast<int>(app.doc->activeSide);
  // A two-sided simulation cuts the other side first and turns the stock over at flipIndex.
  const StockSimObject* sim = app.simulation.stock.get();
  if (app.doc->job.doubleSided && sim && sim->flipIndex >= 0 && !sim->flipped) return 1 - active;
  return active;
}

}  // namespace torlen
