// A call of the calculation start that other work lands; it does the least its owner must.

#include "commands/calc/calc.h"
#include "simulation/stock/stock_sim.h"

namespace torlen {

// Stand-in until the stepped pre-pass lands: draws every move at once.
bool stepRestSim(RestSimRun& run, double) {
  if (run.sim) advanceStockSim(*run.sim, -1);
  return true;
}

}  // namespace torlen
