#pragma once

// Seeded lists of paths for the exporters' oracles: lines, arcs of both signs with radii from
// 1e-9 to 1e6 mm, full circles of four quarter arcs and of two half arcs, Beziers, open and
// closed, one- and two-vertex paths, coordinates up to 1e6 and down to 1e-6.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <ostream>
#include <random>
#include <vector>

#include "geometry/path/path.h"

namespace torlen::test {

inline std::vector<Path> randomExportPaths(unsigned seed, int count) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  auto logUniform = [&](double lo, double hi) {
    return std::exp(std::log(lo) + (std::log(hi) - std::log(lo)) * unit(rng));
  };
  std::vector<Path> out;
  for (int n = 0; n < count; ++n) {
    // A scale and an origin per path: tiny drawings near 0 and large ones far out.
    const double size = logUniform(1e-3, 1e4);
    const double far = unit(rng) < 0.3 ? 1e6 - 2 * size : 0;
    const Vec2 origin{far * unit(rng), far * unit(rng)};
    auto point = [&] { return Vec2{origin.x + size * unit(rng), origin.y + size * unit(rng)}; };
    const int kind = static_cast<int>(rng() % 8);
    Path p = newPath(false);
    if (kind == 0) {
      addVertex(p, point());  // one vertex
    } else if (kind == 1) {
      addVertex(p, point());
      lineTo(p, point());
    } else if (kind == 2 || kind == 3) {
      // A circle of four quarter arcs, or of two half arcs, of radius 1e-6 to 1e5.
      const double r = logUniform(1e-6, 1e5);
      const Vec2 c = point();
      const int parts = kind == 2 ? 4 : 2;
      const double bulge = std::tan(2 * std::numbers::pi / parts / 4) * (rng() % 2 ? 1 : -1);
      p = newPath(true);
      addVertex(p, {c.x + r, c.y});
      for (int k = 1; k < parts; ++k) {
        const double a = 2 * std::numbers::pi * k / parts * (bulge > 0 ? 1 : -1);
        arcTo(p, {c.x + r * std::cos(a), c.y + r * std::sin(a)}, bulge);
      }
      p.verts.back().kind = skArc;
      p.verts.back().bulge = bulge;
    } else {
      // Mixed segments; arcs with radii from 1e-9 to 1e6 (huge ones sweep little).
      const int vertices = 2 + static_cast<int>(rng() % 6);
      Vec2 at = point();
      addVertex(p, at);
      for (int k = 1; k < vertices; ++k) {
        const int segment = static_cast<int>(rng() % 3);
        if (segment == 0) {
          at = point();
          lineTo(p, at);
        } else if (segment == 1) {
          const double r = logUniform(1e-9, 1e6);
          double sweep = (0.2 + 5.8 * unit(rng)) * (rng() % 2 ? 1 : -1);
          sweep = std::clamp(sweep, -std::max(1e4, 2 * size) / r, std::max(1e4, 2 * size) / r);
          const double chord = 2 * r * std::abs(std::sin(sweep / 2));
          const double angle = 2 * std::numbers::pi * unit(rng);
          const Vec2 end{at.x + chord * std::cos(angle), at.y + chord * std::sin(angle)};
          arcTo(p, end, std::tan(sweep / 4));
          at = end;
        } else {
          const Vec2 end = point();
          bezierTo(p, point(), point(), end);
          at = end;
        }
      }
      if (kind >= 6) {
        p.closed = true;
        if (rng() % 2) {
          Vertex& last = p.verts.back();
          last.kind = skBezier;
          last.c1 = point();
          last.c2 = point();
        }
      }
    }
    out.push_back(p);
  }
  return out;
}

// The paths as the oracle scripts read them: "path <closed> <count>", then per vertex
// "<x> <y> <kind> <bulge> <c1x> <c1y> <c2x> <c2y>" (kind 0 line, 1 arc, 2 Bezier).
inline void writeExportPaths(std::ostream& out, const std::vector<Path>& paths) {
  char text[256];
  for (const Path& p : paths) {
    out << "path " << (p.closed ? 1 : 0) << ' ' << p.verts.size() << '\n';
    for (const Vertex& v : p.verts) {
      std::snprintf(text, sizeof text, "%.17g %.17g %d %.17g %.17g %.17g %.17g %.17g\n", v.p.x,
                    v.p.y,
                    v.kind == skLine  ? 0
                    : v.kind == skArc ? 1
                                      : 2,
                    v.bulge, v.c1.x, v.c1.y, v.c2.x, v.c2.y);
      out << text;
    }
  }
}

}  // namespace torlen::test
