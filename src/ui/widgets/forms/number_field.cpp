/*
 * Runs number fields on top of the text field and the expression evaluator. numberFieldAt does the
 * work; the other field functions reserve a layout cell, derive the id from the label and pass on
 * to it. Within a frame it handles arrow keys first, then the text field and its commit, then the
 * wheel, and last the mark of a refused text. The edit buffer and the refusal live in the
 * TextFieldState of the id, so they last from frame to frame.
 */
#include "ui/widgets/forms/number_field.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/widgets/expression.h"
#include "ui/widgets/text.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/trail.h"

namespace torlen {

namespace {

// A field never shows fewer than four decimals' worth of its value.
int fieldDecimals(int decimals) { return std::clamp(decimals, 4, 32); }

std::string fieldText(double value, int decimals) {
  return std::isnan(value) ? std::string() : formatNumber(value, decimals);
}

// The value moved by delta and kept within bounds; false, leaving it, when nothing changes.
bool stepFieldValue(double& value, double delta, double min, double max) {
  // There is no number to step from in an empty field. A value already at its bound counts as
  // unchanged, so callers are not told of a change that did not happen.
  if (std::isnan(value)) return false;
  const double next = clampFieldValue(value + delta, min, max);
  if (std::isnan(next) || next == value) return false;
  value = next;
  return true;
}

// Up and Down presses of this frame in order, all taken from the key list.
bool stepByKeys(UiContext& ctx, double& value, double min, double max, double step, bool disabled) {
  // Ctrl wins when Shift is held as well. The presses are consumed after the loop even when the
  // field is disabled, so the text field never sees them.
  bool changed = false;
  for (const KeyPress& k : ctx.keys) {
    if ((k.key != keyUp && k.key != keyDown) || disabled) continue;
    const double by = (k.modifiers & keyModCtrl) != 0    ? step * 0.1
                      : (k.modifiers & keyModShift) != 0 ? step * 10
                                                         : step;
    changed |= stepFieldValue(value, k.key == keyUp ? by : -by, min, max);
  }
  consumeKey(ctx, keyUp);
  consumeKey(ctx, keyDown);
  return changed;
}

// Evaluates a committed text into value, or keeps the reason it was refused.
bool commitFieldText(UiContext& ctx, TextFieldState& st, const std::string& text, double& value,
                     double min, double max, bool inches) {
  // The current value is passed as the previous one, so "=*2" doubles it.
  ExprResult result = evaluateExpression(text, inches, value, ctx.exprNames);
  if (!result.value) {
    st.refusal = std::move(result.reason);
    st.refusedAt = ctx.time;
    announce("Not a number: " + st.refusal);
    return false;
  }
  const double next = clampFieldValue(*result.value, min, max);
  if (std::isnan(next) || next == value) return false;
  value = next;
  return true;
}

// The saturating int64 of v rounded half away from zero; 2^63 is the first double beyond it.
std::int64_t roundedInt64(double v) {
  const double r = std::round(v);
  // The negated test also sends NaN to INT64_MAX; casting NaN or a double out of range would be
  // undefined.
  if (!(r < 9223372036854775808.0)) return INT64_MAX;
  if (r < -9223372036854775808.0) return INT64_MIN;
  return static_cast<std::int64_t>(r);
}

}  // namespace

// Two plain comparisons rather than std::clamp, which is undefined when min lies above max. With
// min 10 and max 0, a 5 becomes 0 and then 10.
double clampFieldValue(double v, double min, double max) {
  if (v > max) v = max;
  if (v < min) v = min;
  return v;
}

bool numberFieldAt(UiContext& ctx, WidgetId id, double& value, const UiRect& rect, double min,
                   double max, double step, int decimals, std::string_view suffix, bool inches,
                   bool disabled) {
  const int n = fieldDecimals(decimals);
  const std::shared_ptr<TextFieldState> state = textFieldState(ctx, id);
  TextFieldState& st = *state;
  bool changed = false;
  // Must run before textField, so that the arrows are gone from the key list and the new value is
  // shown in the same frame.
  if (hasFocus(ctx, id) && stepByKeys(ctx, value, min, max, step, disabled)) {
    changed = true;
    // An open edit would otherwise keep the old number, and committing it could undo the step.
    if (st.editing) replaceEdit(st, fieldText(value, n));
  }

  std::string text = fieldText(value, n);
  // textField may change text; comparing it with the formatted value below tells whether an Enter
  // brought anything new.
  const TextFieldResult ended = textField(ctx, id, text, rect, {}, disabled, false, suffix);
  if (st.editing) st.refusal.clear();
  // An Enter on the unedited text keeps the value as it is, not rounded to the shown decimals.
  if (!disabled && (ended == tfChanged || (ended == tfEnter && text != fieldText(value, n))))
    changed |= commitFieldText(ctx, st, text, value, min, max, inches);

  if (hasFocus(ctx, id) && ctx.wheel.y != 0 && hovering(ctx, rect)) {
    if (!disabled && stepFieldValue(value, step * ctx.wheel.y, min, max)) {
      changed = true;
      if (st.editing) replaceEdit(st, fieldText(value, n));
    }
    // The wheel is used up even if the field is disabled or at its bound, so what lies under it
    // does not scroll.
    ctx.wheel = Vec2{};
  }

  if (!st.refusal.empty() && !(ctx.time - st.refusedAt < kRefusalSeconds)) st.refusal.clear();
  if (!st.refusal.empty()) {
    Renderer2D& r = *ctx.renderer;
    if (!outsideClip(r, rect, 1))
      strokeRoundRect(r, rect, cornerRadius(ctx), 1.5 * ctx.scale, ctx.theme.dangerColor);
    // tooltipLast takes no rectangle or id, so this field is made the last widget before the call.
    ctx.lastRect = rect;
    ctx.lastId = id;
    tooltipLast(ctx, st.refusal);
  }
  return changed;
}

bool numberField(UiContext& ctx, std::string_view label, double& value, double min, double max,
                 double step, int decimals, std::string_view suffix, double width, bool inches,
                 bool disabled) {
  const UiRect rect = nextRect(ctx, rowPx(ctx), width);
  return numberFieldAt(ctx, widgetId(ctx, label), value, rect, min, max, step, decimals, suffix,
                       inches, disabled);
}

bool numberRow(UiContext& ctx, std::string_view label, double& value, double min, double max,
               double step, int decimals, std::string_view suffix, double labelWidth, bool inches,
               bool disabled) {
  const double h = rowPx(ctx);
  // The two columns are filled in call order: the label takes the first cell and nextRect the
  // second. The qualified name is needed because the parameter hides the function label.
  row(ctx, h, {labelWidth > 0 ? labelWidth : 110 * ctx.scale, -1});
  torlen::label(ctx, label, 0, 0, disabled, false, {});
  const UiRect rect = nextRect(ctx, h, 0);
  const bool changed = numberFieldAt(ctx, widgetId(ctx, label), value, rect, min, max, step,
                                     decimals, suffix, inches, disabled);
  // Looking up by view first builds a string only for a label not met before; a known one just
  // gets this frame's rectangle.
  if (const auto it = ctx.fieldRects.find(label); it != ctx.fieldRects.end())
    it->second = rect;
  else
    ctx.fieldRects.emplace(std::string(label), rect);
  reportLabel(ctx, label, rect);
  endRow(ctx);
  return changed;
}

bool intField(UiContext& ctx, std::string_view label, std::int64_t& value, std::int64_t min,
              std::int64_t max, double width, bool disabled) {
  // Integers beyond 2^53 may lose digits as a double. That does not touch an unedited value, since
  // value is written only after the field reports a change.
  double v = static_cast<double>(value);
  const UiRect rect = nextRect(ctx, rowPx(ctx), width);
  if (!numberFieldAt(ctx, widgetId(ctx, label), v, rect, static_cast<double>(min),
                     static_cast<double>(max), 1, 0, {}, false, disabled))
    return false;
  // The bounds once more as integers: a large one is not exact as a double.
  const std::int64_t next = min <= max ? std::clamp(roundedInt64(v), min, max) : min;
  // The double may have changed while the integer did not: 3.2 typed over 3 rounds back to 3 and
  // reports nothing.
  if (next == value) return false;
  value = next;
  return true;
}

// Empty when the field is not focused, is not being edited, or holds text that does not evaluate
// yet. Reading it commits nothing and records no refusal.
std::optional<double> typedValue(UiContext& ctx, WidgetId id, double previous, bool inches) {
  if (!hasFocus(ctx, id)) return std::nullopt;
  const TextFieldState& st = *textFieldState(ctx, id);
  if (!st.editing) return std::nullopt;
  return evalExpression(st.buffer, inches, previous, ctx.exprNames);
}

}  // namespace torlen
