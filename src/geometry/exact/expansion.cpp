#include "geometry/exact/expansion_steps.h"

#include <algorithm>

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

// Runs one of the buffer kernels into a vector of its largest size.
template <class F>
Expansion collect(std::size_t capacity, F&& kernel) {
  Expansion h(capacity);
  h.resize(kernel(h.data()));
  return h;
}

}  // namespace

std::size_t twoDiffTo(double a, double b, double* out) {
  double x = a - b;
  double bv = a - x;
  double av = x + bv;
  double tail = (a - av) + (bv - b);
  if (tail == 0) {
    out[0] = x;
    return 1;
  }
  out[0] = tail;
  out[1] = x;
  return 2;
}

namespace {

// e + sign * f for sign 1 or -1 (negation is exact).
std::size_t signedSumTo(std::span<const double> e, std::span<const double> f, double sign,
                        double* out) {
  if (f.empty()) {
    if (e.empty()) {
      out[0] = 0;
      return 1;
    }
    std::copy(e.begin(), e.end(), out);
    return e.size();
  }
  if (e.empty()) {
    for (std::size_t i = 0; i < f.size(); ++i) out[i] = sign * f[i];
    return f.size();
  }
  std::size_t n = 0, ei = 0, fi = 0;
  // The next component by magnitude; on equal magnitudes f's goes first.
  auto takeSmaller = [&] {
    double enow = e[ei], fnow = sign * f[fi];
    if ((fnow > enow) == (fnow > -enow)) {
      ++ei;
      return enow;
    }
    ++fi;
    return fnow;
  };
  auto append = [&](double tail) {
    if (tail != 0) out[n++] = tail;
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
    SumParts s = twoSum(q, sign * f[fi]);
    q = s.sum;
    append(s.tail);
  }
  if (q != 0 || n == 0) out[n++] = q;
  return n;
}

}  // namespace

std::size_t expansionSumTo(std::span<const double> e, std::span<const double> f, double* out) {
  return signedSumTo(e, f, 1, out);
}

std::size_t expansionDiffTo(std::span<const double> e, std::span<const double> f, double* out) {
  return signedSumTo(e, f, -1, out);
}

std::size_t scaleExpansionTo(std::span<const double> e, double b, double* out) {
  if (e.empty()) {
    out[0] = 0;
    return 1;
  }
  std::size_t n = 0;
  Split bs = split(b);
  double q = e[0] * b;
  double tail = productTail(e[0], bs, q);
  if (tail != 0) out[n++] = tail;
  for (std::size_t i = 1; i < e.size(); ++i) {
    double p1 = e[i] * b;
    double p0 = productTail(e[i], bs, p1);
    SumParts s = twoSum(q, p0);
    if (s.tail != 0) out[n++] = s.tail;
    SumParts t = fastTwoSum(p1, s.sum);
    if (t.tail != 0) out[n++] = t.tail;
    q = t.sum;
  }
  if (q != 0 || n == 0) out[n++] = q;
  return n;
}

std::size_t expansionProductTo(std::span<const double> e, std::span<const double> f, double* out,
                               double* scratch) {
  // The running sum moves between out and the front of scratch; each scaled
  // copy of e goes into the back of scratch.
  std::size_t capacity = 2 * e.size() * f.size() + 1;
  double* acc = out;
  double* spare = scratch;
  double* scaled = scratch + capacity;
  acc[0] = 0;
  std::size_t n = 1;
  for (double c : f) {
    if (c == 0) continue;
    std::size_t m = scaleExpansionTo(e, c, scaled);
    n = expansionSumTo({acc, n}, {scaled, m}, spare);
    std::swap(acc, spare);
  }
  if (acc != out) std::copy(acc, acc + n, out);
  return n;
}

std::size_t compressExpansionInPlace(double* e, std::size_t n) {
  if (n == 0) {
    e[0] = 0;
    return 1;
  }
  // Top down: each component is folded into the running sum, and whenever the
  // sum leaves a tail the sum is set aside (above the components still to be
  // read) and the tail carries on.
  std::size_t bottom = n - 1;
  double q = e[bottom];
  for (std::size_t i = n - 1; i-- > 0;) {
    SumParts s = fastTwoSum(q, e[i]);
    if (s.tail != 0) {
      e[bottom--] = s.sum;
      q = s.tail;
    } else {
      q = s.sum;
    }
  }
  e[bottom] = q;
  // Bottom up: the set-aside sums absorb the smaller parts once more, which
  // leaves the largest component holding the value to within its rounding.
  // The result is written behind the parts still to be read.
  std::size_t top = 0;
  for (std::size_t i = bottom + 1; i < n; ++i) {
    SumParts s = fastTwoSum(e[i], q);
    if (s.tail != 0) e[top++] = s.tail;
    q = s.sum;
  }
  e[top++] = q;
  return top;
}

Expansion twoDiff(double a, double b) {
  return collect(2, [&](double* out) { return twoDiffTo(a, b, out); });
}

Expansion expansionSum(std::span<const double> e, std::span<const double> f) {
  return collect(std::max<std::size_t>(1, e.size() + f.size()),
                 [&](double* out) { return expansionSumTo(e, f, out); });
}

Expansion negateExpansion(std::span<const double> e) {
  Expansion h(e.begin(), e.end());
  for (double& c : h) c = -c;
  return h;
}

Expansion expansionDiff(std::span<const double> e, std::span<const double> f) {
  return collect(std::max<std::size_t>(1, e.size() + f.size()),
                 [&](double* out) { return expansionDiffTo(e, f, out); });
}

Expansion scaleExpansion(std::span<const double> e, double b) {
  return collect(std::max<std::size_t>(1, 2 * e.size()),
                 [&](double* out) { return scaleExpansionTo(e, b, out); });
}

Expansion expansionProduct(std::span<const double> e, std::span<const double> f) {
  std::size_t capacity = 2 * e.size() * f.size() + 1;
  Expansion scratch(capacity + 2 * e.size());
  return collect(capacity,
                 [&](double* out) { return expansionProductTo(e, f, out, scratch.data()); });
}

Expansion compressExpansion(std::span<const double> e) {
  Expansion h(e.begin(), e.end());
  if (h.empty()) h.push_back(0);
  h.resize(compressExpansionInPlace(h.data(), e.size()));
  return h;
}

}  // namespace torlen
