#pragma once

// Polygon sets to and from Clipper's integer paths at the clipping scale, so
// that both engines see the same input.

#include <polyclipping/clipper.hpp>

#include <cmath>

#include "geometry/polygon/polygon_ops.h"

namespace torlen {

inline ClipperLib::Paths toClipper(const PolygonSet& set) {
  ClipperLib::Paths out;
  out.reserve(set.size());
  for (const Polyline& r : set) {
    ClipperLib::Path p;
    p.reserve(r.size());
    for (Vec2 v : r)
      p.push_back({static_cast<ClipperLib::cInt>(std::round(v.x * kClipScale)),
                   static_cast<ClipperLib::cInt>(std::round(v.y * kClipScale))});
    out.push_back(std::move(p));
  }
  return out;
}

inline PolygonSet fromClipper(const ClipperLib::Paths& paths) {
  PolygonSet out;
  out.reserve(paths.size());
  for (const ClipperLib::Path& p : paths) {
    Polyline r;
    r.reserve(p.size());
    for (const ClipperLib::IntPoint& q : p)
      r.push_back({static_cast<double>(q.X) / kClipScale, static_cast<double>(q.Y) / kClipScale});
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace torlen
