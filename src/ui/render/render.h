#pragma once

// The 2D renderer's side of the toolkit: colours and the drawing primitives.

#include "ui/render/color.h"
