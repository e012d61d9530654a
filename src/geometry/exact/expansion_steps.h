#pragma once

// Floating-point expansion arithmetic: a value held exactly as the sum of
// float64 components that do not overlap, ordered by increasing magnitude, so
// the last component is the largest and carries the sign of the whole. Every
// operation drops components that are exactly zero, but never returns an
// empty expansion: zero is {0.0}. Exact while no product overflows or
// underflows (see orient2d for the coordinate range).

#include <span>
#include <vector>

namespace torlen {

using Expansion = std::vector<double>;

// {tail, a - b} with the exact difference; a zero tail is dropped.
Expansion twoDiff(double a, double b);

// e + f, merging the components smallest first; an empty operand gives a copy
// of the other.
Expansion expansionSum(std::span<const double> e, std::span<const double> f);

// -e, component by component.
Expansion negateExpansion(std::span<const double> e);

// e - f.
Expansion expansionDiff(std::span<const double> e, std::span<const double> f);

// e * b; an empty e gives {0.0}.
Expansion scaleExpansion(std::span<const double> e, double b);

// e * f, as the sum of e scaled by each non-zero component of f.
Expansion expansionProduct(std::span<const double> e, std::span<const double> f);

// e with its components renormalised: the same exact value, whose largest
// component is then within an ulp of that value.
Expansion compressExpansion(std::span<const double> e);

}  // namespace torlen
