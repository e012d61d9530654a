#pragma once

// The laser operations: the Laser Cut, Laser Fill and Laser Picture parameter records with their
// defaults and JSON; burn chains and their edits (overlaps, tabs, perforation), the cut order and
// the Laser Cut toolpath with its wobble.

#include "toolpaths/laser/laser_chains.h"
#include "toolpaths/laser/laser_cut.h"
#include "toolpaths/laser/laser_edits.h"
#include "toolpaths/laser/laser_order.h"
#include "toolpaths/laser/laser_params.h"
