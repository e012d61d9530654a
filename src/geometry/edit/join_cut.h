#pragma once

#include <cstdint>
#include <vector>

#include "geometry/path/path.h"

namespace torlen {

// Topological edits of single paths. A position on a path is a segment index
// with a parameter t in [0, 1]. Indices outside the path raise IndexError
// ("segment index outside the path", "vertex index outside the path").

// Open paths whose ends meet within tolerance (per axis) joined into chains,
// in the order of each chain's first path; a chain of 3 or more vertices whose
// ends meet is closed. Paths without vertices are left out; closed inputs
// come back unchanged and join nothing.
std::vector<Path> joinPaths(const std::vector<Path>& paths, double tolerance);

// Splits segment i at t without changing the shape and returns the index of
// the vertex at the split point: i for t <= 1e-6, the segment's end vertex
// for t >= 0.999999 (nothing inserted then).
std::int64_t splitSegmentAt(Path& path, std::int64_t i, double t);

// The open path through vertices from .. to, wrapping on a closed path; on a
// closed path from == to gives the whole loop opened there, on an open path a
// `to` before `from` runs to the last vertex.
Path subPath(const Path& path, std::int64_t from, std::int64_t to);

// A closed path opened at vertex k (one path), or an open path cut in two
// there; any other k gives a copy.
std::vector<Path> cutAtVertex(const Path& path, std::int64_t k);

// What remains without segment i: 0 to 2 paths; a copy for any other i.
std::vector<Path> deleteSegment(const Path& path, std::int64_t i);

// A closed path rotated so that vertex k comes first; otherwise a copy.
Path setStartVertex(const Path& path, std::int64_t k);

// The parameter on segment i of the point of it nearest to point; on an arc
// the turn of the angle nearest the hint is taken.
double segmentParamNear(const Path& path, std::int64_t i, Vec2 point, double hint);

// Newton's method on (B(t) - point) . B'(t) from t, at most 8 steps.
double bezierParamNear(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3, Vec2 point, double t);

}  // namespace torlen
