#pragma once

// The laser operations: the Laser Cut, Laser Fill and Laser Picture parameter records with their
// defaults and JSON; burn chains and their edits (overlaps, tabs, perforation), the cut order and
// the Laser Cut toolpath with its wobble; the Laser Fill toolpath (hatch rows, sections, rings,
// ramped power) and the Laser Picture toolpath (rows of cells whose power follows the darkness).

#include "toolpaths/laser/laser_chains.h"
#include "toolpaths/laser/laser_cut.h"
#include "toolpaths/laser/laser_edits.h"
#include "toolpaths/laser/laser_fill.h"
#include "toolpaths/laser/laser_order.h"
#include "toolpaths/laser/laser_params.h"
#include "toolpaths/laser/laser_picture.h"
