/*
 * Builds part outlines and sheets as polygon sets, from plain rectangles to whole lists of random
 * parts. The list makers seed one generator and draw from it as they loop, so an added, removed or
 * moved draw changes the parts that follow and the numbers the tests see. Rings are written
 * anticlockwise for solid outlines and clockwise for the hole.
 */
#pragma once

// Part outlines and sheets for the nesting tests and benchmarks, made in code
// from fixed seeds.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "geometry/nest/nest_steps.h"
#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"

namespace torlen::test {

inline PolygonSet rectSet(double x, double y, double w, double h) {
  return {{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}};
}

inline PolygonSet lShape(double w, double h, double t) {
  // The arm width t must stay below w and h, or the outline folds over itself. lShape(220, 160,
  // 70) covers 220 * 70 + 70 * 90 = 21700.
  return {{{0, 0}, {w, 0}, {w, t}, {t, t}, {t, h}, {0, h}}};
}

// A square plate with a square hole.
inline PolygonSet squareRing(double outer, double inner) {
  // The margin on each side of the hole: squareRing(60, 40) gives 10.
  const double m = (outer - inner) / 2;
  PolygonSet set = rectSet(0, 0, outer, outer);
  // Runs clockwise, against the outer ring, so that a reader which keeps only anticlockwise rings
  // drops the hole.
  set.push_back({{m, m}, {m, m + inner}, {m + inner, m + inner}, {m + inner, m}});
  return set;
}

inline PolygonSet pathSet(const Path& path) {
  const Path paths[] = {path};
  return pathsToPolygons(paths, 0.05);
}

// A polygon of n vertices at random radii round the origin: star-shaped, so
// never self-crossing.
inline PolygonSet randomPolygon(std::mt19937& gen, int n, double radius) {
  std::uniform_real_distribution<double> r(0.4 * radius, radius);
  Polyline ring;
  for (int i = 0; i < n; ++i) {
    const double a = 6.283185307179586 * i / n;
    const double d = r(gen);
    ring.push_back({d * std::cos(a), d * std::sin(a)});
  }
  return {ring};
}

// Mixed shapes of the kinds, scaled by size.
inline std::vector<PolygonSet> mixedParts(int count, double size, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> unit(0.5, 1.0);
  std::vector<PolygonSet> parts;
  for (int i = 0; i < count; ++i) {
    const double s = size * unit(gen);
    // Kinds repeat every seven parts, so a count of 14 gives two of each.
    switch (i % 7) {
      case 0:
        parts.push_back(rectSet(0, 0, s, s * unit(gen)));
        break;
      case 1:
        parts.push_back(lShape(s, s * unit(gen), s * 0.3));
        break;
      case 2:
        parts.push_back(pathSet(roundedRectPath(0, 0, s, 0.6 * s, 0.15 * s)));
        break;
      case 3:
        parts.push_back(pathSet(circlePath({0, 0}, s / 2)));
        break;
      case 4:
        parts.push_back(squareRing(s, 0.5 * s));
        break;
      case 5:
        parts.push_back(pathSet(starPath({0, 0}, s / 2, s / 4, 5, 0)));
        break;
      default:
        parts.push_back(randomPolygon(gen, 9, s / 2));
        break;
    }
  }
  return parts;
}

inline std::vector<PolygonSet> randomRects(int count, double lo, double hi, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> side(lo, hi);
  std::vector<PolygonSet> parts;
  for (int i = 0; i < count; ++i) parts.push_back(rectSet(0, 0, side(gen), side(gen)));
  return parts;
}

}  // namespace torlen::test
