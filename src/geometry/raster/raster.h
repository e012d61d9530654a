#pragma once

// Rasters of sample points: byte and float grids, the scan fill of polygon
// sets and the distance transform.

#include "geometry/raster/distance_transform.h"
#include "geometry/raster/raster_grid.h"
#include "geometry/raster/scan_fill.h"
