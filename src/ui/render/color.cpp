/*
 * Builds colours from plain numbers and derives new ones from copies, so a caller's colour stays
 * unchanged; fractions outside 0..1 extrapolate.
 */
#include "ui/render/color.h"

namespace torlen {

Color rgba(double r, double g, double b, double a) {
  return {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
          static_cast<float>(a)};
}

Color hexColor(int rgb, double a) {
  // 0xFF8000 splits into 255, 128 and 0, giving about 1, 0.502 and 0; the masks drop bits above
  // the low 24.
  return rgba(((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, a);
}

Color withAlpha(Color c, double a) {
  c.a = static_cast<float>(a);
  return c;
}

Color mixColor(Color a, Color b, double t) {
  const auto f = static_cast<float>(t);
  // At t = 1 rounding can leave a channel slightly off b.
  return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f,
          a.a + (b.a - a.a) * f};
}

Color darken(Color c, double t) {
  const auto f = static_cast<float>(t);
  return {c.r + (0.0f - c.r) * f, c.g + (0.0f - c.g) * f, c.b + (0.0f - c.b) * f, c.a};
}

Color lighten(Color c, double t) {
  const auto f = static_cast<float>(t);
  // A channel of 0.2 with t = 0.5 becomes 0.6.
  return {c.r + (1.0f - c.r) * f, c.g + (1.0f - c.g) * f, c.b + (1.0f - c.b) * f, c.a};
}

}  // namespace torlen
