#pragma once

// Shared by the avoid-area tests: areas, rings written for the Python oracles, and shapely's
// reading of a written set.

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "toolpaths/avoid/avoid_steps.h"

namespace torlen::test {

inline Polyline rectRing(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A circle flattened at 0.01 mm, as areas arrive.
inline Polyline circleRing(Vec2 c, double r) {
  int n = std::max(8, static_cast<int>(std::ceil(M_PI / std::acos(1 - 0.01 / r))));
  Polyline ring;
  for (int i = 0; i < n; ++i)
    ring.push_back({c.x + r * std::cos(2 * M_PI * i / n), c.y + r * std::sin(2 * M_PI * i / n)});
  return ring;
}

// A rectangle of w by h centred at c, turned by angle radians.
inline Polyline turnedRect(Vec2 c, double w, double h, double angle) {
  Polyline ring;
  for (Vec2 p : rectRing(-w / 2, -h / 2, w / 2, h / 2)) {
    ring.push_back({c.x + p.x * std::cos(angle) - p.y * std::sin(angle),
                    c.y + p.x * std::sin(angle) + p.y * std::cos(angle)});
  }
  return ring;
}

inline std::string ringLine(const char* tag, const Polyline& ring) {
  std::ostringstream out;
  out.precision(17);
  out << tag;
  for (Vec2 p : ring) out << ' ' << p.x << ' ' << p.y;
  return out.str() + "\n";
}

// "R x y ..." per ring of the set.
inline std::string setLines(const ObstacleSet& set) {
  std::string out;
  for (const Polyline& ring : set.polygons) out += ringLine("R", ring);
  return out;
}

// The Python that turns the R lines of a block into one shapely region: rings combined even-odd,
// which is the non-zero region of clean rings.
inline constexpr const char* kRegionPython = R"(
from shapely.geometry import Polygon, Point, LineString
from shapely.ops import unary_union
from shapely.prepared import prep
def ring_of(words):
    v = [float(x) for x in words]
    return list(zip(v[0::2], v[1::2]))
def region(rings):
    g = Polygon()
    for r in rings:
        g = g.symmetric_difference(Polygon(r))
    return g
)";

}  // namespace torlen::test
