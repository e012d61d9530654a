#pragma once

// Vector editing: freehand strokes, join and cut, Smart Cut and corner
// features. Code outside geometry/edit/ includes this header.

#include "geometry/edit/corner_features.h"
#include "geometry/edit/freehand.h"
#include "geometry/edit/join_cut.h"
#include "geometry/edit/smart_cut.h"
