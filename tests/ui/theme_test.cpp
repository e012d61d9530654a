/*
 * Checks that the light and dark themes hold the expected colours and sizes, and that the pixel
 * helpers scale and round those sizes. Colours and metrics can be reached by index as well as by
 * field name, so some tests compare the two routes, for colours down to the storage address. Tests
 * that need a theme build their own and share only the constant colour sample, so they can run in
 * any order.
 */
#include "ui/core/core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/errors.h"

namespace torlen {
namespace {

// Splits 0xRRGGBB into opaque float channels: 0xE9EBEF gives 233/255, 235/255 and 239/255. The
// division runs in double and is narrowed to float afterwards.
Color byteColor(int rgb) {
  return {static_cast<float>(((rgb >> 16) & 255) / 255.0),
          static_cast<float>(((rgb >> 8) & 255) / 255.0), static_cast<float>((rgb & 255) / 255.0),
          1.0f};
}

struct SlotCase {
  int slot;
  int light;
  int dark;
};

// A sample of the table from both ends and the middle, with the roles widgets read most.
constexpr SlotCase kSlots[] = {
    {0, 0xE9EBEF, 0x1E2126},  {1, 0xF8F9FB, 0x272B31},  {5, 0x1F2328, 0xE6E8EB},
    {8, 0x2D7FE0, 0x3B8BEA},  {11, 0xFFFFFF, 0xFFFFFF}, {12, 0xFFFFFF, 0x1B1E23},
    {16, 0x2D7FE0, 0x3B8BEA}, {19, 0x1F2328, 0xE6E8EB}, {21, 0xC4C9D1, 0x474D56},
    {23, 0xEEF0F3, 0x22262B}, {28, 0x2A3038, 0xE6E8EB}, {29, 0xFFFFFF, 0x1F2328},
    {30, 0xD9453B, 0xE0564C}, {33, 0xC9D6E6, 0x2A3340}, {34, 0xEDF1F6, 0x1B1E23},
    {36, 0xEEF0F3, 0x23272C},
};

TEST(Theme, SlotsHoldTheTableColours) {
  const Theme light = lightTheme();
  const Theme dark = darkTheme();
  for (const SlotCase& c : kSlots) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(themeColor(light, c.slot), byteColor(c.light));
    EXPECT_EQ(themeColor(dark, c.slot), byteColor(c.dark));
  }
  // Named fields and slots are the same storage, in the table's order.
  EXPECT_EQ(&themeColor(light, 0), &light.disabledFill);
  // Comparing addresses catches swapped slots even where the colours are equal, as they are for
  // slots 8 and 16.
  EXPECT_EQ(&themeColor(light, 8), &light.accentColor);
  EXPECT_EQ(&themeColor(light, 22), &light.shadowColor);
  EXPECT_EQ(&themeColor(light, 36), &light.gridMinor);
  EXPECT_EQ(light.name, "Light");
  EXPECT_EQ(dark.name, "Dark");
}

TEST(Theme, ShadowsAreTranslucentBlack) {
  EXPECT_EQ(lightTheme().shadowColor, (Color{0, 0, 0, 0.28f}));
  EXPECT_EQ(darkTheme().shadowColor, (Color{0, 0, 0, 0.5f}));
  EXPECT_EQ(lightTheme().onAccentTextColor, whiteColor);
}

TEST(Theme, DarkChangesEveryColourButNoSize) {
  const Theme light = lightTheme();
  const Theme dark = darkTheme();
  // White text on the accent is the one role that looks the same in both.
  for (int slot = 0; slot < kThemeColorCount; ++slot) {
    if (slot != 11) {
      EXPECT_NE(themeColor(light, slot), themeColor(dark, slot)) << slot;
    }
  }
  // Listed by metric index and expected of both themes, so that switching theme cannot move the
  // layout.
  const double metrics[kThemeMetricCount] = {13, 11, 14, 24, 22, 4, 6, 8, 26, 36, 28, 10, 18};
  for (int index = 0; index < kThemeMetricCount; ++index) {
    EXPECT_EQ(themeMetric(light, index), metrics[index]) << index;
    EXPECT_EQ(themeMetric(dark, index), metrics[index]) << index;
  }
  EXPECT_EQ(themeMetric(light, 12), light.iconSize);
}

TEST(Theme, SlotsOutOfRangeAreRefused) {
  const Theme theme = lightTheme();
  EXPECT_THROW(themeColor(theme, -1), IndexError);
  EXPECT_THROW(themeColor(theme, kThemeColorCount), IndexError);
  EXPECT_THROW(themeMetric(theme, -1), IndexError);
  EXPECT_THROW(themeMetric(theme, kThemeMetricCount), IndexError);
}

TEST(Theme, CopyIsIndependentAndDestroyReleasesTheName) {
  Theme original = darkTheme();
  Theme copy = copyTheme(original);
  // A text, a colour and a number are changed in the copy, which is then destroyed; storage shared
  // with the original would show in the checks below.
  copy.name = "Custom";
  copy.accentColor = whiteColor;
  copy.gap = 9;
  EXPECT_EQ(original.name, "Dark");
  EXPECT_EQ(original.accentColor, darkTheme().accentColor);
  EXPECT_EQ(original.gap, 6);
  destroyTheme(copy);
  EXPECT_TRUE(copy.name.empty());
  EXPECT_EQ(original.name, "Dark");
}

TEST(ThemeMetrics, ScaledSizesRoundHalvesAwayFromZero) {
  const Theme theme = lightTheme();
  struct Case {
    double scale;
    double text, small, title, row, box, gap, inset, corner, tile;
  };
  // Corner and tile keep their fractions (66 * 1.25 stays 82.5) while the others become whole
  // pixels. At 0.5 the text size is 6.5 and must give 7, where rounding halves to even would give
  // 6.
  const Case cases[] = {
      {1.0, 13, 11, 14, 24, 22, 6, 8, 4.0, 66.0},
      // 16.25, 13.75, 17.5, 30, 27.5, 7.5 and 10 before rounding.
      {1.25, 16, 14, 18, 30, 28, 8, 10, 5.0, 82.5},
      {1.5, 20, 17, 21, 36, 33, 9, 12, 6.0, 99.0},
      {0.5, 7, 6, 7, 12, 11, 3, 4, 2.0, 33.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    EXPECT_EQ(textPx(theme, c.scale), c.text);
    EXPECT_EQ(smallTextPx(theme, c.scale), c.small);
    EXPECT_EQ(titleTextPx(theme, c.scale), c.title);
    EXPECT_EQ(rowPx(theme, c.scale), c.row);
    EXPECT_EQ(boxPx(theme, c.scale), c.box);
    EXPECT_EQ(gapPx(theme, c.scale), c.gap);
    EXPECT_EQ(insetPx(theme, c.scale), c.inset);
    EXPECT_EQ(cornerRadius(theme, c.scale), c.corner);
    EXPECT_EQ(toolTilePx(c.scale), c.tile);
  }
  // Adding 0.5 and flooring would turn -2.5 into -2, so the negative half has its own check.
  EXPECT_EQ(roundPx(-2.5), -3);
  EXPECT_EQ(roundPx(2.5), 3);
}

TEST(ThemeMetrics, PickSizeGrowsForFingersOnly) {
  // For fingers the larger size is scaled: max(12, 22) * 1.5 = 33, against 12 * 1.5 = 18 without.
  EXPECT_EQ(pickSize(12, 22, 1.5, true), 33);
  EXPECT_EQ(pickSize(12, 22, 1.5, false), 18);
  // The finger size never shrinks a target.
  EXPECT_EQ(pickSize(30, 22, 1.0, true), 30);
}

TEST(ThemeMetrics, ScalesThatAreNotNumbersStayFloatingPoint) {
  const Theme theme = lightTheme();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double huge = 1e308;
  EXPECT_TRUE(std::isnan(textPx(theme, nan)));
  EXPECT_TRUE(std::isnan(rowPx(theme, nan)));
  // 6 * 1e308 overflows to infinity. 8 * 1e20 below is finite but beyond a 64-bit integer, so
  // rounding through one would lose it.
  EXPECT_TRUE(std::isinf(gapPx(theme, huge)));
  EXPECT_EQ(insetPx(theme, 1e20), 8e20);
}

}  // namespace
}  // namespace torlen
