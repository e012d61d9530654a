#include "paperwork/money.h"

#include <charconv>
#include <cmath>

#include "base/errors.h"

namespace torlen {

namespace {

using Coef = Decimal::Coef;

// 10^38 is the largest power of ten a signed 128-bit integer holds.
constexpr int kMaxPow = 38;

// Digits below 10^kCutBelow are far beneath a cent: cutting them towards zero changes no
// rounding to cents, as the cut value stays on the same side of every half cent.
constexpr int kCutBelow = -6;

// Drops the last digit, towards zero; the error when that would lose digits worth a cent.
void cutDigit(Decimal& d) {
  if (d.exp >= kCutBelow) failTooLargeToPrice();
  d.coef /= 10;
  d.exp += 1;
}

Coef absCoef(Coef c) { return c < 0 ? -c : c; }

}  // namespace

void failTooLargeToPrice() { throw ValueError("the quote's numbers are too large to price"); }

Decimal decimalOf(double x) {
  if (!std::isfinite(x)) failTooLargeToPrice();
  // Most amounts have a few decimals: the first s for which m / 10^s gives x back is the
  // shortest text's value. Below 10^9 a double's spacing is under 10^-6, so no other decimal of
  // s places gives x back, and a shorter text would have fewer places.
  static constexpr double kScales[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
  if (std::abs(x) < 1e9) {
    for (int places = 0; places < 7; ++places) {
      const double m = std::nearbyint(x * kScales[places]);
      if (m / kScales[places] == x) return Decimal{static_cast<std::int64_t>(m), -places};
    }
  }
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, x);
  (void)ec;
  Decimal d;
  bool negative = false;
  const char* p = text;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  for (; p < end && *p != 'e'; ++p) {
    if (*p == '.') continue;
    d.coef = d.coef * 10 + (*p - '0');
  }
  // Count the digits after the point.
  for (const char* q = text; q < end && *q != 'e'; ++q) {
    if (*q != '.') continue;
    for (++q; q < end && *q != 'e'; ++q) d.exp -= 1;
    break;
  }
  if (p < end && *p == 'e') {
    // to_chars writes no terminator: the exponent ends at end.
    int exponent = 0;
    std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);
    d.exp += exponent;
  }
  if (negative) d.coef = -d.coef;
  return d;
}

Decimal decimalOfInt(std::int64_t n) { return Decimal{n, 0}; }
Decimal decimalOfCents(Cents c) { return Decimal{c, -2}; }

Decimal operator+(Decimal a, Decimal b) {
  if (a.coef == 0) return b;
  if (b.coef == 0) return a;
  if (a.exp < b.exp) std::swap(a, b);
  // a has the larger exponent: bring it down to b's, or cut b up to a's.
  while (a.exp > b.exp) {
    Coef next;
    if (!__builtin_mul_overflow(a.coef, Coef(10), &next)) {
      a.coef = next;
      a.exp -= 1;
    } else {
      cutDigit(b);
    }
  }
  Coef sum;
  while (__builtin_add_overflow(a.coef, b.coef, &sum)) {
    cutDigit(a);
    cutDigit(b);
  }
  return Decimal{sum, a.exp};
}

Decimal operator-(Decimal a, Decimal b) {
  b.coef = -b.coef;
  return a + b;
}

Decimal operator*(Decimal a, Decimal b) {
  Coef product;
  while (__builtin_mul_overflow(a.coef, b.coef, &product)) {
    if (absCoef(a.coef) >= absCoef(b.coef))
      cutDigit(a);
    else
      cutDigit(b);
  }
  return Decimal{product, a.exp + b.exp};
}

namespace {

// The magnitude of n / d × 10^k rounded half up, for n > 0 and d > 0; U is wide enough for n, d
// and 10^-k. Nothing overflows: below, r < d, and the quotient stays under the limit.
template <typename U>
U roundedQuotient(U n, U d, int k) {
  U q = 0;
  bool up = false;
  if (k >= 0) {
    q = n / d;
    U r = n % d;
    // 10 r fits: d is at most a tenth of U's range.
    if (k > 0 && d > static_cast<U>(~U(0)) / 10) failTooLargeToPrice();
    for (int i = 0; i < k; ++i) {
      if (q >= static_cast<U>(kCentsLimit)) failTooLargeToPrice();
      r *= 10;
      q = q * 10 + r / d;
      r %= d;
    }
    up = r >= d - r;
  } else {
    // n / (d × P) in two steps: q1, r1 by P, then q, r2 by d; the remainder r2 × P + r1 is at
    // least half of d × P exactly when (d − 2 r2) × P ≤ 2 r1.
    U p = 1;
    for (int i = 0; i < -k; ++i) p *= 10;
    const U q1 = n / p, r1 = n % p;
    q = q1 / d;
    const U r2 = q1 % d;
    // d − 2 r2 is 1 or less exactly when r2 ≥ (d − 1) / 2.
    if (r2 > d / 2) {
      up = true;
    } else {
      const U t = d - r2 - r2;  // d ≥ 2 r2 here
      up = t == 0 || (t == 1 && r1 >= p - r1);
    }
  }
  return up ? q + 1 : q;
}

}  // namespace

Cents roundCents(Decimal num, Decimal den) {
  if (den.coef == 0) failTooLargeToPrice();
  const bool negative = (num.coef < 0) != (den.coef < 0);
  const Coef n = absCoef(num.coef), d = absCoef(den.coef);
  if (n == 0) return 0;
  // cents = n / d × 10^k.
  const int k = num.exp - den.exp + 2;
  // n < 2^127 < 10^39 ≤ 10^-k: below half a cent.
  if (-k > kMaxPow) return 0;
  Coef q;
  // Most amounts fit 64 bits, whose division is many times faster.
  constexpr Coef kWide = Coef(1) << 63;
  if (n < kWide && d < kWide / 10 && -k <= 18)
    q = roundedQuotient<std::uint64_t>(static_cast<std::uint64_t>(n), static_cast<std::uint64_t>(d),
                                       k);
  else
    q = roundedQuotient<unsigned __int128>(static_cast<unsigned __int128>(n),
                                           static_cast<unsigned __int128>(d), k);
  if (q >= kCentsLimit) failTooLargeToPrice();
  const Cents cents = static_cast<Cents>(q);
  return negative ? -cents : cents;
}

Cents centsOf(double amount) { return roundCents(decimalOf(amount)); }

}  // namespace torlen
