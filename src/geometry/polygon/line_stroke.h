#pragma once

// Strokes as plain polygons: one rectangle per segment, circles at joins and round caps, all
// wound the same way, so that filled together under the non-zero rule their overlaps count
// once. Dashes cut a polyline into pieces before it is stroked. Units are the caller's.

#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "geometry/core/core.h"
#include "geometry/path/path_types.h"

namespace torlen {

// trunc(3 × radius) vertices held to 8 .. 48 (8 for NaN), vertex i at angle −2πi/n.
Polyline circlePolygon(Vec2 centre, double radius);

// The outline of a polyline of the full width, closed or open: the segment rectangles in
// order (segments shorter than 1e-9 give none), then a circle at every join (none for the
// "bevel" join at widths up to 2.5; "miter" joins are round), then the round caps. "square"
// caps lengthen the first and last segment by half the width; any cap but "square" and
// "round" is a butt cap. A closed polyline has no caps. Fewer than 2 points give nothing.
std::vector<Polyline> strokePolyline(std::span<const Vec2> points, bool closed, double width,
                                     std::string_view lineCap, std::string_view lineJoin);
// strokePolyline's polygons handed to visit one by one, in the same order, until visit returns
// false. Each of them is convex.
void forEachStrokePolygon(std::span<const Vec2> points, bool closed, double width,
                          std::string_view lineCap, std::string_view lineJoin,
                          const std::function<bool(const Polyline&)>& visit);

// The drawn pieces of the polyline under a dash pattern (lengths alternately drawn and
// skipped, a drawn one first, repeated without end, no offset): each call starts with a full
// first dash, and a zero entry gives a piece of two equal points. An empty pattern, one that
// sums to 1e-6 or less, or one with an entry that is negative or not finite gives one piece,
// a copy of the polyline.
std::vector<Polyline> dashPolyline(std::span<const Vec2> points, std::span<const double> pattern);

// The sum of the pattern's entries; NaN when one is negative or not finite.
double dashPatternTotal(std::span<const double> pattern);

// dashPolyline's pieces for the pattern's entries times scale, handed to visit one by one, for
// a pattern whose dashPatternTotal is total and for which total x scale is finite and above
// 1e-6 (the caller checks, once for a pattern it uses often). Along stretches of the polyline
// that lie wholly outside the window only the pattern's place is carried on: pieces are cut at
// the window's edge and nothing outside it is visited. A segment that is not finite ends the
// piece it is in without moving the pattern on.
void forEachDashPiece(std::span<const Vec2> points, std::span<const double> pattern, double scale,
                      double total, const Rect& window,
                      const std::function<void(const Polyline&)>& visit);

}  // namespace torlen
