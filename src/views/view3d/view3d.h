#pragma once

// The 3D view: its frame and picture, its render targets and scene cache, the material block
// and work axes, and the passes of its scene.

#include "views/view3d/frame.h"
#include "views/view3d/material_block.h"
#include "views/view3d/scene_cache.h"
#include "views/view3d/scene_passes.h"
