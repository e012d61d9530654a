#pragma once

// The widgets, drawn on the core and the renderer.

#include "ui/core/core.h"
#include "ui/render/render.h"
