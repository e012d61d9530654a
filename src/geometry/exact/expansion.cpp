#include "geometry/exact/expansion_steps.h"

#include <cstddef>

namespace torlen {
namespace {

// 2^27 + 1: splits a float64 into two halves of at most 26 significant bits,
// so that products of halves are exact.
constexpr double kSplitter = 134217729.0;

struct Split {
  double hi = 0;
  double lo = 0;
};

Split split(double a) {
  double c = kSplitter * a;
  double hi = c - (c - a);
  return {hi, a - hi};
}

// The rounding error of x = a * b, with b already split.
double productTail(double a, Split b, double x) {
  Split as = split(a);
  double err1 = x - as.hi * b.hi;
  double err2 = err1 - as.lo * b.hi;
  double err3 = err2 - as.hi * b.lo;
  return as.lo * b.lo - err3;
}

struct SumParts {
  double sum = 0;
  double tail = 0;
};

// s + tail == a + b exactly.
SumParts twoSum(double a, double b) {
  double s = a + b;
  double bv = s - a;
  double av = s - bv;
  return {s, (a - av) + (b - bv)};
}

// As twoSum, valid when |a| >= |b| (or a is zero).
SumParts fastTwoSum(double a, double b) {
  double s = a + b;
  return {s, b - (s - a)};
}

}  // namespace

Expansion twoDiff(double a, double b) {
  double x = a - b;
  double bv = a - x;
  double av = x + bv;
  double tail = (a - av) + (bv - b);
  if (tail != 0) return {tail, x};
  return {x};
}

Expansion expansionSum(std::span<const double> e, std::span<const double> f) {
  if (e.empty()) return Expansion(f.begin(), f.end());
  if (f.empty()) return Expansion(e.begin(), e.end());
  Expansion h;
  h.reserve(e.size() + f.size());
  std::size_t ei = 0, fi = 0;
  // The next component by magnitude; on equal magnitudes f's goes first.
  auto takeSmaller = [&] {
    double enow = e[ei], fnow = f[fi];
    if ((fnow > enow) == (fnow > -enow)) {
      ++ei;
      return enow;
    }
    ++fi;
    return fnow;
  };
  auto append = [&](double tail) {
    if (tail != 0) h.push_back(tail);
  };
  double q = takeSmaller();
  if (ei < e.size() && fi < f.size()) {
    SumParts s = fastTwoSum(takeSmaller(), q);
    q = s.sum;
    append(s.tail);
    while (ei < e.size() && fi < f.size()) {
      s = twoSum(q, takeSmaller());
      q = s.sum;
      append(s.tail);
    }
  }
  for (; ei < e.size(); ++ei) {
    SumParts s = twoSum(q, e[ei]);
    q = s.sum;
    append(s.tail);
  }
  for (; fi < f.size(); ++fi) {
    SumParts s = twoSum(q, f[fi]);
    q = s.sum;
    append(s.tail);
  }
  if (q != 0 || h.empty()) h.push_back(q);
  return h;
}

Expansion negateExpansion(std::span<const double> e) {
  Expansion h(e.begin(), e.end());
  for (double& c : h) c = -c;
  return h;
}

Expansion expansionDiff(std::span<const double> e, std::span<const double> f) {
  return expansionSum(e, negateExpansion(f));
}

Expansion scaleExpansion(std::span<const double> e, double b) {
  if (e.empty()) return {0.0};
  Expansion h;
  h.reserve(2 * e.size());
  Split bs = split(b);
  double q = e[0] * b;
  double tail = productTail(e[0], bs, q);
  if (tail != 0) h.push_back(tail);
  for (std::size_t i = 1; i < e.size(); ++i) {
    double p1 = e[i] * b;
    double p0 = productTail(e[i], bs, p1);
    SumParts s = twoSum(q, p0);
    if (s.tail != 0) h.push_back(s.tail);
    SumParts t = fastTwoSum(p1, s.sum);
    if (t.tail != 0) h.push_back(t.tail);
    q = t.sum;
  }
  if (q != 0 || h.empty()) h.push_back(q);
  return h;
}

Expansion expansionProduct(std::span<const double> e, std::span<const double> f) {
  Expansion acc{0.0};
  for (double c : f)
    if (c != 0) acc = expansionSum(acc, scaleExpansion(e, c));
  return acc;
}

Expansion compressExpansion(std::span<const double> e) {
  if (e.empty()) return {0.0};
  // Top down: each component is folded into the running sum, and whenever the
  // sum leaves a tail the sum is set aside and the tail carries on.
  Expansion g(e.size());
  std::size_t bottom = e.size() - 1;
  double q = e[bottom];
  for (std::size_t i = e.size() - 1; i-- > 0;) {
    SumParts s = fastTwoSum(q, e[i]);
    if (s.tail != 0) {
      g[bottom--] = s.sum;
      q = s.tail;
    } else {
      q = s.sum;
    }
  }
  g[bottom] = q;
  // Bottom up: the set-aside sums absorb the smaller parts once more, which
  // leaves the largest component holding the value to within its rounding.
  Expansion h;
  h.reserve(e.size() - bottom);
  q = g[bottom];
  for (std::size_t i = bottom + 1; i < g.size(); ++i) {
    SumParts s = fastTwoSum(g[i], q);
    if (s.tail != 0) h.push_back(s.tail);
    q = s.sum;
  }
  h.push_back(q);
  return h;
}

}  // namespace torlen
