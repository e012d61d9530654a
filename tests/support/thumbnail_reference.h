/*
 * Draws paths as soft black lines on white, scaled to fit and centred. Each flattened segment
 * raises a per-pixel coverage, which becomes grey only after the last path, so drawing order does
 * not matter.
 */
#pragma once

// The LightBurn thumbnail's rule as written, for checking the fast renderer against it: every
// pixel of each segment's box widened by 2 pixels, as the RGBA bytes of a size x size picture.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"
#include "geometry/polygon/polyline.h"

namespace torlen::test {

inline std::vector<std::uint8_t> thumbnailByBoxes(std::span<const Path> paths, int size) {
  Rect bounds = emptyRect();
  for (const Path& p : paths) bounds = unionRects(bounds, pathBounds(p));
  // With no paths the box stays inverted, and the picture is plain white.
  if (!(bounds.minX <= bounds.maxX))
    return std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4, 255);
  const double s = size, w = bounds.maxX - bounds.minX, h = bounds.maxY - bounds.minY;
  // Leaves 4% free on each side of the longer extent. For size 100 and a 50 x 20 box, k = 1.84, ox
  // = 4 and oy = 31.6. The 1e-6 floor avoids dividing by zero for a single point.
  const double k = (s - 2 * 0.04 * s) / std::max(std::max(w, h), 1e-6);
  const double ox = (s - k * w) / 2, oy = (s - k * h) / 2;
  std::vector<float> cov(static_cast<std::size_t>(size * size), 0);
  for (const Path& p : paths) {
    Polyline f = flattenPath(p, 0.5 / k);
    if (p.closed && f.size() >= 2) f.push_back(f.front());
    for (std::size_t i = 0; i + 1 < f.size(); ++i) {
      // Picture rows run downwards, so y is flipped.
      const Vec2 a{(f[i].x - bounds.minX) * k + ox, s - oy - (f[i].y - bounds.minY) * k};
      const Vec2 b{(f[i + 1].x - bounds.minX) * k + ox, s - oy - (f[i + 1].y - bounds.minY) * k};
      const int i0 = static_cast<int>(std::max(0.0, std::floor(std::min(a.x, b.x) - 2)));
      const int i1 = static_cast<int>(std::min(s - 1, std::ceil(std::max(a.x, b.x) + 2)));
      const int j0 = static_cast<int>(std::max(0.0, std::floor(std::min(a.y, b.y) - 2)));
      const int j1 = static_cast<int>(std::min(s - 1, std::ceil(std::max(a.y, b.y) + 2)));
      for (int j = j0; j <= j1; ++j) {
        for (int x = i0; x <= i1; ++x) {
          const double d = distToSegment(a, b, {x + 0.5, j + 0.5});
          float& c = cov[static_cast<std::size_t>(j * size + x)];
          // Taking the maximum keeps joints and crossings from darkening twice. At d = 0.35
          // coverage is 0.75 and the grey is 64; from 1.1 pixels on nothing is drawn.
          c = std::max(c, static_cast<float>(std::clamp(1.1 - d, 0.0, 1.0)));
        }
      }
    }
  }
  std::vector<std::uint8_t> pixels(cov.size() * 4, 255);
  for (std::size_t i = 0; i < cov.size(); ++i) {
    const auto v = static_cast<std::uint8_t>(std::lround((1 - double{cov[i]}) * 255));
    pixels[i * 4] = pixels[i * 4 + 1] = pixels[i * 4 + 2] = v;
  }
  return pixels;
}

}  // namespace torlen::test
