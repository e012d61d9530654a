#pragma once

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>

#include "geometry/path/path.h"

namespace torlen::test {

// A regular n-gon round c, anticlockwise, or clockwise for an island.
inline Polyline circleRing(Vec2 c, double r, int n, bool hole = false) {
  Polyline ring;
  for (int i = 0; i < n; ++i) {
    double a = (hole ? -1 : 1) * i * 2 * std::numbers::pi / n;
    ring.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return ring;
}

// The rings as a Python list of lists of point tuples, at full precision.
inline std::string pyRings(const PolygonSet& set) {
  std::ostringstream s;
  s.precision(17);
  s << '[';
  for (const Polyline& r : set) {
    s << '[';
    for (Vec2 p : r) s << '(' << p.x << ',' << p.y << "),";
    s << "],";
  }
  s << ']';
  return s.str();
}

}  // namespace torlen::test
