#pragma once

// The stock simulation: the record, its cut pass and tool shapes, and the move queue.

#include "simulation/stock/stock_sim.h"
