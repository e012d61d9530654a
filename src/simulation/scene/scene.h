#pragma once

// The 3D scene: the orbiting camera, its matrices and the mapping between world
// points and screen pixels.

#include "simulation/scene/camera.h"
