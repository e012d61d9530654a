/*
 * Checks building, blending and byte conversion of colors. Results are compared exactly, so
 * expected values must round to float the same way as the code; the last test turns a hex color
 * back into its original bytes.
 */
#include "ui/render/render.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

namespace torlen {
namespace {

TEST(Color, HexColorSplitsChannelsInFloat64) {
  const Color c = hexColor(0x2D7FE0, 1);
  // The division is done in double and rounded to float once; 0x2D is 45, giving 45 / 255.
  EXPECT_EQ(c, (Color{static_cast<float>(45 / 255.0), static_cast<float>(127 / 255.0),
                      static_cast<float>(224 / 255.0), 1.0f}));
  // Bits above the low 24 are ignored; the alpha is taken as given.
  EXPECT_EQ(hexColor(0x7F000000 | 0x0000FF, 0.5), (Color{0, 0, 1, 0.5f}));
  EXPECT_EQ(hexColor(0xFFFFFF, 1), whiteColor);
  EXPECT_EQ(hexColor(0, 1), blackColor);
}

TEST(Color, RgbaAndWithAlphaConvertToFloat32) {
  EXPECT_EQ(rgba(0.1, 0.2, 0.3, 0.4), (Color{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(withAlpha(whiteColor, 0.25), (Color{1, 1, 1, 0.25f}));
  EXPECT_EQ(withAlpha(transparentColor, 1), blackColor);
}

// Alpha is mixed like the other channels, and t = 0 and t = 1 must return the ends exactly.
TEST(Color, MixReachesBothEndsOnAllChannels) {
  const Color a = rgba(0.2, 0.4, 0.6, 0.0);
  const Color b = rgba(1.0, 0.0, 0.5, 1.0);
  EXPECT_EQ(mixColor(a, b, 0), a);
  EXPECT_EQ(mixColor(a, b, 1), b);
  const Color half = mixColor(transparentColor, whiteColor, 0.5);
  EXPECT_EQ(half, (Color{0.5f, 0.5f, 0.5f, 0.5f}));
  // Nothing clamps: t outside 0..1 extrapolates.
  EXPECT_EQ(mixColor(blackColor, whiteColor, 2).r, 2.0f);
}

TEST(Color, DarkenAndLightenKeepAlpha) {
  const Color c = rgba(0.5, 0.25, 1.0, 0.4);
  EXPECT_EQ(darken(c, 0.5), (Color{0.25f, 0.125f, 0.5f, 0.4f}));
  // Lightening moves each channel toward 1 by the given share: 0.25 + 0.75 * 0.5 = 0.625.
  EXPECT_EQ(lighten(c, 0.5), (Color{0.75f, 0.625f, 1.0f, 0.4f}));
  EXPECT_EQ(darken(c, 1), (Color{0, 0, 0, 0.4f}));
  EXPECT_EQ(lighten(c, 1), (Color{1, 1, 1, 0.4f}));
  EXPECT_EQ(darken(c, 0), c);
}

TEST(Color, BytesClampScaleAndTruncate) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  using Bytes = std::array<std::uint8_t, 4>;
  EXPECT_EQ(colorBytes(whiteColor), (Bytes{255, 255, 255, 255}));
  EXPECT_EQ(colorBytes(transparentColor), (Bytes{0, 0, 0, 0}));
  // 0.5 * 255 = 127.5 truncates to 127; 0.999 * 255 = 254.7 to 254.
  EXPECT_EQ(colorBytes(Color{0.5f, 0.999f, 1.0f / 255.0f, 0.0039f}), (Bytes{127, 254, 1, 0}));
  // Clamping must come before the conversion, because casting an out-of-range float to an integer
  // is undefined. NaN becomes 0.
  EXPECT_EQ(colorBytes(Color{-3, 7, inf, -inf}), (Bytes{0, 255, 255, 0}));
  EXPECT_EQ(colorBytes(Color{nan, nan, 0.5f, nan}), (Bytes{0, 0, 127, 0}));
  EXPECT_EQ(colorBytes(hexColor(0x2D7FE0, 1)), (Bytes{45, 127, 224, 255}));
}

}  // namespace
}  // namespace torlen
