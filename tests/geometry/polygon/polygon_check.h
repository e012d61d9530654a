#pragma once

// Checks shared by the clipping tests: validity of a polygon set on the
// integer grid and winding numbers measured straight from the rings.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "geometry/path/path.h"
#include "geometry/polygon/clip_engine.h"

namespace torlen {
// Readable failure messages.
inline std::ostream& operator<<(std::ostream& os, Vec2 p) {
  return os << "(" << p.x << ", " << p.y << ")";
}
inline std::ostream& operator<<(std::ostream& os, IntPoint p) {
  return os << "(" << p.x << ", " << p.y << ")";
}
}  // namespace torlen

namespace torlen::test {

__extension__ typedef __int128 Wide;

inline Wide crossOf(IntPoint o, IntPoint a, IntPoint b) {
  return static_cast<Wide>(a.x - o.x) * (b.y - o.y) - static_cast<Wide>(a.y - o.y) * (b.x - o.x);
}

inline double ringArea(const Polyline& r) {
  double s = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    const Vec2 a = r[i], b = r[(i + 1) % r.size()];
    s += a.x * b.y - b.x * a.y;
  }
  return s / 2;
}

inline double netArea(const PolygonSet& set) {
  double s = 0;
  for (const Polyline& r : set) s += ringArea(r);
  return s;
}

// Winding number of the rings round p (p on no edge).
inline int windingOf(const PolygonSet& set, Vec2 p) {
  int w = 0;
  for (const Polyline& r : set) {
    for (std::size_t i = 0; i < r.size(); ++i) {
      const Vec2 a = r[i], b = r[(i + 1) % r.size()];
      const double side = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
      if (a.y <= p.y && b.y > p.y && side > 0) ++w;
      if (b.y <= p.y && a.y > p.y && side < 0) --w;
    }
  }
  return w;
}

// Distance from p to the nearest edge of the rings.
inline double edgeDistance(const PolygonSet& set, Vec2 p) {
  double best = INFINITY;
  for (const Polyline& r : set) {
    for (std::size_t i = 0; i < r.size(); ++i) {
      const Vec2 a = r[i], b = r[(i + 1) % r.size()];
      const Vec2 d = b - a;
      const double len2 = lengthSquared(d);
      double t = len2 > 0 ? dot(p - a, d) / len2 : 0;
      t = std::fmin(1, std::fmax(0, t));
      best = std::fmin(best, length(p - (a + d * t)));
    }
  }
  return best;
}

inline bool insideBy(FillRule rule, int w) {
  return rule == frEvenOdd ? (w % 2 != 0) : rule == frPositive ? w > 0 : w != 0;
}

inline bool insideOp(ClipOp op, bool s, bool c) {
  return op == coUnion          ? (s || c)
         : op == coIntersection ? (s && c)
         : op == coDifference   ? (s && !c)
                                : (s != c);
}

// How far rounding the crossings may move the area: each crossing or
// touching point moves by up to half a unit on each axis, dragging the edges
// through it; two engines may round differently.
inline double roundingAllowance(const PolygonSet& all, double scale) {
  std::vector<std::pair<Vec2, Vec2>> edges;
  for (const Polyline& r : all)
    for (std::size_t i = 0; i < r.size(); ++i) edges.push_back({r[i], r[(i + 1) % r.size()]});
  double allowance = 0;
  for (std::size_t i = 0; i < edges.size(); ++i)
    for (std::size_t j = i + 1; j < edges.size(); ++j) {
      const auto [a, b] = edges[i];
      const auto [c, d] = edges[j];
      const auto sideOf = [](Vec2 o, Vec2 p, Vec2 q) { return cross(p - o, q - o); };
      if (sideOf(a, b, c) * sideOf(a, b, d) <= 0 && sideOf(c, d, a) * sideOf(c, d, b) <= 0)
        allowance += length(b - a) + length(d - c);
    }
  return 2 * allowance / scale + 1e-9;
}

// A result is valid when its rings lie on the grid of 1 / scale, have at
// least 3 points, repeat no point in a row, run straight on nowhere, and no
// two edges cross or overlap (touching at points is allowed).
inline void expectValid(const PolygonSet& result, double scale, const std::string& what) {
  std::vector<std::pair<IntPoint, IntPoint>> edges;
  for (const Polyline& ring : result) {
    ASSERT_GE(ring.size(), 3u) << what;
    std::vector<IntPoint> q;
    for (Vec2 p : ring) {
      const IntPoint ip = toIntPoint(p, scale);
      ASSERT_EQ(p.x, static_cast<double>(ip.x) / scale) << what << ": off the grid";
      ASSERT_EQ(p.y, static_cast<double>(ip.y) / scale) << what << ": off the grid";
      q.push_back(ip);
    }
    const std::size_t n = q.size();
    for (std::size_t i = 0; i < n; ++i) {
      const IntPoint a = q[(i + n - 1) % n], b = q[i], c = q[(i + 1) % n];
      ASSERT_FALSE(a == b) << what << ": repeated point";
      const Wide dotv =
          static_cast<Wide>(b.x - a.x) * (c.x - b.x) + static_cast<Wide>(b.y - a.y) * (c.y - b.y);
      EXPECT_FALSE(crossOf(a, b, c) == 0 && dotv >= 0) << what << ": straight-through point";
      edges.push_back({b, c});
    }
  }
  const auto onSegment = [](IntPoint p, IntPoint a, IntPoint b) {
    return crossOf(a, b, p) == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
           std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
  };
  for (std::size_t i = 0; i < edges.size(); ++i) {
    for (std::size_t j = i + 1; j < edges.size(); ++j) {
      const auto [a, b] = edges[i];
      const auto [c, d] = edges[j];
      const Wide d1 = crossOf(a, b, c), d2 = crossOf(a, b, d);
      const Wide d3 = crossOf(c, d, a), d4 = crossOf(c, d, b);
      const bool proper =
          ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
      ASSERT_FALSE(proper) << what << ": edges cross";
      if (d1 == 0 && d2 == 0) {
        // Collinear: they may share at most one point.
        int shared = 0;
        for (IntPoint p : {c, d})
          if (onSegment(p, a, b) && !(p == a) && !(p == b)) ++shared;
        for (IntPoint p : {a, b})
          if (onSegment(p, c, d) && !(p == c) && !(p == d)) ++shared;
        const bool same = (a == c && b == d) || (a == d && b == c);
        ASSERT_TRUE(shared == 0 && !same) << what << ": edges overlap";
      }
    }
  }
}

// At sample points away from every input edge, the result winds once round
// the points the operation keeps and not at all elsewhere.
inline void expectRegion(const PolygonSet& subject, const PolygonSet& clip, ClipOp op, FillRule fs,
                         FillRule fc, const PolygonSet& result, double margin,
                         const std::string& what) {
  Rect box;
  for (const PolygonSet* set : {&subject, &clip})
    for (const Polyline& r : *set)
      for (Vec2 p : r) box = includePoint(box, p);
  if (isEmpty(box)) {
    EXPECT_TRUE(result.empty()) << what;
    return;
  }
  constexpr int kSteps = 23;
  for (int i = 0; i <= kSteps; ++i) {
    for (int j = 0; j <= kSteps; ++j) {
      const Vec2 p{box.minX + (box.maxX - box.minX) * (i + 0.1234567) / kSteps,
                   box.minY + (box.maxY - box.minY) * (j + 0.7654321) / kSteps};
      if (edgeDistance(subject, p) < margin || edgeDistance(clip, p) < margin) continue;
      const bool expected =
          insideOp(op, insideBy(fs, windingOf(subject, p)), insideBy(fc, windingOf(clip, p)));
      ASSERT_EQ(windingOf(result, p), expected ? 1 : 0)
          << what << " at (" << p.x << ", " << p.y << ")";
    }
  }
}

}  // namespace torlen::test
