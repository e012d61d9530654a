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

// Python: area and region of rings (anticlockwise shells less clockwise holes), a height map of the
// stock (top at 0) on cells of fc whose stamp(p, z) cuts a disc of the tool radius to z and returns
// the area it cut, and down(p, z, rad) tells whether a disc round p is cleared to z; walk(points,
// ds) samples a polyline at most ds apart.
inline constexpr const char* kPyRasterStock = R"(import numpy as np
from shapely.geometry import Polygon, MultiLineString
from shapely.ops import unary_union
def area(r):
    return sum(r[i][0]*r[(i+1)%len(r)][1]-r[(i+1)%len(r)][0]*r[i][1] for i in range(len(r)))/2
def region(rings):
    shells = [Polygon(r) for r in rings if area(r) > 0]
    holes = [Polygon(r) for r in rings if area(r) <= 0]
    return unary_union(shells).difference(unary_union(holes))
class Stock:
    def __init__(self, bounds, r, fc):
        self.x0, self.y0 = bounds[0] - r - 1, bounds[1] - r - 1
        self.fc, self.r = fc, r
        nx = int((bounds[2] - bounds[0] + 2 * r + 2) / fc) + 1
        ny = int((bounds[3] - bounds[1] + 2 * r + 2) / fc) + 1
        self.h = np.zeros((ny, nx))
        self.offsets = {}
    def window(self, p, rad):
        if rad not in self.offsets:
            k = int(np.ceil(rad / self.fc)) + 1
            ys, xs = np.mgrid[-k:k + 1, -k:k + 1] * self.fc
            self.offsets[rad] = (k, xs, ys)
        k, xs, ys = self.offsets[rad]
        fx, fy = (p[0] - self.x0) / self.fc, (p[1] - self.y0) / self.fc
        i, j = int(round(fx)), int(round(fy))
        dx, dy = (fx - i) * self.fc, (fy - j) * self.fc
        m = (xs - dx) ** 2 + (ys - dy) ** 2 <= rad * rad
        return (slice(j - k, j + k + 1), slice(i - k, i + k + 1)), m
    def stamp(self, p, z):
        w, m = self.window(p, self.r)
        sub = self.h[w]
        new = np.count_nonzero(sub[m] > z + 1e-9)
        sub[m] = np.minimum(sub[m], z)
        return new * self.fc * self.fc
    def down(self, p, z, rad):
        w, m = self.window(p, rad)
        return self.h[w][m].max() <= z + 1e-9
def walk(points, ds):
    out = [points[0]]
    for a, b in zip(points, points[1:]):
        n = max(1, int(np.ceil(np.hypot(b[0]-a[0], b[1]-a[1]) / ds)))
        out += [(a[0] + (b[0]-a[0]) * k / n, a[1] + (b[1]-a[1]) * k / n) for k in range(1, n + 1)]
    return out
)";

}  // namespace torlen::test
