#pragma once

// 3D machining: the machining surface and its boundary, the tool-tip surface, 3D Roughing and
// 3D Finishing with their parameter records and JSON.

#include "toolpaths/machining3d/finishing3d.h"
#include "toolpaths/machining3d/roughing3d.h"
#include "toolpaths/machining3d/surface_grid.h"
#include "toolpaths/machining3d/tool_tip_surface.h"
