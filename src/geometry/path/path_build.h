#pragma once

#include <span>

#include "geometry/path/path_types.h"

namespace torlen {

// Incremental building. Every "to" operation sets the shape of the segment
// that starts at the last vertex and appends its end point; on an empty path
// it only appends the end point.

Path newPath(bool closed);
// Appends a plain line vertex at p.
void addVertex(Path& path, Vec2 p);
void lineTo(Path& path, Vec2 p);
// A bulge below 1e-12 in magnitude makes the segment a line.
void arcTo(Path& path, Vec2 p, double bulge);
void bezierTo(Path& path, Vec2 c1, Vec2 c2, Vec2 p);
// A quadratic curve, stored as the equal cubic.
void quadTo(Path& path, Vec2 ctrl, Vec2 p);
// Marks the path closed; a last point within 1e-7 of the first on each axis
// is dropped, the segment before it then closing the path.
void closePath(Path& path);
// Line segments through the points.
Path pathFromPoints(std::span<const Vec2> points, bool closed);
// Copies with their own vertex storage and the same closed flag.
inline Path copyPath(const Path& path) { return path; }
inline Path dupPath(const Path& path) { return path; }

// Queries. Those that read a vertex raise IndexError on an empty path
// or an index outside it.

// 0 below two vertices; n when closed, n - 1 when open.
int segmentCount(const Path& path);
Vec2 firstPoint(const Path& path);
// Where the path ends: the first point when closed, else the last one.
Vec2 endPoint(const Path& path);
// The end point of segment i: verts[(i + 1) mod n].p.
Vec2 nextVertexPoint(const Path& path, int i);

}  // namespace torlen
