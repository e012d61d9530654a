/*
 * Draws the editor's cutting data and shop data and writes edits back to the tool in the same
 * frame. toolRatesSection picks the tool's default rate or a material's own rate and copies it;
 * the laser or cutter rows edit that copy, which is stored only if a field changed and the rows
 * were enabled. Shop data and a laser's focal length belong to the tool itself and are edited in
 * place, whatever material is chosen. The returned flag tells the caller that a value changed.
 */
#include <algorithm>

#include "dialogs/common/common.h"
#include "dialogs/tooldb/tooldb.h"
#include "paperwork/quote_rates.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/widgets/combos/combos.h"
#include "ui/widgets/forms/forms.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

constexpr double kRatesLabelWidth = 120;

// The currency of the quote rates in the settings, their default when they name none.
std::string quoteCurrency(const AppState& app) {
  return app.settings.quoting.rates.currency;
}

// The working rate's rows for a Laser; true when one bound to it changed.
// focalChanged tells of the one row bound to the tool itself.
bool laserRateRows(AppState& app, Tool& tool, ToolRate& rate, bool inches, bool disabled,
                   bool& focalChanged) {
  UiContext& ctx = *app.ui;
  const double w = kRatesLabelWidth * ctx.scale;
  bool changed = lengthRowAs(app, "Line interval", rate.stepover, inches, 0.001, 100, 3, w,
                             disabled, {}, 0.01);
  // The row call stands before "|| changed" here and in the rows below. The other way round,
  // short-circuiting would skip drawing the row once an earlier one had changed.
  changed = numberRow(ctx, "Power", rate.power, 0, 100, 5, 0, "%", w, false, disabled) || changed;
  // Kept on the tool rather than in the rate, so it stays editable when the rate rows are disabled
  // and is reported apart from them.
  focalChanged = lengthRowAs(app, "Focal length", tool.focalLength, inches, 0, 500, 2, w);
  toolDbParagraph(
      ctx,
      "For a machine with Z: how far the module sits above the focus when Z zero is set on "
      "the material surface. 0 when Z zero is set with the beam already focused.");
  separator(ctx);
  heading(ctx, "Speed");
  changed = feedRateRow(app, "Speed", rate.feedRate, tool, w, disabled) || changed;
  toolDbParagraph(
      ctx,
      "The post processor turns the power into the controller's S value (a Grbl laser post "
      "prints S0..S1000).");
  return changed;
}

bool cutterRateRows(AppState& app, Tool& tool, ToolRate& rate, bool inches, bool disabled) {
  UiContext& ctx = *app.ui;
  const double s = ctx.scale;
  const double w = kRatesLabelWidth * s;
  bool changed =
      lengthRowAs(app, "Pass depth", rate.passDepth, inches, 0.01, 500, 3, w, disabled, {}, 0.5);

  row(ctx, rowPx(ctx), {w, -1, 80 * s});
  label(ctx, "Stepover", 0, 0, disabled, false, {});
  changed =
      bareLengthFieldAs(app, "stepover", rate.stepover, inches, 0.001, 500, 3, disabled) || changed;
  // The percentage is not stored but derived each frame from the stepover, including an edit made
  // in the field just before: 2.4 mm on a 6 mm cutter shows 40 %. A tool without a diameter shows
  // 0, which avoids dividing by zero, and typing a percentage then has no effect.
  double percent = tool.diameter > 0 ? rate.stepover / tool.diameter * 100 : 0;
  if (numberField(ctx, "stepoverpct", percent, 1, 200, 5, 1, "%", 0, false, disabled) &&
      tool.diameter > 0) {
    // Typing 50 % for a 6 mm cutter stores 3 mm. The clamp repeats the limits of the length field,
    // so 200 % of a 300 mm cutter stores 500 mm instead of 600.
    rate.stepover = std::clamp(tool.diameter * percent / 100, 0.001, 500.0);
    changed = true;
  }
  endRow(ctx);

  separator(ctx);
  heading(ctx, "Feeds and Speeds");
  changed = numberRow(ctx, "Spindle speed", rate.spindleSpeed, 0, 100000, 500, 0, "rpm", w, false,
                      disabled) ||
            changed;
  changed = feedRateRow(app, "Feed rate", rate.feedRate, tool, w, disabled) || changed;
  changed = feedRateRow(app, "Plunge rate", rate.plungeRate, tool, w, disabled) || changed;
  return changed;
}

bool shopDataRows(AppState& app, Tool& tool) {
  UiContext& ctx = *app.ui;
  const double s = ctx.scale;
  const double w = kRatesLabelWidth * s;
  bool changed = false;
  row(ctx, rowPx(ctx), {w, -1});
  label(ctx, "Tool number", 0, 0, false, false, {});
  changed = intField(ctx, "toolnum", tool.toolNumber, 0, 999) || changed;
  endRow(ctx);
  changed = numberRow(ctx, "Price", tool.price, 0, 1e9, 1, 2, quoteCurrency(app), w) || changed;
  changed = numberRow(ctx, "Life", tool.lifeHours, 0, 1e6, 1, 1, "h cutting", w) || changed;
  // The field edits a copy, and the tool's notes are replaced only when the row reports a change.
  std::string notes = tool.notes;
  if (labelledTextRow(ctx, "Notes", "toolnotes", notes, "", kRatesLabelWidth)) {
    tool.notes = notes;
    changed = true;
  }
  space(ctx, 8 * s);
  return changed;
}

}  // namespace

bool feedRateRow(AppState& app, std::string_view label, double& rate, const Tool& tool,
                 double labelWidth, bool disabled) {
  // The stored unit and the displayed unit can differ, so the value passes through mm/min: 100
  // in/min becomes 2540. The rate is written back only after an edit, so merely showing it adds no
  // rounding error.
  double mmMin = rateToMmMin(rate, tool.feedUnits);
  if (!rateRowAs(app, label, mmMin, toolDbFeedUnits(app, tool), 0, 1'000'000, labelWidth, disabled))
    return false;
  rate = rateFromMmMin(mmMin, tool.feedUnits);
  return true;
}

bool toolRatesSection(AppState& app, const ToolPtr& ref, bool wide) {
  UiContext& ctx = *app.ui;
  const double s = ctx.scale;
  Tool& tool = *ref;
  ToolDbWindowState& db = app.toolDbWindow;
  separator(ctx);
  heading(ctx, "Cutting Parameters");

  const std::vector<std::string> materials = materialNames(app);
  // 0 stands for the tool defaults and k for materials[k - 1], so a value equal to the list's size
  // is still valid. A selection left beyond the end, for instance after the list got shorter,
  // falls back to the defaults.
  if (db.material < 0 || db.material > static_cast<std::int64_t>(materials.size())) db.material = 0;
  std::vector<std::string> items{"Tool defaults"};
  items.insert(items.end(), materials.begin(), materials.end());
  bool openMaterials = false;
  if (wide) {
    row(ctx, rowPx(ctx), {kRatesLabelWidth * s, -1, 90 * s});
    label(ctx, "For material", 0, 0, false, false, {});
  } else {
    label(ctx, "For material", 0, 0, false, false, {});
    row(ctx, rowPx(ctx), {-1, 110 * s});
  }
  comboBox(ctx, "tooldbmat", db.material, items, static_cast<int>(items.size()));
  openMaterials = button(ctx, "Materials...");
  endRow(ctx);

  // A copy: nothing the rows do to it reaches the tool until the write-back further down.
  ToolRate working = toolOwnRate(tool);
  std::int64_t own = -1;
  bool disabled = false;
  if (db.material >= 1) {
    const std::string& name = materials[static_cast<std::size_t>(db.material - 1)];
    // The position in tool.rates, or -1 when the material has no rate of its own and the defaults
    // are shown disabled.
    own = name.empty() ? -1 : toolRateIndex(tool, name);
    if (own >= 0) {
      working = tool.rates[static_cast<std::size_t>(own)];
      row(ctx, rowPx(ctx), {-1, 90 * s});
      label(ctx, "Values used when the job's material is " + name + ".", 0, 0, true, false, {});
      if (button(ctx, "Remove", bkDanger)) {
        removeToolRate(tool, name);
        own = -1;
        disabled = true;  // this frame's changes to the removed rate are dropped
      }
      endRow(ctx);
    } else {
      toolDbParagraph(
          ctx, "No values of its own for " + name + " yet: the tool defaults below are used.");
      // The new rate starts out as the tool defaults. The rows stay disabled for the rest of this
      // frame, and the next one finds the rate and enables them.
      if (button(ctx, "Set values for " + name, bkPrimary, icPlus))
        setToolRate(tool, name, toolOwnRate(tool));
      disabled = true;
    }
  }

  const bool inches = toolDbDisplayInches(app, tool);
  bool changed = false;
  // A focal length edit goes straight into changed, so it is reported even when the rate rows are
  // disabled and their changes dropped.
  const bool fieldsChanged = tool.kind == tkLaser
                                 ? laserRateRows(app, tool, working, inches, disabled, changed)
                                 : cutterRateRows(app, tool, working, inches, disabled);
  if (fieldsChanged && !disabled) {
    const std::string name =
        db.material >= 1 ? materials[static_cast<std::size_t>(db.material - 1)] : "";
    // Stores the copy only if the position is still in range and still belongs to this material;
    // otherwise one material's values could overwrite another's.
    if (own >= 0 && own < static_cast<std::int64_t>(tool.rates.size()) &&
        toolRateIndex(tool, name) == own) {
      tool.rates[static_cast<std::size_t>(own)] = working;
      changed = true;
    } else if (db.material == 0) {
      // Reached only for the tool defaults; a material without its own rate was disabled above, so
      // its rows cannot alter the defaults.
      applyToolRate(tool, working);
      changed = true;
    }
  }
  // Tests the copy, so the warning follows an edit in the same frame. The 1e-6 margin keeps
  // rounding in unit conversion from raising it when both lengths are equal, and a flute length of
  // 0 skips the test.
  if (tool.kind != tkLaser && tool.fluteLength > 0 && working.passDepth > tool.fluteLength + 1e-6)
    toolDbWarning(ctx,
                  "The pass depth is more than the flute length: each pass would bury the flutes.");
  changed = shopDataRows(app, tool) || changed;
  // The button press was only noted when the row was drawn; the window is opened after the last
  // row of the section.
  if (openMaterials) openMaterialDatabase(app);
  return changed;
}

}  // namespace torlen
