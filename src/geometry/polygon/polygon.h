#pragma once

// Polygons and polylines: measures, clean-up, Boolean set operations,
// offsets of rings, open polylines and paths, stroke outlines, strokes and
// dashes as plain polygons, ring groups, the segment grid and hatch lines.

#include "geometry/polygon/clip_types.h"
#include "geometry/polygon/hatch.h"
#include "geometry/polygon/line_stroke.h"
#include "geometry/polygon/path_offset.h"
#include "geometry/polygon/polygon_offset.h"
#include "geometry/polygon/polygon_ops.h"
#include "geometry/polygon/polyline.h"
#include "geometry/polygon/polyline_cleanup.h"
#include "geometry/polygon/polyline_offset.h"
#include "geometry/polygon/ring_groups.h"
#include "geometry/polygon/segment_grid.h"
#include "geometry/polygon/stroke_outline.h"
