#pragma once

#include <cmath>

namespace torlen {

// Exact orientation and in-circle signs. Each predicate evaluates its
// determinant in float64 and returns it when it is provably larger than the
// worst rounding error; otherwise it recomputes the determinant exactly with
// expansion arithmetic and returns the largest component of the exact result,
// renormalised so that it lies within an ulp of the exact determinant. Only
// the sign is meant for callers.
//
// Coordinate range: the signs are exact when every coordinate is 0 or has a
// magnitude between 2^-200 (about 6.2e-61) and 2^250 (about 1.8e75). Outside
// it a product can overflow or underflow and the sign may be wrong; nothing
// checks for that. NaN coordinates give NaN or a meaningless value.

// The filters are inline, for the triangulation's inner loops; the exact paths
// are below.

// Positive when a, b, c turn anticlockwise (c left of the directed line a->b,
// y up), negative when clockwise, exactly 0.0 when collinear.
inline double orient2d(double ax, double ay, double bx, double by, double cx, double cy);

// For a, b, c anticlockwise: positive when d lies strictly inside their
// circle, negative outside, exactly 0.0 on it; the sign flips when a, b, c are
// clockwise.
inline double incircle(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                       double dy);

// The determinants by expansion arithmetic, which the predicates fall back on
// when their filters cannot decide: the largest component of the exact value
// after compression.
double orient2dExact(double ax, double ay, double bx, double by, double cx, double cy);
double incircleExact(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                     double dy);

// First-stage error bounds with eps = 2^-53: (3 + 16 eps) eps and
// (10 + 96 eps) eps, both exact doubles.
inline constexpr double kOrientErrorBound = 3.3306690738754716e-16;
inline constexpr double kInCircleErrorBound = 1.1102230246251577e-15;

inline double orient2d(double ax, double ay, double bx, double by, double cx, double cy) {
  double detleft = (ax - cx) * (by - cy);
  double detright = (ay - cy) * (bx - cx);
  double det = detleft - detright;
  double detsum;
  if (detleft > 0) {
    if (detright <= 0) return det;
    detsum = detleft + detright;
  } else if (detleft < 0) {
    if (detright >= 0) return det;
    detsum = -detleft - detright;
  } else {
    return det;
  }
  double bound = kOrientErrorBound * detsum;
  if (det >= bound || -det >= bound) return det;
  return orient2dExact(ax, ay, bx, by, cx, cy);
}

inline double incircle(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                       double dy) {
  double adx = ax - dx, ady = ay - dy;
  double bdx = bx - dx, bdy = by - dy;
  double cdx = cx - dx, cdy = cy - dy;
  double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
  double cdxady = cdx * ady, adxcdy = adx * cdy;
  double adxbdy = adx * bdy, bdxady = bdx * ady;
  double alift = adx * adx + ady * ady;
  double blift = bdx * bdx + bdy * bdy;
  double clift = cdx * cdx + cdy * cdy;
  double det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
  double permanent = (std::abs(bdxcdy) + std::abs(cdxbdy)) * alift +
                     (std::abs(cdxady) + std::abs(adxcdy)) * blift +
                     (std::abs(adxbdy) + std::abs(bdxady)) * clift;
  double bound = kInCircleErrorBound * permanent;
  if (det > bound || -det > bound) return det;
  return incircleExact(ax, ay, bx, by, cx, cy, dx, dy);
}

}  // namespace torlen
