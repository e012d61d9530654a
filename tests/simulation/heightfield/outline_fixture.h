#pragma once

// Which pixels of a picture lie inside the projected outline of a solid, for the checks that
// look for the background inside it (cracks).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "simulation/scene/scene.h"

namespace torlen::test {

// Pixels of the projected convex outline of the points, shrunk by margin, in the target's rows
// (bottom first).
inline std::vector<std::uint8_t> projectedOutlineMask(const OrbitCamera& camera,
                                                      const std::vector<Vec3>& points, int width,
                                                      int height, double margin) {
  std::vector<Vec2> p;
  for (const Vec3& q : points) {
    Vec2 s = projectToScreen(camera, q);
    p.push_back({s.x, height - s.y});  // bottom-up like the read-back rows
  }
  // Convex hull (monotone chain), anticlockwise.
  std::sort(p.begin(), p.end(),
            [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  auto crossOf = [](Vec2 o, Vec2 a, Vec2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  std::vector<Vec2> hull(2 * p.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && crossOf(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
    hull[k++] = p[i];
  }
  for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && crossOf(hull[k - 2], hull[k - 1], p[i - 1]) <= 0) --k;
    hull[k++] = p[i - 1];
  }
  hull.resize(k - 1);
  std::vector<std::uint8_t> inside(static_cast<std::size_t>(width * height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      Vec2 c{x + 0.5, y + 0.5};
      bool in = true;
      for (std::size_t e = 0; e < hull.size() && in; ++e) {
        Vec2 a = hull[e], b = hull[(e + 1) % hull.size()];
        double len = std::hypot(b.x - a.x, b.y - a.y);
        in = crossOf(a, b, c) / len >= margin;
      }
      inside[static_cast<std::size_t>(y * width + x)] = in ? 1 : 0;
    }
  return inside;
}

}  // namespace torlen::test
