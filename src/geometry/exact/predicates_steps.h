#pragma once

// The exact paths of the predicates, which orient2d and incircle take when
// their filters cannot decide.

namespace torlen {

// orient2d's determinant by expansion arithmetic: the largest component of
// the exact value.
double orient2dExact(double ax, double ay, double bx, double by, double cx, double cy);

// incircle's determinant by expansion arithmetic: the largest component of
// the exact value.
double incircleExact(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                     double dy);

}  // namespace torlen
