#pragma once

// Exact orientation and in-circle predicates, the Delaunay triangulation and
// the medial axis of polygons. Code outside geometry/exact/ includes this
// header.

#include "geometry/exact/delaunay.h"
#include "geometry/exact/medial_axis.h"
#include "geometry/exact/predicates.h"
