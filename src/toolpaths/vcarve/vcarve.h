#pragma once

// The V-Carve operation: the V-bit's tip along the medial axis, deeper where the shape is wider,
// in stages, with flat floors cleared by the bit or a clearance end mill.

#include "toolpaths/vcarve/run_order.h"
#include "toolpaths/vcarve/vcarve_operation.h"
