#pragma once

// Avoid areas: the areas of a job grown for one tool, the planning of rapids round them or over
// them, the pass that keeps a calculated toolpath's cuts out of them, and the checks of the
// moves made on the machine by hand.

#include "toolpaths/avoid/avoid_area.h"
#include "toolpaths/avoid/keep_out.h"
#include "toolpaths/avoid/machine_moves.h"
#include "toolpaths/avoid/rapid_routing.h"
