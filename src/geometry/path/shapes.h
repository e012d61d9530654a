#pragma once

#include "geometry/path/path_types.h"

namespace torlen {

// Ready-made closed outlines, anticlockwise (y-up) for positive sizes;
// negative sizes mirror the construction.

// Corners (x, y), (x + w, y), (x + w, y + h), (x, y + h).
Path rectPath(double x, double y, double w, double h);
// Corner radius r, limited to half the shorter side; a plain rectangle when
// that is at most 1e-9.
Path roundedRectPath(double x, double y, double w, double h, double r);
// Four quarter arcs starting at (cx + r, cy).
Path circlePath(Vec2 centre, double r);
// Four quarter arcs when abs(rx) equals abs(ry), else four cubic Beziers.
Path ellipsePath(Vec2 centre, double rx, double ry);
// max(points, 3) points: 2n vertices alternating between the outer and the
// inner radius, the first at angle rotation + pi/2.
Path starPath(Vec2 centre, double outer, double inner, int points, double rotation);
// max(sides, 3) vertices, the first at angle rotation + pi/2.
Path regularPolygonPath(Vec2 centre, double radius, int sides, double rotation);
// An open path along the circle from startAngle to endAngle, turning
// anticlockwise when ccw; equal angles give a full turn.
Path arcPath(Vec2 centre, double radius, double startAngle, double endAngle, bool ccw);

}  // namespace torlen
