/*
 * Converts arcs between sweep, centre and bulge form, and works out the circle and angles behind a
 * bulge segment.
 */
#include "geometry/path/arc.h"

#include <cmath>
#include <numbers>

namespace torlen {

double bulgeFromSweep(double sweep) { return std::tan(sweep / 4); }

double sweepBetween(double startAngle, double endAngle, bool ccw) {
  double sweep = endAngle - startAngle;
  // Anticlockwise from 3 to -3 rad the difference is -6, so the sweep becomes about 0.283.
  if (ccw && sweep <= 0) sweep += 2 * std::numbers::pi;
  if (!ccw && sweep >= 0) sweep -= 2 * std::numbers::pi;
  return sweep;
}

double bulgeFromCenter(Vec2 start, Vec2 end, Vec2 centre, bool ccw) {
  const double sweep = sweepBetween(std::atan2(start.y - centre.y, start.x - centre.x),
                                    std::atan2(end.y - centre.y, end.x - centre.x), ccw);
  return std::tan(sweep / 4);
}

ArcInfo arcFromBulge(Vec2 a, Vec2 b, double bulge) {
  ArcInfo arc;
  double chord = length(b - a);
  Vec2 mid = (a + b) * 0.5;
  if (chord < 1e-12 || std::abs(bulge) < 1e-12) {
    arc.center = mid;
    arc.radius = chord * 0.5;
    return arc;
  }
  arc.sweep = 4 * std::atan(bulge);
  // Bulge 1 gives a sweep of pi: half is pi / 2, the radius half the chord and d about 0.
  double half = std::abs(arc.sweep) * 0.5;
  arc.radius = chord / (2 * std::sin(half));
  // Negative for arcs of more than a half turn: the centre lies across the chord.
  double d = (chord * 0.5) / std::tan(half);
  // (-0, 0) for a chord of 1e-9 or less.
  Vec2 normal = leftNormal(unitDirection(a, b));
  arc.center = bulge > 0 ? mid + normal * d : mid - normal * d;
  arc.startAngle = std::atan2(a.y - arc.center.y, a.x - arc.center.x);
  // Not wrapped, so it may lie outside [-pi, pi]; endAngle - startAngle stays equal to the sweep.
  arc.endAngle = arc.startAngle + arc.sweep;
  arc.ccw = bulge > 0;
  return arc;
}

}  // namespace torlen
