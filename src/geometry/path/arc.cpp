#include "geometry/path/arc.h"

#include <cmath>
#include <numbers>

namespace torlen {

double bulgeFromSweep(double sweep) { return std::tan(sweep / 4); }

double bulgeFromCenter(Vec2 start, Vec2 end, Vec2 centre, bool ccw) {
  double sweep = std::atan2(end.y - centre.y, end.x - centre.x) -
                 std::atan2(start.y - centre.y, start.x - centre.x);
  if (ccw && sweep <= 0) sweep += 2 * std::numbers::pi;
  if (!ccw && sweep >= 0) sweep -= 2 * std::numbers::pi;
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
  double half = std::abs(arc.sweep) * 0.5;
  arc.radius = chord / (2 * std::sin(half));
  // Negative for arcs of more than a half turn: the centre lies across the chord.
  double d = (chord * 0.5) / std::tan(half);
  Vec2 normal = chord <= 1e-9 ? Vec2{-0.0, 0.0} : Vec2{-(b.y - a.y) / chord, (b.x - a.x) / chord};
  arc.center = bulge > 0 ? mid + normal * d : mid - normal * d;
  arc.startAngle = std::atan2(a.y - arc.center.y, a.x - arc.center.x);
  arc.endAngle = arc.startAngle + arc.sweep;
  arc.ccw = bulge > 0;
  return arc;
}

}  // namespace torlen
