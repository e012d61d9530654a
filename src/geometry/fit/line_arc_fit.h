#pragma once

// Line and arc fitting of the runs of a curve fit. Each operation appends to
// a result whose last vertex lies on points[a] the vertices up to and
// including points[b].

#include <algorithm>
#include <cstdint>
#include <span>

#include "geometry/path/path.h"

namespace torlen {

// Douglas-Peucker lines through points[a .. b], both ends kept.
void fitLinesRun(std::span<const Vec2> points, std::int64_t a, std::int64_t b, double tol,
                 Path& result);

// From each start, an arc when one reaches strictly farther than a line,
// else a line.
void fitArcsRun(std::span<const Vec2> points, std::int64_t a, std::int64_t b, double tol,
                Path& result);

// The farthest end j in [start + 1, b] for which fits(j) holds, by probes at
// start + 2, start + 3, start + 5, ... up to b and then bisection; start + 1
// is taken as fitting untested. A true probe beyond a false one still moves
// the answer past it.
template <class Fits>
std::int64_t farthestFitting(std::int64_t start, std::int64_t b, Fits&& fits) {
  const std::int64_t none = b + 1;
  std::int64_t lo = start + 1, hi = none;
  if (lo < b) {
    for (std::int64_t step = 1;; step *= 2) {
      std::int64_t j = std::min(start + 1 + step, b);
      if (fits(j)) {
        lo = j;
        hi = none;
      } else if (hi == none) {
        hi = j;
      }
      if (j == b) break;
    }
  }
  if (hi <= lo) hi = none;
  while (hi - lo >= 2) {
    std::int64_t mid = (lo + hi) / 2;
    if (fits(mid)) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo;
}

struct ArcThroughRun {
  bool ok = false;
  double bulge = 0;
};

// The arc through points[s], points[(s + e) / 2] and points[e] when every
// point and edge midpoint of the run lies within tol of its circle, the
// radius is in [tol, 1e5], neighbours turn by at most pi/2 and the sweep
// stays short of a full turn. Any NaN along the way fails the test.
ArcThroughRun arcThroughRun(std::span<const Vec2> points, std::int64_t s, std::int64_t e,
                            double tol);

// A line (isStraightRun) or else an arc (arcThroughRun) covers points[s .. j].
bool lineOrArcFits(std::span<const Vec2> points, std::int64_t s, std::int64_t j, double tol);

}  // namespace torlen
