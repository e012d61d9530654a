#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>

#include "relief/relief.h"
#include "tools/tool.h"

namespace torlen::test {

inline ToolPtr shapedTool(ToolKind kind, double diameter, double angle = 90, double tip = 0,
                          double corner = 0) {
  ToolPtr t = newTool("Tool", kind, diameter);
  t->includedAngle = angle;
  t->tipDiameter = tip;
  t->cornerRadius = corner;
  return t;
}

enum SurfaceShape { ssRandom, ssWaves, ssSteps, ssDome };

// A w x h grid of cell size c at the origin (-3, 2) holding a surface of the shape, heights in
// machine Z from base down to base - depth.
inline HeightGrid shapedGrid(SurfaceShape shape, std::int64_t w, std::int64_t h, double c,
                             std::uint32_t seed = 1) {
  HeightGrid g;
  g.w = w;
  g.h = h;
  g.ox = -3;
  g.oy = 2;
  g.cell = c;
  g.data.resize(static_cast<std::size_t>(w * h));
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> noise(-5, 0);
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      double u = (static_cast<double>(x) + 0.5) * c, v = (static_cast<double>(y) + 0.5) * c;
      double z = 0;
      switch (shape) {
        case ssRandom:
          z = noise(rng);
          break;
        case ssWaves:
          z = -2 + 0.8 * std::sin(u * 0.7) * std::cos(v * 0.5);
          break;
        case ssSteps:
          z = ((x / 5 + y / 4) % 3 == 0) ? -0.5 : (x % 7 < 3 ? -3.0 : -4.5);
          break;
        case ssDome: {
          double cx = static_cast<double>(w) * c / 2, cy = static_cast<double>(h) * c / 2;
          double r2 = (u - cx) * (u - cx) + (v - cy) * (v - cy);
          z = -6 + 5 * std::exp(-r2 / 20);
          break;
        }
      }
      g.data[static_cast<std::size_t>(y * w + x)] = static_cast<float>(z);
    }
  }
  return g;
}

// The grid's heights as one line of numbers at float precision.
inline std::string gridText(const HeightGrid& g) {
  std::ostringstream s;
  s.precision(9);
  for (float v : g.data) s << v << ' ';
  return s.str();
}

}  // namespace torlen::test
