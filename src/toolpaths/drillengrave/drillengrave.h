#pragma once

// The Drill operation (one hole per vector, pecked, with a dwell) and the Engrave operation (the
// vectors traced at one depth).

#include "toolpaths/drillengrave/drill_operation.h"
#include "toolpaths/drillengrave/engrave_operation.h"
