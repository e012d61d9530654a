#pragma once

// Nesting of parts onto sheets: the parts made from drawing items, the nest
// worker thread and its results. The engine's steps are in nest_steps.h.

#include "geometry/nest/nest_items.h"
#include "geometry/nest/nest_place.h"
#include "geometry/nest/nest_sheet.h"
#include "geometry/nest/nest_worker.h"
