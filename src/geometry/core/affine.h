#pragma once

#include "geometry/core/vec.h"

namespace torlen {

// Construction and composition of 2D affine maps (x' = a*x + c*y + tx,
// y' = b*x + d*y + ty).

Affine2 identityAffine();
Affine2 translateAffine(Vec2 v);
Affine2 scaleAffine(double sx, double sy);
// Anticlockwise rotation in a y-up frame.
Affine2 rotateAffine(double angle);
Affine2 rotateAbout(double angle, Vec2 centre);
Affine2 scaleAbout(double sx, double sy, Vec2 centre);
// m * n: applies n first, then m.
Affine2 mulAffine(const Affine2& m, const Affine2& n);
// The inverse; the identity when abs(det) < 1e-300.
Affine2 invertAffine(const Affine2& m);
// True when the map reverses orientation (negative determinant).
bool isMirroring(const Affine2& m);
// sqrt(abs(det)): the factor by which the map scales lengths on average.
double affineScale(const Affine2& m);

inline constexpr Vec2 applyAffine(const Affine2& m, Vec2 p) {
  return {m.a * p.x + m.c * p.y + m.tx, m.b * p.x + m.d * p.y + m.ty};
}

}  // namespace torlen
