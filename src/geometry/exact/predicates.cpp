/*
 * Computes the orientation and in-circle determinants without rounding, for inputs where the
 * float64 filters cannot settle the sign. Coordinate differences are kept as two-component
 * expansions, then multiplied and summed as expansions in stack buffers. The final expansion is
 * compressed, and its last component is returned as the result.
 */
#include "geometry/exact/predicates.h"

#include <cmath>
#include <cstddef>
#include <span>

#include "geometry/exact/expansion_steps.h"

namespace torlen {

// The exact paths work in fixed buffers on the stack, sized by the largest
// expansions they can meet: a difference has at most 2 components, a product
// of two differences at most 2*2*2 + 1.
namespace {

constexpr std::size_t kDiff = 2;
constexpr std::size_t kProduct = 2 * kDiff * kDiff + 1;

// A fixed buffer and the length of the expansion it holds.
template <std::size_t N>
struct Buffer {
  // Left uninitialised: only the first n components hold values, so read them through view(),
  // which points into this buffer and must not outlive it.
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
  // Rejects a too small output at compile time; two 18-component sums need 2 * 18 * 18 + 1 = 649
  // places.
  static_assert(N >= 2 * E * F + 1);
  double scratch[2 * E * F + 1 + 2 * E];
  out.n = expansionProductTo(e.view(), f.view(), out.c, scratch);
}

template <std::size_t N>
double largestOfCompressed(Buffer<N>& e) {
  e.n = compressExpansionInPlace(e.c, e.n);
  // Components run from smallest to largest magnitude, so the last one carries the sign. The
  // length must be at least 1 here, even for a zero determinant.
  return e.c[e.n - 1];
}

}  // namespace

double orient2dExact(double ax, double ay, double bx, double by, double cx, double cy) {
  Buffer<kProduct> left, right;
  productInto(left, diffOf<kDiff>(ax, cx), diffOf<kDiff>(by, cy));
  productInto(right, diffOf<kDiff>(ay, cy), diffOf<kDiff>(bx, cx));
  // A sum or difference needs room for the components of both operands, here 9 + 9 = 18.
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
  // The determinant is alift * x + blift * y + clift * z; y takes c before a, so that all three
  // terms are added.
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
  // Reusing first is possible only because pair already holds the sum that includes alift * x.
  productInto(first, clift, z);
  Buffer<3 * kTerm> det;
  det.n = expansionSumTo(pair.view(), first.view(), det.c);
  return largestOfCompressed(det);
}

}  // namespace torlen
