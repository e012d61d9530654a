#pragma once

// A simulated stock with pockets and a slot cut through it, for the cases that measure and draw
// the simulated stock.

#include <array>
#include <cstdint>
#include <memory>

#include "simulation/stock/stock.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen::test {

// A 48 x 32 mm stock centred on the origin (top 0, bottom -6) at the resolution: a pocket 3 mm
// deep cleared in rows by a 6 mm end mill, a shallower ramp, and a slot cut through, in one cut
// colour, on the skin given. Simulated to the end unless run is false.
inline StockSim pocketedTestStock(std::int64_t resolution,
                                  std::array<float, 3> colour = {0.9f, 0.1f, 0.1f},
                                  std::uint8_t skin = 0, bool run = true) {
  StockSim sim = newStockSim({-24, -16}, 48, 32, -6, 0, resolution);
  setSimSkin(*sim, skin);
  restartStockSim(*sim);
  auto tool = std::make_shared<Tool>();
  tool->kind = tkEndMill;
  tool->diameter = 6;
  tool->feedRate = 1200;
  tool->plungeRate = 300;
  Toolpath tp;
  tp.tool = tool;
  tp.homeX = -14;
  tp.homeY = -9;
  tp.homeZ = 5;
  addFeed(tp, -14, -9, -3, 0);
  for (int row = 0; row < 5; ++row) {
    double y = -9 + 2.5 * row;
    addFeed(tp, row % 2 ? -14 : -3, y, -3, 0);
    addFeed(tp, row % 2 ? -14 : -3, y + 2.5, -3, 0);
  }
  addRapid(tp, -14, 8, 5);
  addFeed(tp, -14, 8, -0.5, 0);
  addFeed(tp, -2, 10, -2, 0);
  addRapid(tp, 6, -10, 5);
  addFeed(tp, 6, -10, -8, 0);
  addFeed(tp, 6, 9, -8, 0);
  addFeed(tp, 15, 9, -8, 0);
  queueToolpath(*sim, tp, colour);
  if (run) advanceStockSim(*sim, -1);
  return sim;
}

}  // namespace torlen::test
