#pragma once

#include <string>

#include "ui/render/render.h"

namespace torlen {

// The whole look of the user interface as plain values: colours with fixed roles (slots 0 to 36
// in this order) and size metrics in unscaled pixels (indexes 0 to 12 in this order).
struct Theme {
  std::string name;

  Color disabledFill;
  Color panelFill;
  Color lineColor;
  Color titleBarFill;
  Color titleTextColor;
  Color textColor;
  Color dimTextColor;
  Color disabledTextColor;
  Color accentColor;
  Color accentHoverColor;
  Color accentPressedColor;
  Color onAccentTextColor;
  Color buttonFill;
  Color borderColor;
  Color borderHoverColor;
  Color selectedFill;
  Color focusBorderColor;
  Color hoverFill;
  Color selectionFill;
  Color color19;
  Color popupFill;
  Color popupBorderColor;
  Color shadowColor;
  Color trackColor;
  Color thumbColor;
  Color thumbHoverColor;
  Color tabBarFill;
  Color tabSelectedFill;
  Color tooltipFill;
  Color tooltipTextColor;
  Color dangerColor;
  Color successColor;
  Color color32;
  Color view3dTopColor;
  Color view3dBottomColor;
  Color gridMajor;  // the 2D view's grid lines on the canvas
  Color gridMinor;

  double textSize = 13;
  double smallTextSize = 11;
  double titleTextSize = 14;
  double rowHeight = 24;
  double boxSize = 22;
  double radius = 4;
  double gap = 6;
  double inset = 8;
  double menuBarHeight = 26;
  double toolbarHeight = 36;
  double tabBarHeight = 28;
  double scrollBarWidth = 10;
  double iconSize = 18;
};

inline constexpr int kThemeColorCount = 37;
inline constexpr int kThemeMetricCount = 13;

Theme lightTheme();
Theme darkTheme();

inline Theme copyTheme(const Theme& theme) { return theme; }
// Releases the one thing a theme owns, its name.
inline void destroyTheme(Theme& theme) { std::string().swap(theme.name); }

// The colour in a slot, 0 to 36; a slot out of range is a range error.
const Color& themeColor(const Theme& theme, int slot);
// The metric at an index, 0 to 12; an index out of range is a range error.
double themeMetric(const Theme& theme, int index);

// Theme sizes in pixels at UI scale s. Whole pixels round halves away from zero and stay float64,
// so a scale that is not a number gives NaN rather than an undefined integer conversion.
double roundPx(double value);
double textPx(const Theme& theme, double scale);
double smallTextPx(const Theme& theme, double scale);
double titleTextPx(const Theme& theme, double scale);
double rowPx(const Theme& theme, double scale);
double boxPx(const Theme& theme, double scale);
double gapPx(const Theme& theme, double scale);
double insetPx(const Theme& theme, double scale);
// Not rounded.
double cornerRadius(const Theme& theme, double scale);
// Height of the large icon-and-label tool buttons of the side panels; not rounded.
double toolTilePx(double scale);
// A hit target of size a, at least b when the last pointer input came from a finger.
double pickSize(double a, double b, double scale, bool touch);

}  // namespace torlen
