#pragma once

#include <functional>

#include "geometry/path/path_types.h"

namespace torlen {

// The polyline of a path: the first point, then for each segment the points
// that approximate it within tolerance, ending with the segment's end point.
// A closed path's repeated first point is dropped from the end.
//
// Every tolerance, even 0, negative or NaN, gives bounded output: arcs are cut
// at angle steps of at least 1e-4 rad into at most 4096 pieces, and a cubic is
// halved at most 16 times (at most 65536 pieces).
Polyline flattenPath(const Path& path, double tolerance);

// Tells a flattening that a Bezier piece (start, control 1, control 2, end) may stand as its
// chord however far it strays from it: a piece outside everything the caller draws.
using ChordOnlyFn = std::function<bool(Vec2, Vec2, Vec2, Vec2)>;
// flattenPath, except that a Bezier piece, at any depth of halving, for which chordOnly holds
// adds only its end point.
Polyline flattenPathWithin(const Path& path, double tolerance, const ChordOnlyFn& chordOnly);

// Appends a (when includeStart), the interior points of the bulge arc from a
// to b and b itself; a bulge below 1e-12 in magnitude is a straight line.
void flattenArc(Vec2 a, Vec2 b, double bulge, double tolerance, Polyline& out, bool includeStart);

// Appends p0 (when includeStart) and the ends of the pieces of the cubic that
// lie within tolerance of their chords, the last one p3.
void flattenBezier(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3, double tolerance, Polyline& out,
                   bool includeStart);

}  // namespace torlen
