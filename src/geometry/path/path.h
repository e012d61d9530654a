#pragma once

// Paths: the path model (lines, bulge arcs and cubic Beziers), building,
// shapes, arcs, flattening, evaluation, transforms and arc recognition.

#include "geometry/path/arc.h"
#include "geometry/path/arc_recognition.h"
#include "geometry/path/flatten.h"
#include "geometry/path/path_build.h"
#include "geometry/path/path_eval.h"
#include "geometry/path/path_transform.h"
#include "geometry/path/path_types.h"
#include "geometry/path/shapes.h"
