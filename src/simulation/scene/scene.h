#pragma once

// The 3D scene: the orbiting camera, its matrices and the mapping between world
// points and screen pixels; the renderer that owns the 3D programs and the camera.

#include "simulation/scene/batches.h"
#include "simulation/scene/camera.h"
#include "simulation/scene/renderer.h"
#include "simulation/scene/static_mesh.h"
#include "simulation/scene/swept_cuts.h"
