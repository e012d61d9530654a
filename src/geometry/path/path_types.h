#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "geometry/core/core.h"

namespace torlen {

// The flattened form of a path. A closed one does not repeat its first point.
using Polyline = std::vector<Vec2>;

// Closed rings; outer boundaries anticlockwise, holes clockwise.
using PolygonSet = std::vector<Polyline>;

// Kind of the segment that starts at a vertex.
enum SegKind : std::uint8_t {
  skLine = 0,
  skArc = 1,     // circular arc given by the bulge
  skBezier = 2,  // cubic Bezier with control points c1, c2
};

struct Vertex {
  Vec2 p;
  SegKind kind = skLine;
  // tan(sweep / 4) of the arc to the next vertex, positive anticlockwise; a
  // magnitude below 1e-12 is a straight segment.
  double bulge = 0;
  Vec2 c1;  // control point next to p
  Vec2 c2;  // control point next to the following vertex
};

// Segment i runs from verts[i].p to verts[(i + 1) % n].p and takes its shape
// from verts[i]. The last vertex of an open path starts no segment.
struct Path {
  std::vector<Vertex> verts;
  bool closed = false;

  Path() = default;
  Path(const Path&) = default;
  Path& operator=(const Path&) = default;
  // A moved-from path is empty and open.
  Path(Path&& other) noexcept
      : verts(std::move(other.verts)), closed(std::exchange(other.closed, false)) {
    other.verts.clear();
  }
  Path& operator=(Path&& other) noexcept {
    verts = std::move(other.verts);
    other.verts.clear();
    closed = std::exchange(other.closed, false);
    return *this;
  }
};

// The geometry of one bulge segment.
struct ArcInfo {
  Vec2 center;
  double radius = 0;
  double startAngle = 0;  // direction from the centre to the start, in [-pi, pi]
  double endAngle = 0;    // startAngle + sweep
  double sweep = 0;
  bool ccw = false;  // bulge > 0
};

}  // namespace torlen
