#pragma once

// The cut-order pass on a finished toolpath and its steps: the options, parts-first chain
// order, link optimisation over a replayed stock map, merged straight runs and fitted arcs.

#include "toolpaths/cutorder/arc_fit.h"
#include "toolpaths/cutorder/chain_order.h"
#include "toolpaths/cutorder/cut_order.h"
#include "toolpaths/cutorder/cut_order_options.h"
#include "toolpaths/cutorder/link_optimisation.h"
#include "toolpaths/cutorder/straight_runs.h"
