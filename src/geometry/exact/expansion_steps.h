#pragma once

// Floating-point expansion arithmetic: a value held exactly as the sum of
// float64 components that do not overlap, ordered by increasing magnitude, so
// the last component is the largest and carries the sign of the whole. Every
// operation drops components that are exactly zero, but never returns an
// empty expansion: zero is {0.0}. Exact while no product overflows or
// underflows (see predicates.h for the coordinate range).

#include <cstddef>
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

// The same operations on caller buffers, for the predicates' exact paths:
// each writes its result to out, which must not overlap the inputs and must
// hold the stated number of components, and returns the result's length.

// At most 2.
std::size_t twoDiffTo(double a, double b, double* out);
// At most max(1, |e| + |f|).
std::size_t expansionSumTo(std::span<const double> e, std::span<const double> f, double* out);
// At most max(1, |e| + |f|).
std::size_t expansionDiffTo(std::span<const double> e, std::span<const double> f, double* out);
// At most max(1, 2 |e|).
std::size_t scaleExpansionTo(std::span<const double> e, double b, double* out);
// At most 2 |e| |f| + 1 components in out; scratch holds 2 |e| |f| + 1 + 2 |e|.
std::size_t expansionProductTo(std::span<const double> e, std::span<const double> f, double* out,
                               double* scratch);
// In place; at most n (at least 1) components remain.
std::size_t compressExpansionInPlace(double* e, std::size_t n);

}  // namespace torlen
