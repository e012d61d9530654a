#pragma once

// What the toolpath generators share: islands and the clearing context, pass depths and
// nearest-first order, path emission and loop starts, leads, ramps, tabs, entry and link moves.

#include "toolpaths/generators/clearing_context.h"
#include "toolpaths/generators/cut_stretches.h"
#include "toolpaths/generators/entry_moves.h"
#include "toolpaths/generators/islands.h"
#include "toolpaths/generators/leads.h"
#include "toolpaths/generators/link_height.h"
#include "toolpaths/generators/pass_depths.h"
#include "toolpaths/generators/path_emission.h"
#include "toolpaths/generators/path_routines.h"
#include "toolpaths/generators/tabs.h"
