#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/core/core.h"

namespace torlen {

// Keep-within-bounds of the fields and sliders: v > max gives max, then v < min gives min, so a
// field whose min lies above its max pins at min, and a NaN bound bounds nothing.
double clampFieldValue(double v, double min, double max);

// How long a refused field keeps its warning border and tooltip, in seconds of UI time.
inline constexpr double kRefusalSeconds = 4;

// A number typed as an expression with units (evaluateExpression) in a text field over rect.
// The field shows the value with at least 4 decimals (decimals up to 32); a committed text that
// evaluates is clamped to min..max and stored. One that does not leaves the value, draws the
// field's border in the warning colour with the reason as its tooltip until the next edit or
// for kRefusalSeconds, and announces "Not a number: " and the reason. While focused, Up and Down
// step by step (x 10 with Shift, x 0.1 with Ctrl) and the wheel over it by step a notch; neither
// key reaches the text field, and the wheel does not reach what lies under it. A NaN value shows
// as an empty text and is never stored; a disabled field changes nothing. True when the value
// changed.
bool numberFieldAt(UiContext& ctx, WidgetId id, double& value, const UiRect& rect, double min,
                   double max, double step, int decimals, std::string_view suffix = {},
                   bool inches = false, bool disabled = false);
// The field over the next layout cell, rowPx high and width wide (0: what is left), its id
// from label, which is not drawn.
bool numberField(UiContext& ctx, std::string_view label, double& value, double min, double max,
                 double step, int decimals, std::string_view suffix = {}, double width = 0,
                 bool inches = false, bool disabled = false);
// A row of the label in a column labelWidth wide (0 or less: 110 s), dimmed when disabled, and
// the field in the rest; the field's rectangle goes into the context's fieldRects.
bool numberRow(UiContext& ctx, std::string_view label, double& value, double min, double max,
               double step, int decimals, std::string_view suffix = {}, double labelWidth = 0,
               bool inches = false, bool disabled = false);
// An integer in a field of step 1: a typed value is rounded half away from zero, saturating at
// the ends of int64, and kept within min..max. True when the integer changed.
bool intField(UiContext& ctx, std::string_view label, std::int64_t& value, std::int64_t min,
              std::int64_t max, double width = 0, bool disabled = false);
// While the field id is being edited, the value of what has been typed so far (not clamped).
std::optional<double> typedValue(UiContext& ctx, WidgetId id, double previous, bool inches);

}  // namespace torlen
