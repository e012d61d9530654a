#pragma once

// The stock simulation: the record, its cut pass and tool shapes, the material skin, the move
// queue, checkpoints and seeking, turning over, readback and editing, and the drawing of the
// simulated stock.

#include "simulation/stock/checkpoints.h"
#include "simulation/stock/flip.h"
#include "simulation/stock/readback.h"
#include "simulation/stock/stock_drawing.h"
#include "simulation/stock/stock_sim.h"
