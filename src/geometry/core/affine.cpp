/*
 * Builds, composes and inverts 2D affine maps as plain values, with the linear part in a to d and
 * the translation in tx and ty.
 */
#include "geometry/core/affine.h"

#include <cmath>

namespace torlen {

Affine2 identityAffine() { return {1, 0, 0, 1, 0, 0}; }

Affine2 translateAffine(Vec2 v) { return {1, 0, 0, 1, v.x, v.y}; }

Affine2 scaleAffine(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

Affine2 rotateAffine(double angle) {
  double c = std::cos(angle), s = std::sin(angle);
  return {c, s, -s, c, 0, 0};
}

Affine2 rotateAbout(double angle, Vec2 centre) {
  double c = std::cos(angle), s = std::sin(angle);
  // The translation is the centre minus its rotated image, which keeps the centre fixed. A quarter
  // turn about (1, 0) gives tx = 1 and ty = -1.
  return {
      c, s, -s, c, centre.x - centre.x * c + centre.y * s, centre.y - centre.x * s - centre.y * c};
}

Affine2 scaleAbout(double sx, double sy, Vec2 centre) {
  return {sx, 0, 0, sy, centre.x - centre.x * sx, centre.y - centre.y * sy};
}

Affine2 mulAffine(const Affine2& m, const Affine2& n) {
  return {m.a * n.a + m.c * n.b, m.b * n.a + m.d * n.b,          m.a * n.c + m.c * n.d,
          m.b * n.c + m.d * n.d, m.a * n.tx + m.c * n.ty + m.tx, m.b * n.tx + m.d * n.ty + m.ty};
}

Affine2 invertAffine(const Affine2& m) {
  double det = m.a * m.d - m.b * m.c;
  if (std::abs(det) < 1e-300) return identityAffine();
  double q = 1 / det;
  double a = m.d * q, b = -m.b * q, c = -m.c * q, d = m.a * q;
  // The inverse translation is the inverted linear part applied to (-tx, -ty), so a to d must be
  // computed first.
  return {a, b, c, d, -(a * m.tx + c * m.ty), -(b * m.tx + d * m.ty)};
}

bool isMirroring(const Affine2& m) { return m.a * m.d - m.b * m.c < 0; }

double affineScale(const Affine2& m) { return std::sqrt(std::abs(m.a * m.d - m.b * m.c)); }

}  // namespace torlen
