#pragma once

// GEOS's C API as the benchmarks' peer: one quiet context for the program and line strings of
// our polylines.

#include <geos_c.h>

#include <cstddef>

#include "geometry/core/core.h"
#include "geometry/path/path_types.h"

namespace torlen::bench {

inline GEOSContextHandle_t geos() {
  struct Handle {
    GEOSContextHandle_t h = GEOS_init_r();
    Handle() {
      GEOSContext_setNoticeMessageHandler_r(h, quiet, nullptr);
      GEOSContext_setErrorMessageHandler_r(h, quiet, nullptr);
    }
    ~Handle() { GEOS_finish_r(h); }
    static void quiet(const char*, void*) {}
  };
  static Handle handle;
  return handle.h;
}

// The points as a line string, closed back to the first point when closed.
inline GEOSGeometry* geosLine(const Polyline& points, bool closed) {
  GEOSContextHandle_t h = geos();
  const std::size_t n = points.size() + (closed ? 1 : 0);
  GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(n), 2);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 p = points[i % points.size()];
    GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), p.x, p.y);
  }
  return GEOSGeom_createLineString_r(h, seq);
}

}  // namespace torlen::bench
