#pragma once

// The stock simulation: the record, its cut pass and tool shapes, the material skin, the move
// queue and the drawing of the simulated stock.

#include "simulation/stock/stock_drawing.h"
#include "simulation/stock/stock_sim.h"
