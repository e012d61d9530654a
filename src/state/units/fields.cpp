/*
 * Draws the number fields that edit stored mm and mm/min values in the user's units, and keeps
 * linked sizes in proportion. Each field converts the value and its limits to display units, hands
 * them to a widget and converts back only when the widget reports a change. The plain variants
 * take the unit from the settings and forward to the "As" variants. linkProportions reads the same
 * widgets through their labels, so an item's label must match the one its field was drawn with.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "base/constants.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/core/context.h"
#include "ui/widgets/forms/number_field.h"
#include "ui/widgets/forms/small_widgets.h"

namespace torlen {

namespace {

// Bases up to this size are left out, which also keeps the divisions by base away from zero.
constexpr double kProportionBaseFloor = 1e-9;

std::string fieldUnitText(std::string_view unit, std::string_view note) {
  std::string text(unit);
  if (!note.empty()) text.append(" ").append(note);
  return text;
}

double rateStepOf(FeedUnits units) {
  switch (units) {
    case fuMmPerMin:
      return 50;
    case fuMmPerSec:
      return 1;
    case fuInchPerMin:
      return 2;
    default:
      return 0.1;
  }
}

}  // namespace

bool lengthRowAs(AppState& app, std::string_view label, double& valueMm, bool inches, double minMm,
                 double maxMm, int decimals, double labelWidth, bool disabled,
                 std::string_view note, double stepMm) {
  // One factor scales the value, both limits and the step, so they stay in the same unit. In
  // inches a stepMm of 12.7 becomes a step of 0.5.
  const double f = inches ? 1 / kMmPerInch : 1;
  double shown = valueMm * f;
  const double step = stepMm > 0 ? stepMm * f : inches ? 0.125 : 1.0;
  // An inch is 25.4 times coarser than a millimetre, so inches get at least four decimals whatever
  // the caller asked for.
  const int shownDecimals = inches ? std::max(decimals, 4) : decimals;
  const std::string suffix = fieldUnitText(inches ? "in" : "mm", note);
  if (!numberRow(*app.ui, label, shown, minMm * f, maxMm * f, step, shownDecimals, suffix,
                 labelWidth, inches, disabled))
    return false;
  // Written only after a change: an untouched field never sends the stored value through the
  // conversion and back, which could shift its last digits.
  valueMm = inches ? shown * kMmPerInch : shown;
  return true;
}

bool lengthField(AppState& app, std::string_view label, double& valueMm, double minMm, double maxMm,
                 int decimals, double labelWidth, bool disabled, std::string_view note,
                 double stepMm) {
  return lengthRowAs(app, label, valueMm, app.settings.inches, minMm, maxMm, decimals, labelWidth,
                     disabled, note, stepMm);
}

bool bareLengthFieldAs(AppState& app, std::string_view label, double& valueMm, bool inches,
                       double minMm, double maxMm, int decimals, bool disabled,
                       std::string_view note) {
  const double f = inches ? 1 / kMmPerInch : 1;
  double shown = valueMm * f;
  const int shownDecimals = inches ? std::max(decimals, 4) : decimals;
  const std::string suffix = fieldUnitText(inches ? "in" : "mm", note);
  if (!numberField(*app.ui, label, shown, minMm * f, maxMm * f, inches ? 0.125 : 1.0, shownDecimals,
                   suffix, 0, inches, disabled))
    return false;
  valueMm = inches ? shown * kMmPerInch : shown;
  return true;
}

bool bareLengthField(AppState& app, std::string_view label, double& valueMm, double minMm,
                     double maxMm, int decimals, bool disabled, std::string_view note) {
  return bareLengthFieldAs(app, label, valueMm, app.settings.inches, minMm, maxMm, decimals,
                           disabled, note);
}

bool rateRowAs(AppState& app, std::string_view label, double& valueMmMin, FeedUnits units,
               double minMmMin, double maxMmMin, double labelWidth, bool disabled,
               std::string_view note) {
  double shown = rateFromMmMin(valueMmMin, units);
  const std::string suffix = fieldUnitText(feedUnitsName(units), note);
  // The limits arrive in mm/min and are converted like the value, while the step is already in the
  // shown unit.
  if (!numberRow(*app.ui, label, shown, rateFromMmMin(minMmMin, units),
                 rateFromMmMin(maxMmMin, units), rateStepOf(units), units == fuMmPerMin ? 0 : 2,
                 suffix, labelWidth, false, disabled))
    return false;
  valueMmMin = rateToMmMin(shown, units);
  return true;
}

bool feedRateField(AppState& app, std::string_view label, double& valueMmMin, double minMmMin,
                   double maxMmMin, double labelWidth, bool disabled, std::string_view note) {
  return rateRowAs(app, label, valueMmMin, app.settings.speedUnits, minMmMin, maxMmMin, labelWidth,
                   disabled, note);
}

bool toolRateField(AppState& app, std::string_view label, double& value, FeedUnits units,
                   double labelWidth, bool disabled) {
  // Two conversions are chained here: from the tool's unit to mm/min for the row, then from the
  // row's mm/min back to the tool's unit. The value is left alone unless the row reports a change.
  double mmMin = rateToMmMin(value, units);
  if (!rateRowAs(app, label, mmMin, app.settings.speedUnits, 0, 1'000'000, labelWidth, disabled))
    return false;
  value = rateFromMmMin(mmMin, units);
  return true;
}

std::optional<double> typedLength(AppState& app, std::string_view label, double currentMm) {
  const bool inches = app.settings.inches;
  // The widget holds text in display units, so the current value goes in converted and the typed
  // number comes back to mm. Nothing is returned while this field is not being typed in.
  const std::optional<double> typed = typedValue(
      *app.ui, widgetId(*app.ui, label), inches ? currentMm / kMmPerInch : currentMm, inches);
  if (!typed) return std::nullopt;
  return inches ? *typed * kMmPerInch : *typed;
}

// Finds the leading item, takes its ratio of value to base, and sets the others to base times that
// ratio. With bases 100 and 50, typing 120 into the first gives 1.2 and moves the second to 60.
void linkProportions(AppState& app, int& lastIndex, std::vector<ProportionItem>& items, int count,
                     bool keep, bool lengthMode) {
  count = std::min<int>(count, static_cast<int>(items.size()));
  double ratio = 0;
  for (int i = 0; i < count; ++i) {
    ProportionItem& item = items[i];
    if (item.base <= kProportionBaseFloor) continue;
    const std::optional<double> typed =
        lengthMode ? typedLength(app, item.label, *item.value)
                   : typedValue(*app.ui, widgetId(*app.ui, item.label), *item.value, false);
    if (typed) {
      // A zero or negative entry, as can occur halfway through typing, sets no ratio and leaves
      // lastIndex as it was. The search still stops, since this is the field being typed in.
      if (*typed > 0) {
        lastIndex = i;
        ratio = *typed / item.base;
      }
      break;
    }
    // This runs even when keep is off, so lastIndex already names the last edited item when the
    // box is ticked later.
    if (item.changed) lastIndex = i;
  }
  if (!keep) return;
  if (lastIndex < 0 || lastIndex >= count || items[lastIndex].base <= kProportionBaseFloor) return;
  // No usable typed value: the ratio comes from the leading item's stored value.
  if (ratio == 0) ratio = *items[lastIndex].value / items[lastIndex].base;
  // Written as a negation so that a NaN ratio is rejected along with zero and negative ones.
  if (!(ratio > 0)) return;
  for (int j = 0; j < count; ++j) {
    if (j == lastIndex || items[j].base <= kProportionBaseFloor) continue;
    const double target = items[j].base * ratio;
    // For a target of 200 the tolerance is 2e-7. Without it, rounding differences could cause a
    // write and a redraw in every frame.
    const double tolerance = std::fabs(target) <= 1 ? 1e-9 : std::fabs(target) * 1e-9;
    if (std::fabs(target - *items[j].value) > tolerance) {
      *items[j].value = target;
      app.redrawRequest = true;
    }
  }
}

void proportionsBox(AppState& app, int& lastIndex, std::vector<ProportionItem>& items, int count,
                    bool lengthMode) {
  ComponentSelectionState& sel = app.componentSelection;
  // Ticking the box applies the proportion at once instead of waiting for the next edit.
  if (tickBox(*app.ui, "Keep proportions (X/Y)", sel.keepProportions) && sel.keepProportions)
    linkProportions(app, lastIndex, items, count, true, lengthMode);
  const double in = 22 * app.ui->scale;
  indent(*app.ui, in);
  // The stored flag has the opposite sense to the box, so it is inverted on the way in and out.
  // linkProportions does not read it; an item stays out by lying past count or having a tiny base.
  bool includeZ = !sel.proportionsSkipZ;
  if (tickBox(*app.ui, "Include Z", includeZ, !sel.keepProportions)) {
    sel.proportionsSkipZ = !includeZ;
    app.redrawRequest = true;
  }
  unindent(*app.ui, in);
}

}  // namespace torlen
