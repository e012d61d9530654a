#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/core/core.h"

namespace torlen {

struct Hsv {
  double hue = 0, saturation = 0, value = 0;
};

// Hue in 0..1 (0 for greys); channels that are not finite count as 0.
Hsv rgbToHsv(Color c);
// The colour of hue (its fraction), saturation and value, alpha 1.
Color hsvToRgb(double hue, double saturation, double value);
// The channel clamped to 0..1, times 255 and rounded, as two upper-case hexadecimal digits.
std::string hex2(double channel);
// "#RRGGBB"; alpha is not written.
std::string colorToHex(Color c);
// Red, green and blue each differ by less than 0.002; alpha is not compared.
bool colorsClose(Color a, Color b);
// "#RRGGBB" or "#RGB", the "#" optional, either case, white space around allowed; an opaque
// colour, or nothing for any other text.
std::optional<Color> parseHexColor(std::string_view text);

struct ColorPickResult {
  bool changed = false;    // colour was written in this frame
  bool committed = false;  // the popup closed in this frame after a change
};

// A swatch of colour (id "colorpick" + id) in the next layout cell, width 0 or less 1.6 rowPx;
// a click opens a popup with a saturation/value field, a hue bar, the presets (8 a row), a hex
// field and a preview. colour changes live while the user picks, its alpha kept; committed
// comes once, when the popup closes after changes. label goes to the label hooks and, when not
// empty, names the swatch in the context's field rectangles.
ColorPickResult colorPicker(UiContext& ctx, std::string_view id, Color& colour,
                            std::span<const Color> presets, double width = 0,
                            std::string_view label = {});

}  // namespace torlen
