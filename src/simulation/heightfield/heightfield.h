#pragma once

// Height-field surfaces: the record, uploads and dirty bookkeeping, the level of detail, the
// block measurement and the drawing passes.

#include "simulation/heightfield/drawing.h"
#include "simulation/heightfield/lod.h"
#include "simulation/heightfield/measure.h"
#include "simulation/heightfield/surface.h"
