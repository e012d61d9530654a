#pragma once

// Pocket clearing: offset levels and raster rows over a tool-centre region, lines clipped to a
// region, links that stay inside it and ring starts near the tool.

#include "toolpaths/pocket/clearing_levels.h"
#include "toolpaths/pocket/ring_start.h"
