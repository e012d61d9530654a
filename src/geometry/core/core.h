#pragma once

// The geometry core: vectors, boxes, affine maps, 4x4 matrices, scalar
// helpers, float text and angle snapping.

#include "geometry/core/affine.h"
#include "geometry/core/float_text.h"
#include "geometry/core/matrix.h"
#include "geometry/core/rect.h"
#include "geometry/core/scalar.h"
#include "geometry/core/snap.h"
#include "geometry/core/vec.h"
