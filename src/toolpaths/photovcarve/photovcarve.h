#pragma once

// Photo V-Carve: the parameter record and its JSON, the picture's tone map, the line patterns,
// the depth table and the row index of the region, and the operation that carves a picture as
// V grooves whose width follows its darkness.

#include "toolpaths/photovcarve/photo_depths.h"
#include "toolpaths/photovcarve/photo_lines.h"
#include "toolpaths/photovcarve/photo_params.h"
#include "toolpaths/photovcarve/photo_region.h"
#include "toolpaths/photovcarve/photo_vcarve.h"
#include "toolpaths/photovcarve/tone_map.h"
