/*
 * Draws the tool database's advanced search and turns what is typed there into filter limits. The
 * box texts stay as typed in the window state, and advancedSearchPane has updateSearchRanges parse
 * them again on each draw. parseSearchNumber gives lengths in mm whatever unit they are typed in,
 * with NaN where there is no usable number. The warning and the match count are made after that
 * step, so they reflect the boxes as just edited.
 */
#include <cmath>
#include <limits>

#include "base/constants.h"
#include "base/utf8.h"
#include "dialogs/tooldb/tooldb.h"
#include "state/app_state.h"
#include "ui/widgets/expression.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// Changes only A to Z; the bytes of other UTF-8 characters pass through unaltered.
std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

// Blank text, text that is no expression and results that are not finite all give NaN, so a caller
// that must tell blank from wrong has to look at the text as well.
double parseSearchNumber(std::string_view text, bool inches, bool isLength) {
  const std::string_view trimmed = trimAsciiSpace(text, kFieldBlanks);
  if (trimmed.empty()) return kNaN;
  const bool inInches = inches && isLength;
  const std::optional<double> value = evalExpression(trimmed, inInches, 0, NamedValues{});
  if (!value || !std::isfinite(*value)) return kNaN;
  // The expression was evaluated in inches, so 1/4 gives 0.25 and then 6.35 mm. Fields that are
  // not lengths, such as angles, skip this whatever unit is chosen.
  return inInches ? *value * kMmPerInch : *value;
}

// A box without a usable number passes NaN for its end of the range, so a half-typed value does
// not stop the other end from being read.
void updateSearchRanges(AppState& app) {
  ToolDbWindowState& db = app.toolDbWindow;
  for (std::size_t k = 0; k < kFilterFieldCount; ++k) {
    const bool length = isLengthField(static_cast<std::int64_t>(k));
    db.search.ranges[k] =
        makeFilterRange(parseSearchNumber(db.rangeTexts[k][0], db.valuesInInches, length),
                        parseSearchNumber(db.rangeTexts[k][1], db.valuesInInches, length));
  }
}

std::string searchNumberWarning(const AppState& app) {
  const ToolDbWindowState& db = app.toolDbWindow;
  std::string names;
  for (std::size_t k = 0; k < kFilterFieldCount; ++k) {
    const bool length = isLengthField(static_cast<std::int64_t>(k));
    bool bad = false;
    // NaN alone would also flag the empty boxes, which are allowed, hence the test for blank text
    // first. A field with both ends wrong is named once.
    for (const std::string& text : db.rangeTexts[k])
      if (!trimAsciiSpace(text, kFieldBlanks).empty() &&
          std::isnan(parseSearchNumber(text, db.valuesInInches, length)))
        bad = true;
    if (!bad) continue;
    if (!names.empty()) names += ", ";
    names += lowerAscii(filterFieldLabel(static_cast<std::int64_t>(k)));
  }
  return names.empty() ? std::string() : "Not a number: " + names + ".";
}

std::string searchMatchText(const AppState& app) {
  const ToolFilter filter = effectiveToolSearch(app);
  const bool active = filterIsActive(filter);
  std::int64_t count = 0;
  // Empty pointers are skipped. With no active filter each remaining tool counts, without a call
  // to matchesFilter.
  for (const ToolPtr& tool : app.tools)
    if (tool && (!active || matchesFilter(*tool, filter))) ++count;
  return std::to_string(count) + (count == 1 ? " tool matches." : " tools match.");
}

}  // namespace torlen

namespace torlen {

void advancedSearchPane(AppState& app) {
  UiContext& ctx = *app.ui;
  ToolDbWindowState& db = app.toolDbWindow;
  const double s = ctx.scale;
  const std::string previousContext = ctx.labelContext;
  ctx.labelContext = "tooldb-search";
  heading(ctx, "Advanced Search");
  paragraph(ctx,
            "Narrow the list by tool type, units and sizes, together with the words typed in the "
            "search. Leave a box empty for no limit.",
            true, 0, {});
  label(ctx, "Tool types", 0, 0, false, false, {});
  // Two kinds to a row, so the last row reaches tkLaser + 1 if tkLaser is even. Each kind is a bit
  // in a 16-bit mask, so its number must stay below 16.
  for (int kind = 0; kind <= tkLaser; kind += 2) {
    row(ctx, rowPx(ctx), {-1, -1});
    for (int k = kind; k < kind + 2; ++k) {
      const auto bit = static_cast<std::uint16_t>(1u << k);
      bool on = (db.search.kinds & bit) != 0;
      // Ticking sets the kind's bit and unticking clears it: from binary 101, ticking kind 1 gives
      // 111 and unticking kind 0 gives 100. A mask of 0 stands for every type.
      if (tickBox(ctx, toolKindName(static_cast<ToolKind>(k)), on))
        db.search.kinds =
            static_cast<std::uint16_t>(on ? db.search.kinds | bit : db.search.kinds & ~bit);
    }
    endRow(ctx);
  }
  label(ctx, db.search.kinds == 0 ? "None ticked: every type." : "", 0, 0, true, false, {});
  separator(ctx);
  std::int64_t units = db.search.units;
  if (comboRow(ctx, "Tool units", units, {"Any", "mm", "inches"}, 3, 130 * s))
    db.search.units = static_cast<std::uint8_t>(units);
  std::int64_t valuesIn = db.valuesInInches ? 1 : 0;
  // Typed numbers are not converted, only read differently: a length of 2 goes from 2 mm to 50.8
  // mm when this changes to inches.
  if (comboRow(ctx, "Values in", valuesIn, {"mm", "inches"}, 2, 130 * s))
    db.valuesInInches = valuesIn == 1;
  paragraph(ctx,
            "Lengths below are read in these units unless you type one: 1/4\" or 6.35mm. Each tool "
            "is compared in mm, whatever units it is kept in.",
            true, 0, {});
  space(ctx, 4 * s);
  row(ctx, rowPx(ctx), {130 * s, -1, 24 * s, -1});
  skipCell(ctx);
  label(ctx, "From", 0, 0, true, false, {});
  skipCell(ctx);
  label(ctx, "To", 0, 0, true, false, {});
  endRow(ctx);
  for (std::size_t k = 0; k < kFilterFieldCount; ++k) {
    const auto field = static_cast<std::int64_t>(k);
    // Relies on the field order: the first four are lengths and the fifth is an angle. A new or
    // moved field needs this line changed along with isLengthField.
    const char* hint = k < 4 ? (db.valuesInInches ? "in" : "mm") : k == 4 ? "\u00b0" : "";
    row(ctx, rowPx(ctx), {130 * s, -1, 24 * s, -1});
    label(ctx, filterFieldLabel(field), 0, 0, false, false, {});
    textField(ctx, widgetIdNum(ctx, "tdbrlo", field), db.rangeTexts[k][0],
              nextRect(ctx, rowPx(ctx), 0), hint);
    label(ctx, "\u2013", 0, 0.5, false, false, {});
    textField(ctx, widgetIdNum(ctx, "tdbrhi", field), db.rangeTexts[k][1],
              nextRect(ctx, rowPx(ctx), 0), hint);
    endRow(ctx);
  }
  // Must follow the boxes and come before the match count, which would otherwise lag one frame
  // behind the typing.
  updateSearchRanges(app);
  const std::string warning = searchNumberWarning(app);
  if (!warning.empty()) iconParagraph(ctx, warning, icWarning);
  space(ctx, 6 * s);
  paragraph(ctx, searchMatchText(app), false, 0, {});
  row(ctx, rowPx(ctx) + 4 * s, {110 * s, 90 * s});
  if (button(ctx, "Clear", bkNormal, icNone, 110 * s, !filterHasSettings(db.search)))
    clearAdvancedSearch(app);
  // Only hides the pane; the limits set here stay in db.search.
  if (button(ctx, "Done", bkPrimary, icNone, 90 * s)) db.advancedOpen = false;
  endRow(ctx);
  ctx.labelContext = previousContext;
}

}  // namespace torlen
