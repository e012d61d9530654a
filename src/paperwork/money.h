#pragma once

#include <cstdint>

namespace torlen {

// Money from its first rounding on is a whole number of cents. Binary doubles miss half cents
// (1.005 is stored a little below it), so each rounding step works out its expression exactly
// in decimal and rounds once, halves away from zero. A double operand counts as the decimal of
// its shortest round-trip text, the number the project file holds.
using Cents = std::int64_t;

// Amounts are priced only below 10^13 money units (10^15 cents, still exact as a double).
inline constexpr Cents kCentsLimit = 1'000'000'000'000'000;

// An exact decimal: coef × 10^exp.
struct Decimal {
  __extension__ typedef __int128 Coef;
  Coef coef = 0;
  int exp = 0;
};

// ValueError "the quote's numbers are too large to price".
[[noreturn]] void failTooLargeToPrice();

// The decimal of the shortest text of x; the error above for a value that is not finite.
Decimal decimalOf(double x);
Decimal decimalOfInt(std::int64_t n);
Decimal decimalOfCents(Cents c);

// Exact sums and products; digits far below a cent are cut when the coefficient would
// overflow, which leaves every rounding to cents as it was.
Decimal operator+(Decimal a, Decimal b);
Decimal operator-(Decimal a, Decimal b);
Decimal operator*(Decimal a, Decimal b);

// num / den rounded to cents, halves away from zero; the error above past the limit or for a
// zero divisor.
Cents roundCents(Decimal num, Decimal den = decimalOfInt(1));

// The cents of an amount written as a double: exact for the double nearest to cents / 100.
Cents centsOf(double amount);
inline double amountOf(Cents cents) { return static_cast<double>(cents) / 100; }

}  // namespace torlen
