#pragma once

// Clipper 6.4's offset as an oracle for the offsetting tests.

#include <polyclipping/clipper.hpp>

#include <cmath>

#include "geometry/path/path.h"
#include "geometry/polygon/polygon_ops.h"

namespace torlen::test {

// Net area of Clipper's offset of the rings (closed) or polylines (open with
// round ends) at scale 10000, with the given arc tolerance and miter limit 4.
inline double clipperOffsetArea(const PolygonSet& paths, double delta, double arcTolerance,
                                ClipperLib::JoinType join, ClipperLib::EndType end) {
  ClipperLib::Paths in;
  for (const Polyline& r : paths) {
    ClipperLib::Path p;
    for (Vec2 q : r) p.push_back({std::llround(q.x * kClipScale), std::llround(q.y * kClipScale)});
    in.push_back(p);
  }
  ClipperLib::ClipperOffset co(4, arcTolerance * kClipScale);
  co.AddPaths(in, join, end);
  ClipperLib::Paths out;
  co.Execute(out, delta * kClipScale);
  double area = 0;
  for (const auto& p : out) area += ClipperLib::Area(p);
  return area / (kClipScale * kClipScale);
}

}  // namespace torlen::test
