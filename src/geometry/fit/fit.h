#pragma once

// Curve fitting of paths into lines, arcs and cubic Beziers with its
// deviation measure, contour tracing of sampled fields and the simplification
// of traced pixel rings. Code outside geometry/fit/ includes this header.

#include "geometry/fit/contour_trace.h"
#include "geometry/fit/curve_fit.h"
#include "geometry/fit/fit_deviation.h"
#include "geometry/fit/traced_polygon.h"
