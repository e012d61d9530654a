#pragma once

// Adaptive clearing: the material grid, links through cleared area, pass tracing and the run,
// and pocket clearing with the per-thread cache of engine results.

#include "toolpaths/adaptive/adaptive_grid.h"
#include "toolpaths/adaptive/adaptive_link.h"
#include "toolpaths/adaptive/adaptive_pocket.h"
#include "toolpaths/adaptive/adaptive_run.h"
