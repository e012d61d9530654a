#pragma once

// The 2D renderer's side of the toolkit: colours, the vertex format and the drawing primitives.

#include "ui/render/color.h"
#include "ui/render/primitives.h"
#include "ui/render/renderer2d.h"
#include "ui/render/vertex2d.h"
