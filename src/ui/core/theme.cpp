/*
 * Builds the light and dark themes from palettes of packed colours and gives numbered access to a
 * theme's colours and metrics. Two tables of member pointers link each number to its field;
 * buildTheme fills the colours through the first, while the metrics keep the defaults set in
 * Theme. The size functions turn unscaled metrics into pixels for a UI scale.
 */
#include "ui/core/theme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "base/errors.h"

namespace torlen {

namespace {

// The position here is the slot number, so the order must match both palettes and the numbers
// callers pass to themeColor: slot 8 is accentColor. An entry left out would leave a null member
// pointer at the end, which must not be used.
constexpr std::array<Color Theme::*, kThemeColorCount> kColorSlots = {
    &Theme::disabledFill,
    &Theme::panelFill,
    &Theme::lineColor,
    &Theme::titleBarFill,
    &Theme::titleTextColor,
    &Theme::textColor,
    &Theme::dimTextColor,
    &Theme::disabledTextColor,
    &Theme::accentColor,
    &Theme::accentHoverColor,
    &Theme::accentPressedColor,
    &Theme::onAccentTextColor,
    &Theme::buttonFill,
    &Theme::borderColor,
    &Theme::borderHoverColor,
    &Theme::selectedFill,
    &Theme::focusBorderColor,
    &Theme::hoverFill,
    &Theme::selectionFill,
    &Theme::color19,
    &Theme::popupFill,
    &Theme::popupBorderColor,
    &Theme::shadowColor,
    &Theme::trackColor,
    &Theme::thumbColor,
    &Theme::thumbHoverColor,
    &Theme::tabBarFill,
    &Theme::tabSelectedFill,
    &Theme::tooltipFill,
    &Theme::tooltipTextColor,
    &Theme::dangerColor,
    &Theme::successColor,
    &Theme::color32,
    &Theme::view3dTopColor,
    &Theme::view3dBottomColor,
    &Theme::gridMajor,
    &Theme::gridMinor,
};

// Here too the position is the public index: themeMetric(theme, 6) reads gap and 7 reads inset.
constexpr std::array<double Theme::*, kThemeMetricCount> kMetricSlots = {
    &Theme::textSize,      &Theme::smallTextSize, &Theme::titleTextSize, &Theme::rowHeight,
    &Theme::boxSize,       &Theme::radius,        &Theme::gap,           &Theme::inset,
    &Theme::menuBarHeight, &Theme::toolbarHeight, &Theme::tabBarHeight,  &Theme::scrollBarWidth,
    &Theme::iconSize,
};

// 0xRRGGBB of every slot, alpha 1, but the shadow (22): black with its own alpha.
struct Palette {
  const char* name;
  std::array<int, kThemeColorCount> rgb;
  double shadowAlpha;
};

// Must stay the position of shadowColor in kColorSlots, or the shadow's alpha lands on another
// colour.
constexpr int kShadowSlot = 22;

constexpr Palette kLight = {
    "Light",
    {0xE9EBEF, 0xF8F9FB, 0xD3D7DD, 0xE2E5EA, 0x2A3038, 0x1F2328, 0x667085, 0xA0A6B0,
     0x2D7FE0, 0x4A91E8, 0x1F67BF, 0xFFFFFF, 0xFFFFFF, 0xC4C9D1, 0x9AA3AF, 0xE6ECF4,
     0x2D7FE0, 0xE4E9F0, 0xCFE2F9, 0x1F2328, 0xFFFFFF, 0xC4C9D1, 0x000000, 0xEEF0F3,
     0xBFC5CD, 0x9AA3AF, 0xDDE1E6, 0xF8F9FB, 0x2A3038, 0xFFFFFF, 0xD9453B, 0x2FA84B,
     0xFFFFFF, 0xC9D6E6, 0xEDF1F6, 0xD9DDE3, 0xEEF0F3},
    0.28,
};

constexpr Palette kDark = {
    "Dark",
    {0x1E2126, 0x272B31, 0x3A3F47, 0x2F343B, 0xE6E8EB, 0xE6E8EB, 0x9AA3AF, 0x5F6773,
     0x3B8BEA, 0x5A9FF0, 0x2B74CC, 0xFFFFFF, 0x1B1E23, 0x474D56, 0x6B737E, 0x2E3A4A,
     0x3B8BEA, 0x343A42, 0x2E4A6E, 0xE6E8EB, 0x2A2F36, 0x474D56, 0x000000, 0x22262B,
     0x4C535D, 0x6B737E, 0x1E2126, 0x272B31, 0xE6E8EB, 0x1F2328, 0xE0564C, 0x3DBF5B,
     0x1B1E23, 0x2A3340, 0x1B1E23, 0x2E333A, 0x23272C},
    0.5,
};

Theme buildTheme(const Palette& palette) {
  Theme theme;
  theme.name = palette.name;
  for (int slot = 0; slot < kThemeColorCount; ++slot) {
    theme.*kColorSlots[slot] = hexColor(palette.rgb[slot], 1);
  }
  // Has to follow the loop, which gives every slot alpha 1, this one included.
  theme.*kColorSlots[kShadowSlot] = rgba(0, 0, 0, palette.shadowAlpha);
  return theme;
}

// Rounding to whole pixels comes after scaling: at scale 1.25 a text size of 13 gives 16.25 and so
// 16, and a row height of 24 gives 30.
double scaledPx(double size, double scale) { return roundPx(size * scale); }

}  // namespace

Theme lightTheme() { return buildTheme(kLight); }

Theme darkTheme() { return buildTheme(kDark); }

// The reference points into the theme passed in, so it is valid only as long as that theme and
// follows later changes to it.
const Color& themeColor(const Theme& theme, int slot) {
  if (slot < 0 || slot >= kThemeColorCount) {
    throw IndexError("theme colour slot " + std::to_string(slot) + " is not 0 to 36");
  }
  return theme.*kColorSlots[slot];
}

double themeMetric(const Theme& theme, int index) {
  if (index < 0 || index >= kThemeMetricCount) {
    throw IndexError("theme metric " + std::to_string(index) + " is not 0 to 12");
  }
  return theme.*kMetricSlots[index];
}

double roundPx(double value) { return std::round(value); }

double textPx(const Theme& theme, double scale) { return scaledPx(theme.textSize, scale); }

double smallTextPx(const Theme& theme, double scale) {
  return scaledPx(theme.smallTextSize, scale);
}

double titleTextPx(const Theme& theme, double scale) {
  return scaledPx(theme.titleTextSize, scale);
}

double rowPx(const Theme& theme, double scale) { return scaledPx(theme.rowHeight, scale); }

double boxPx(const Theme& theme, double scale) { return scaledPx(theme.boxSize, scale); }

double gapPx(const Theme& theme, double scale) { return scaledPx(theme.gap, scale); }

double insetPx(const Theme& theme, double scale) { return scaledPx(theme.inset, scale); }

double cornerRadius(const Theme& theme, double scale) { return theme.radius * scale; }

double toolTilePx(double scale) { return 66 * scale; }

// With a 16, b 28 and scale 2 the result is 56 after touch and 32 otherwise. A b smaller than a
// never shrinks the target.
double pickSize(double a, double b, double scale, bool touch) {
  return (touch ? std::max(a, b) : a) * scale;
}

}  // namespace torlen
