#include "geometry/exact/predicates.h"

#include <cmath>
#include <cstddef>
#include <span>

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

// The exact paths work in fixed buffers on the stack, sized by the largest
// expansions they can meet: a difference has at most 2 components, a product
// of two differences at most 2*2*2 + 1.
namespace {

constexpr std::size_t kDiff = 2;
constexpr std::size_t kProduct = 2 * kDiff * kDiff + 1;

// A fixed buffer and the length of the expansion it holds.
template <std::size_t N>
struct Buffer {
  double c[N];
  std::size_t n = 0;
  std::span<const double> view() const { return {c, n}; }
};

template <std::size_t N>
Buffer<N> diffOf(double a, double b) {
  Buffer<N> d;
  d.n = twoDiffTo(a, b, d.c);
  return d;
}

template <std::size_t N, std::size_t E, std::size_t F>
void productInto(Buffer<N>& out, const Buffer<E>& e, const Buffer<F>& f) {
  static_assert(N >= 2 * E * F + 1);
  double scratch[2 * E * F + 1 + 2 * E];
  out.n = expansionProductTo(e.view(), f.view(), out.c, scratch);
}

template <std::size_t N>
double largestOfCompressed(Buffer<N>& e) {
  e.n = compressExpansionInPlace(e.c, e.n);
  return e.c[e.n - 1];
}

}  // namespace

double orient2dExact(double ax, double ay, double bx, double by, double cx, double cy) {
  Buffer<kProduct> left, right;
  productInto(left, diffOf<kDiff>(ax, cx), diffOf<kDiff>(by, cy));
  productInto(right, diffOf<kDiff>(ay, cy), diffOf<kDiff>(bx, cx));
  Buffer<2 * kProduct> det;
  det.n = expansionDiffTo(left.view(), right.view(), det.c);
  return largestOfCompressed(det);
}

double incircleExact(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                     double dy) {
  using Diff = Buffer<kDiff>;
  using Product = Buffer<kProduct>;
  using Sum = Buffer<2 * kProduct>;
  const Diff adx = diffOf<kDiff>(ax, dx), ady = diffOf<kDiff>(ay, dy);
  const Diff bdx = diffOf<kDiff>(bx, dx), bdy = diffOf<kDiff>(by, dy);
  const Diff cdx = diffOf<kDiff>(cx, dx), cdy = diffOf<kDiff>(cy, dy);
  // u*v - w*z, or u*v + w*z for the lifts.
  auto twoProducts = [](Sum& out, const Diff& u, const Diff& v, const Diff& w, const Diff& z,
                        bool difference) {
    Product p, q;
    productInto(p, u, v);
    productInto(q, w, z);
    out.n = difference ? expansionDiffTo(p.view(), q.view(), out.c)
                       : expansionSumTo(p.view(), q.view(), out.c);
  };
  Sum x, y, z, alift, blift, clift;
  twoProducts(x, bdx, cdy, cdx, bdy, true);
  twoProducts(y, cdx, ady, adx, cdy, true);
  twoProducts(z, adx, bdy, bdx, ady, true);
  twoProducts(alift, adx, adx, ady, ady, false);
  twoProducts(blift, bdx, bdx, bdy, bdy, false);
  twoProducts(clift, cdx, cdx, cdy, cdy, false);
  constexpr std::size_t kTerm = 2 * (2 * kProduct) * (2 * kProduct) + 1;
  Buffer<kTerm> first, second;
  productInto(first, alift, x);
  productInto(second, blift, y);
  Buffer<2 * kTerm> pair;
  pair.n = expansionSumTo(first.view(), second.view(), pair.c);
  productInto(first, clift, z);
  Buffer<3 * kTerm> det;
  det.n = expansionSumTo(pair.view(), first.view(), det.c);
  return largestOfCompressed(det);
}

}  // namespace torlen
