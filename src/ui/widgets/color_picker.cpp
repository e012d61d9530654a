/*
 * Converts colours between RGB, HSV and hex text, and runs a swatch whose popup edits a colour.
 * While the popup is open the HSV values in ColorPickerState are the working copy: the saturation
 * field, hue bar, presets and hex row change them in that order, and colorPicker then converts
 * them back into the caller's colour. The copy is kept between frames because RGB cannot hold the
 * hue of a grey or the saturation of black. Popup height is computed apart from the drawing, so
 * the spacings in both places have to agree.
 */
#include "ui/widgets/color_picker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/utf8.h"
#include "ui/widgets/color_picker_steps.h"
#include "ui/widgets/text.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/widget_ids.h"

namespace torlen {

namespace {

double finiteOrZero(double v) { return std::isfinite(v) ? v : 0; }

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Color opaque(Color c) { return Color{c.r, c.g, c.b, 1}; }

// Leaves hexText alone, so a caller that wants the text to follow has to set it as well. A grey
// sets the hue to 0.
void takePickerColour(ColorPickerState& st, Color c) {
  const Hsv hsv = rgbToHsv(c);
  st.hue = hsv.hue;
  st.saturation = hsv.saturation;
  st.value = hsv.value;
}

// The NaN test comes first: a position that is not a number places the popup at 0.
double pickerPosition(double v) { return std::isnan(v) ? 0 : v; }

}  // namespace

// The largest channel picks the third of the colour circle, and the difference of the other two
// gives the place within it. For (0, 0.5, 1) blue is largest, so h = (0 - 0.5) / 1 + 4 = 3.5 and
// the hue is 3.5 / 6, about 0.583.
Hsv rgbToHsv(Color c) {
  const double r = finiteOrZero(c.r), g = finiteOrZero(c.g), b = finiteOrZero(c.b);
  const double max = std::max({r, g, b}), min = std::min({r, g, b});
  const double d = max - min;
  Hsv hsv;
  hsv.value = max;
  // Black has no largest channel to divide by, so its saturation is 0.
  hsv.saturation = max > 0 ? d / max : 0;
  if (d > 0) {
    double h = 0;
    if (r == max)
      h = (g - b) / d;
    else if (g == max)
      h = (b - r) / d + 2;
    else
      h = (r - g) / d + 4;
    h /= 6;
    // Reds that lean to blue come out negative: (1, 0, 0.5) gives -0.5 / 6, which wraps to about
    // 0.917.
    if (h < 0) h += 1;
    hsv.hue = h;
  }
  return hsv;
}

std::array<double, 3> hsvToRgbChannels(double hue, double saturation, double value) {
  const double s = finiteOrZero(saturation), v = finiteOrZero(value);
  const double h = finiteOrZero(hue);
  // The fraction lies in 0..1 (1 itself for a tiny negative hue), so i is 0 to 6 before the
  // mod and the switch below always lands on 0 to 5.
  const double h6 = (h - std::floor(h)) * 6;
  const double fi = std::floor(h6);
  const double f = h6 - fi;
  // p is the lowest channel, q falls and t rises across a sector. Hue 0.25 at full saturation and
  // value gives h6 = 1.5, sector 1 and f = 0.5, so q = 0.5 and the result is (0.5, 1, 0).
  const double p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
  switch (static_cast<int>(fi) % 6) {
    case 0:
      return {v, t, p};
    case 1:
      return {q, v, p};
    case 2:
      return {p, v, t};
    case 3:
      return {p, q, v};
    case 4:
      return {t, p, v};
    default:
      return {v, p, q};
  }
}

Color hsvToRgb(double hue, double saturation, double value) {
  const std::array<double, 3> c = hsvToRgbChannels(hue, saturation, value);
  return Color{static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), 1};
}

std::string hex2(double channel) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // The test for not a number is needed because clamp would let it through to the integer
  // conversion, where the result is undefined. A channel of 0.5 gives 127.5, rounds to 128 and is
  // written as 80.
  const double x = std::isnan(channel) ? 0 : std::clamp(channel, 0.0, 1.0);
  const int byte = static_cast<int>(std::round(x * 255));
  return {kDigits[byte >> 4], kDigits[byte & 15]};
}

std::string colorToHex(Color c) { return "#" + hex2(c.r) + hex2(c.g) + hex2(c.b); }

// One step of an 8-bit channel is about 0.0039, so neighbouring byte values count as different,
// while a channel in 0..1 and its value rounded to a byte count as equal.
bool colorsClose(Color a, Color b) {
  return std::abs(a.r - b.r) < 0.002f && std::abs(a.g - b.g) < 0.002f &&
         std::abs(a.b - b.b) < 0.002f;
}

std::optional<Color> parseHexColor(std::string_view text) {
  std::string_view t = trimUnicodeSpace(text);
  if (t.starts_with('#')) t.remove_prefix(1);
  std::string digits(t);
  // Doubles the digits of the short form, so "1af" becomes "11aaff". t still views the caller's
  // text, so digits can be overwritten while t is read.
  if (digits.size() == 3) digits = {t[0], t[0], t[1], t[1], t[2], t[2]};
  if (digits.size() != 6) return std::nullopt;
  int rgb = 0;
  for (const char c : digits) {
    const int v = hexDigitValue(c);
    if (v < 0) return std::nullopt;
    rgb = rgb * 16 + v;
  }
  return hexColor(rgb, 1);
}

namespace {

// The swatch in the layout, with its frame and its label reported.
UiRect colorSwatch(UiContext& ctx, WidgetId swatchId, Color colour, double width,
                   std::string_view label, Interaction& in) {
  const double s = ctx.scale;
  const Theme& t = ctx.theme;
  Renderer2D& r = *ctx.renderer;
  const UiRect swatch = nextRect(ctx, rowPx(ctx), width > 0 ? width : 1.6 * rowPx(ctx));
  in = interact(ctx, swatchId, swatch, 1);
  // Read before colorPicker handles this frame's click, so the open state shown here is the one
  // from before that click.
  const bool isOpen = isPopupOpen(ctx, swatchId);
  fillRoundRect(r, swatch, 3 * s, opaque(colour));
  strokeRoundRect(r, swatch, 3 * s, 1, in.hovered || isOpen ? t.borderHoverColor : t.borderColor);
  strokeRoundRect(r, UiRect{swatch.x + 1, swatch.y + 1, swatch.w - 2, swatch.h - 2}, 2 * s, 1,
                  Color{1, 1, 1, 0.35f});
  reportLabel(ctx, label, swatch);
  if (!label.empty()) ctx.fieldRects[std::string(label)] = swatch;
  return swatch;
}

// The last cell in a row needs no gap after it, hence the added 4: at scale 1 an inner width of
// 220 gives 224 / 26, rounded down to 8. The minimum of 1 keeps the divisions by this count valid.
std::size_t pickerPresetsPerRow(double s, double inner) {
  return std::max<std::size_t>(1, static_cast<std::size_t>(std::floor((4 * s + inner) / (26 * s))));
}

// Placement: under the swatch, kept inside the window's right edge, above it near the bottom.
UiRect pickerPopupRect(const UiContext& ctx, const UiRect& swatch, std::size_t presetCount,
                       double popupW, double inner) {
  const double s = ctx.scale;
  const std::size_t perRow = pickerPresetsPerRow(s, inner);
  // Rounds up: 9 presets at 8 a row take (9 + 7) / 8 = 2 rows, and no presets take none.
  const std::size_t rows = (presetCount + perRow - 1) / perRow;
  // Repeats the spacing colorPickerPopup uses from top to bottom: padding, field, gap, hue bar,
  // gap, preset rows, hex row, padding. A control added or resized there needs the same change
  // here, or the popup's box no longer encloses its contents.
  const double popupH = 8 * s + 150 * s + 8 * s + 16 * s + 8 * s +
                        static_cast<double>(rows) * 26 * s + rowPx(ctx) + 8 * s;
  const double winW = static_cast<double>(ctx.windowWidth);
  const double winH = static_cast<double>(ctx.windowHeight);
  double px = swatch.x;
  if (swatch.x + popupW > winW) px = std::max(0.0, winW - popupW - 2 * s);
  double py = swatch.y + swatch.h + 2 * s;
  // Flips above the swatch when the bottom edge would leave the window; if there is too little
  // space above as well, the popup starts at 0.
  if (py + popupH > winH) py = std::max(0.0, swatch.y - popupH - 2 * s);
  return UiRect{pickerPosition(px), pickerPosition(py), popupW, popupH};
}

void drawPickerBox(UiContext& ctx, const UiRect& popup) {
  Renderer2D& r = *ctx.renderer;
  const Theme& t = ctx.theme;
  drawShadow(r, popup, cornerRadius(ctx), 10 * ctx.scale, withAlpha(t.shadowColor, 0.18));
  fillRoundRect(r, popup, cornerRadius(ctx), t.popupFill);
  strokeRoundRect(r, popup, cornerRadius(ctx), 1, t.popupBorderColor);
}

// Saturation and value, drawn with the hue from before this frame's hue bar.
Interaction pickerSaturationField(UiContext& ctx, std::string_view id, ColorPickerState& st,
                                  const UiRect& field) {
  const double s = ctx.scale;
  Renderer2D& r = *ctx.renderer;
  const Interaction fieldIn = interact(ctx, joinedWidgetId(ctx, "cpfield", id), field, 1);
  const Color pure = hsvToRgb(st.hue, 1, 1);
  const Color white{1, 1, 1, 1}, black{0, 0, 0, 1}, clear{0, 0, 0, 0};
  // White to the pure hue from left to right, then transparent to black from top to bottom.
  // Together they give the colour for the saturation and value at that point.
  fillGradientRect(r, field, white, pure, pure, white);
  fillGradientRect(r, field, clear, clear, black, black);
  strokeRect(r, field, 1, ctx.theme.borderColor);
  if (fieldIn.held) {
    // Clamping covers a mouse beyond the field's edge. In a field of 220 by 150, a mouse 55 across
    // and 30 down gives saturation 0.25 and value 1 - 0.2 = 0.8.
    st.saturation = std::clamp((ctx.mouse.x - field.x) / field.w, 0.0, 1.0);
    st.value = std::clamp(1 - (ctx.mouse.y - field.y) / field.h, 0.0, 1.0);
  }
  // Drawn after the update, so the ring follows the mouse in the same frame. It turns black over
  // the pale, bright part, where white would not stand out.
  strokeCircle(r, field.x + field.w * st.saturation, field.y + (1 - st.value) * field.h, 5 * s,
               2 * s, st.value > 0.6 && st.saturation < 0.5 ? black : white);
  return fieldIn;
}

Interaction pickerHueBar(UiContext& ctx, std::string_view id, ColorPickerState& st,
                         const UiRect& bar) {
  const double s = ctx.scale;
  Renderer2D& r = *ctx.renderer;
  const Interaction barIn = interact(ctx, joinedWidgetId(ctx, "cphue", id), bar, 1);
  // Within a sixth of the hue circle just one channel changes, and it does so linearly, so six
  // plain gradients show the hues exactly. The extra 0.5 of width overlaps the seams.
  for (int k = 0; k < 6; ++k) {
    const Color from = hsvToRgb(k / 6.0, 1, 1), to = hsvToRgb((k + 1) / 6.0, 1, 1);
    fillGradientRect(r, UiRect{bar.x + k * bar.w / 6, bar.y, bar.w / 6 + 0.5, bar.h}, from, to, to,
                     from);
  }
  strokeRect(r, bar, 1, ctx.theme.borderColor);
  // Kept below 1 because hue 1 has the fraction 0 and would stand for the same red as the left
  // end.
  if (barIn.held) st.hue = std::clamp((ctx.mouse.x - bar.x) / bar.w, 0.0, 0.9999);
  const UiRect marker{bar.x + st.hue * bar.w - 2 * s, bar.y - 2 * s, 4 * s, bar.h + 4 * s};
  fillRect(r, marker, Color{1, 1, 1, 1});
  strokeRect(r, marker, 1, Color{0, 0, 0, 1});
  return barIn;
}

// The preset cells in rows from y, which ends under them; true when one was clicked.
bool pickerPresets(UiContext& ctx, std::string_view id, ColorPickerState& st,
                   std::span<const Color> presets, std::size_t perRow, double x, double& y) {
  const double s = ctx.scale;
  const Theme& t = ctx.theme;
  Renderer2D& r = *ctx.renderer;
  // Taken before the loop, so it includes this frame's field and hue bar input, but a preset
  // clicked below gets its thick outline from the next frame on.
  const Color current = hsvToRgb(st.hue, st.saturation, st.value);
  bool presetClicked = false;
  std::string presetLabel = "cppreset";
  presetLabel += id;
  for (std::size_t k = 0; k < presets.size(); ++k) {
    // Moves down before the first cell of a later row; the step after the loop covers the last
    // row. Eight presets at 8 a row thus advance y by 26 units once, as pickerPopupRect counts
    // them.
    if (k > 0 && k % perRow == 0) y += 26 * s;
    const UiRect cell{x + static_cast<double>(k % perRow) * 26 * s, y, 22 * s, 22 * s};
    const Interaction pin =
        interact(ctx, widgetIdNum(ctx, presetLabel, static_cast<std::int64_t>(k)), cell, 1);
    fillRoundRect(r, cell, 3 * s, opaque(presets[k]));
    if (colorsClose(presets[k], current))
      strokeRoundRect(r, cell, 3 * s, 2, t.textColor);
    else
      strokeRoundRect(r, cell, 3 * s, 1, pin.hovered ? t.textColor : t.borderColor);
    if (pin.clicked) {
      takePickerColour(st, presets[k]);
      presetClicked = true;
    }
  }
  if (!presets.empty()) y += 26 * s;
  return presetClicked;
}

// The hex field and the preview beside it; true when the typed text gave a colour. A colour
// picked with the mouse this frame wins over the text.
bool pickerHexRow(UiContext& ctx, std::string_view id, ColorPickerState& st, const UiRect& field,
                  double y, bool picked) {
  const double s = ctx.scale;
  const Theme& t = ctx.theme;
  Renderer2D& r = *ctx.renderer;
  const double row = rowPx(ctx);
  const double hexW = 8 * s + textWidth(ctx, "Hex", 0, false);
  const UiRect hexLabel{field.x, y, hexW, row};
  drawUiText(ctx, "Hex", hexLabel, t.dimTextColor, 0, 0, false);
  reportLabel(ctx, "Hex", hexLabel);
  const UiRect hexField{field.x + hexW, y, 90 * s, row};
  // The field runs even when the mouse picked a colour, so it still takes part in the frame; just
  // its result is ignored then.
  const TextFieldResult typed =
      textField(ctx, joinedWidgetId(ctx, "cphex", id), st.hexText, hexField);
  bool parsed = false;
  if ((typed == tfChanged || typed == tfEnter) && !picked) {
    // Text that does not parse, such as a half-typed code, leaves the colour and the text as they
    // are.
    if (const std::optional<Color> c = parseHexColor(st.hexText)) {
      takePickerColour(st, *c);
      parsed = true;
    }
  }
  const double previewX = hexField.x + hexField.w + 8 * s;
  const UiRect preview{previewX, y, field.x + field.w - previewX, row};
  fillRoundRect(r, preview, 3 * s, hsvToRgb(st.hue, st.saturation, st.value));
  strokeRoundRect(r, preview, 3 * s, 1, t.borderColor);
  return parsed;
}

// The open picker's controls; true when one of them set a colour this frame.
bool colorPickerPopup(UiContext& ctx, std::string_view id, ColorPickerState& st,
                      std::span<const Color> presets, const UiRect& swatch) {
  const double s = ctx.scale;
  const double popupW = 236 * s, inner = 220 * s;
  const UiRect popup = pickerPopupRect(ctx, swatch, presets.size(), popupW, inner);
  setPopupRect(ctx, popup);
  const int layer = beginOverlay(ctx, popup);
  drawPickerBox(ctx, popup);
  const UiRect field{popup.x + 8 * s, popup.y + 8 * s, inner, 150 * s};
  const Interaction fieldIn = pickerSaturationField(ctx, id, st, field);
  const UiRect bar{field.x, field.y + field.h + 8 * s, inner, 16 * s};
  const Interaction barIn = pickerHueBar(ctx, id, st, bar);
  double y = bar.y + bar.h + 8 * s;
  const bool presetClicked =
      pickerPresets(ctx, id, st, presets, pickerPresetsPerRow(s, inner), field.x, y);
  // The hex row comes last because it has to know whether one of the mouse controls already set
  // the colour.
  const bool parsed =
      pickerHexRow(ctx, id, st, field, y, fieldIn.held || barIn.held || presetClicked);
  closeOverlay(ctx, layer);
  // A held control counts even if the mouse did not move; colorPicker compares the colours to find
  // out whether something changed.
  return fieldIn.held || barIn.held || presetClicked || parsed;
}

}  // namespace

ColorPickResult colorPicker(UiContext& ctx, std::string_view id, Color& colour,
                            std::span<const Color> presets, double width, std::string_view label) {
  const WidgetId swatchId = joinedWidgetId(ctx, "colorpick", id);
  ColorPickerState& st = *colorPickerState(ctx, swatchId);
  ColorPickResult result;
  Interaction in;
  const UiRect swatch = colorSwatch(ctx, swatchId, colour, width, label, in);
  if (in.clicked) {
    // A click on the swatch toggles the popup. Opening loads the working copy from the caller's
    // colour and clears the change mark left by the previous opening.
    if (isPopupOpen(ctx, swatchId)) {
      closePopup(ctx);
    } else {
      openPopup(ctx, swatchId, swatch);
      takePickerColour(st, colour);
      st.hexText = colorToHex(colour);
      st.changedWhileOpen = false;
    }
  }
  if (!isPopupOpen(ctx, swatchId)) {
    // st.open remembers the last frame, so this runs once after the popup closes, whatever closed
    // it, and reports whether the colour changed meanwhile.
    if (st.open) {
      st.open = false;
      result.committed = st.changedWhileOpen;
    }
    return result;
  }
  st.open = true;
  // Reloads the working copy when the caller's colour was changed from elsewhere. Reloading
  // without the test would lose the hue: dragging a colour of hue 0.6 down to value 0 gives black,
  // which converts back to hue 0.
  if (!colorsClose(hsvToRgb(st.hue, st.saturation, st.value), colour)) {
    takePickerColour(st, colour);
    st.hexText = colorToHex(colour);
  }
  if (colorPickerPopup(ctx, id, st, presets, swatch)) {
    const Color c = hsvToRgb(st.hue, st.saturation, st.value);
    if (!colorsClose(c, colour)) {
      // hsvToRgb returns alpha 1, so the caller's alpha is carried over here.
      colour = Color{c.r, c.g, c.b, colour.a};
      result.changed = true;
      st.changedWhileOpen = true;
    }
    st.hexText = colorToHex(colour);
  }
  return result;
}

}  // namespace torlen
