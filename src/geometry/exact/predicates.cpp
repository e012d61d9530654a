#include "geometry/exact/predicates.h"

#include <cmath>

#include "geometry/exact/expansion_steps.h"
#include "geometry/exact/predicates_steps.h"

namespace torlen {
namespace {

// First-stage error bounds with eps = 2^-53: (3 + 16 eps) eps and
// (10 + 96 eps) eps, both exact doubles.
constexpr double kOrientBound = 3.3306690738754716e-16;
constexpr double kInCircleBound = 1.1102230246251577e-15;

}  // namespace

double orient2d(double ax, double ay, double bx, double by, double cx, double cy) {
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
  double bound = kOrientBound * detsum;
  if (det >= bound || -det >= bound) return det;
  return orient2dExact(ax, ay, bx, by, cx, cy);
}

double incircle(double ax, double ay, double bx, double by, double cx, double cy, double dx,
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
  double bound = kInCircleBound * permanent;
  if (det > bound || -det > bound) return det;
  return incircleExact(ax, ay, bx, by, cx, cy, dx, dy);
}

double orient2dExact(double ax, double ay, double bx, double by, double cx, double cy) {
  Expansion left = expansionProduct(twoDiff(ax, cx), twoDiff(by, cy));
  Expansion right = expansionProduct(twoDiff(ay, cy), twoDiff(bx, cx));
  return compressExpansion(expansionDiff(left, right)).back();
}

double incircleExact(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                     double dy) {
  Expansion adx = twoDiff(ax, dx), ady = twoDiff(ay, dy);
  Expansion bdx = twoDiff(bx, dx), bdy = twoDiff(by, dy);
  Expansion cdx = twoDiff(cx, dx), cdy = twoDiff(cy, dy);
  Expansion x = expansionDiff(expansionProduct(bdx, cdy), expansionProduct(cdx, bdy));
  Expansion y = expansionDiff(expansionProduct(cdx, ady), expansionProduct(adx, cdy));
  Expansion z = expansionDiff(expansionProduct(adx, bdy), expansionProduct(bdx, ady));
  Expansion alift = expansionSum(expansionProduct(adx, adx), expansionProduct(ady, ady));
  Expansion blift = expansionSum(expansionProduct(bdx, bdx), expansionProduct(bdy, bdy));
  Expansion clift = expansionSum(expansionProduct(cdx, cdx), expansionProduct(cdy, cdy));
  Expansion sum = expansionSum(expansionProduct(alift, x), expansionProduct(blift, y));
  return compressExpansion(expansionSum(sum, expansionProduct(clift, z))).back();
}

}  // namespace torlen
