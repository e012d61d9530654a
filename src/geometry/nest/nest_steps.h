#pragma once

// The nesting engine's steps below the worker: sheet and part rasters,
// placement, and the search over orders and orientations.

#include "geometry/nest/nest.h"
#include "geometry/nest/nest_search.h"
#include "geometry/nest/nest_worker_steps.h"
