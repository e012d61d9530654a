#pragma once

// The Profile operation: cuts along vectors with passes, ramps, leads, tabs and a finishing
// pass, and the placement of its leads on the waste side; the bounds grid its searches use, which
// the other operations that match offset loops to their vectors share.

#include "toolpaths/profile/bounds_grid.h"
#include "toolpaths/profile/profile_operation.h"
