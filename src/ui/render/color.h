#pragma once

namespace torlen {

// Four float32 channels, nominally 0..1; nothing clamps them until they become vertex bytes.
struct Color {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 0;

  friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color whiteColor{1, 1, 1, 1};
inline constexpr Color blackColor{0, 0, 0, 1};
inline constexpr Color transparentColor{0, 0, 0, 0};

Color rgba(double r, double g, double b, double a);
// 0xRRGGBB; each channel divided by 255 in float64, then stored as float32.
Color hexColor(int rgb, double a);
Color withAlpha(Color c, double a);
// a + (b - a) * t on all four channels, in float32.
Color mixColor(Color a, Color b, double t);
// Red, green and blue moved toward 0 (darken) or 1 (lighten) by the fraction t; alpha kept.
Color darken(Color c, double t);
Color lighten(Color c, double t);

}  // namespace torlen
