#pragma once

// The Profile operation: cuts along vectors with passes, ramps, leads, tabs and a finishing
// pass, and the placement of its leads on the waste side.

#include "toolpaths/profile/profile_operation.h"
