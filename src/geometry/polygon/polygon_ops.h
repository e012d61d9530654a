#pragma once

#include <span>

#include "geometry/path/path.h"
#include "geometry/polygon/clip_types.h"

namespace torlen {

// Boolean operations on polygon sets. Results are closed rings in drawing
// units on the grid of 1 / scale: outer boundaries anticlockwise, holes
// clockwise, none crossing another, no straight-through points, none of
// fewer than 3 points or of area 1e-12 or less.

// Engine scale of the named operations: 1 integer unit is 0.0001.
inline constexpr double kClipScale = 10000.0;

PolygonSet clipPolygons(const PolygonSet& subject, const PolygonSet& clip, ClipOp op,
                        FillRule subjectFill, FillRule clipFill, double scale);

// Any rings, in any direction and overlapping, merged into the clean form
// under the fill rule.
PolygonSet unionPolygons(const PolygonSet& set, FillRule fill, double scale);

// a minus b, a and b, a or b, a xor b; both non-zero, at kClipScale.
PolygonSet differencePolygons(const PolygonSet& a, const PolygonSet& b);
PolygonSet intersectPolygons(const PolygonSet& a, const PolygonSet& b);
PolygonSet unionPolygonSets(const PolygonSet& a, const PolygonSet& b);
PolygonSet xorPolygons(const PolygonSet& a, const PolygonSet& b);

// Paths of at least 2 vertices flattened within tolerance (open ones closed
// straight back to their start) and merged even-odd: inner outlines become
// holes whatever their direction.
PolygonSet pathsToPolygons(std::span<const Path> paths, double tolerance);
// The same merged non-zero: overlapping outlines of one direction merge.
PolygonSet pathsToPolygonsNonZero(std::span<const Path> paths, double tolerance);

// Sum of the rings' signed areas: outer areas minus holes for a clean set.
double polygonsArea(const PolygonSet& set);

}  // namespace torlen
