#pragma once

// Pocket clearing at one height by offset rings or raster rows; offset levels and raster rows over
// a tool-centre region, lines clipped to a region, links that stay inside it, ring starts near the
// tool and ramped entries.

#include "toolpaths/pocket/clear_pocket.h"
#include "toolpaths/pocket/clearing_levels.h"
#include "toolpaths/pocket/ramp_entry.h"
#include "toolpaths/pocket/ring_start.h"

// The Pocket operation.
#include "toolpaths/pocket/pocket_operation.h"
