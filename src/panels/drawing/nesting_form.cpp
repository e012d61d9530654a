/*
 * Draws the nesting form in one of two states. While a session runs it shows progress with Stop
 * and Cancel; otherwise it edits the nest settings and starts a run from the selection. The list
 * choices are kept as indices or step counts and translated through the two tables below, whose
 * order must match the labels in the combo rows.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/edit/nest/nest.h"
#include "commands/end_tool.h"
#include "document/selection.h"
#include "panels/drawing/drawing.h"
#include "panels/form_frame.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// The "Rotation" choices by their step counts.
constexpr std::array<std::int64_t, 8> kRotationSteps{1, 2, 4, 8, 12, 24, 36, 72};
// The "Optimize" choices' time budgets in seconds; 0 runs until stopped.
constexpr std::array<double, 5> kOptimizeSeconds{2, 10, 30, 120, 0};

constexpr const char* kNestDescription =
    "Arranges the selected parts on the material by their true shape, without overlaps, and keeps "
    "trying other orders and turns for a tighter nest. A part is a group or a closed vector with "
    "the vectors inside it.";

std::string nestsTried(std::int64_t tried) {
  // Counts below 1 are shown as 1, so the text reads "1 nest tried" from the start.
  tried = std::max<std::int64_t>(tried, 1);
  return std::to_string(tried) + (tried == 1 ? " nest tried" : " nests tried");
}

void nestProgress(AppState& app, const NestSession& session) {
  UiContext& ui = *app.ui;
  std::string status;
  // A requested stop or cancel is tested first, so the status changes even while the session still
  // has time left.
  if (session.stopping) {
    status = "Stopping...";
  } else if (session.cancelling) {
    status = "Cancelling...";
  } else if (session.groupsTaken) {
    const std::int64_t tried = std::max(session.latest.evaluations, session.best.evaluations);
    if (session.timeLimit > 0) {
      // With a limit of 30 s, a start at 100 and the clock at 112.4, 17.6 s remain and show as 18.
      // The floor of 0 keeps an overrun from showing negative time.
      const double left = std::max(session.timeLimit - (app.wallClock - session.startTime), 0.0);
      status = "Nesting... " + std::to_string(std::llround(left)) + " s left, " + nestsTried(tried);
    } else {
      status = "Nesting until stopped... " + nestsTried(tried);
    }
  } else {
    status = "Working out the parts...";
  }
  label(ui, status, 0, 0, true, false, {});
  const NestResult best = session.best;
  if (best.placedCount > 0) {
    // The total counts groups once they are taken and not empty, and the session's parts until
    // then.
    const auto parts = static_cast<std::int64_t>(session.groupsTaken && !session.groups.empty()
                                                     ? session.groups.size()
                                                     : session.parts.size());
    std::string line = "Best so far: " + std::to_string(best.placedCount) + " of " +
                       std::to_string(parts) + " parts fit";
    if (best.sheetsUsed > 1) line += " over " + std::to_string(best.sheetsUsed) + " sheets";
    // A utilisation that is not finite counts as 0, because llround has no defined result for it.
    // A value of 0.734 shows as 73%.
    const double used = std::isfinite(best.utilisation) ? best.utilisation : 0;
    line += ", " + std::to_string(std::llround(100 * used)) + "% used";
    label(ui, line, 0, 0, true, false, {});
  }
  paragraph(ui,
            "Every nest tried places the parts in another order and other turns; the tightest is "
            "kept. Stop keeps the best so far; Cancel puts every part back.",
            true, smallTextPx(ui) + 1, {});
  space(ui, 6 * ui.scale);
  row(ui, rowPx(ui), {-1, -1});
  const bool stop = button(ui, "Stop", bkPrimary);
  const bool cancel = button(ui, "Cancel");
  endRow(ui);
  // Both clicks are acted on after the row is closed and the session has been read for the last
  // time, since these calls may change it.
  if (stop) stopNesting(app);
  if (cancel) cancelNest(app);
}

}  // namespace

void nestingForm(AppState& app) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  const double column = 110 * s;
  NestSettings& nest = app.nest.settings;
  NestFormValues& form = app.nestForm;
  // Written as negated comparisons so that NaN counts as unset too. When neither distance is above
  // 0, the defaults replace the whole settings struct, not just the distances.
  if (!(nest.partSpacing > 0) && !(nest.borderGap > 0)) nest = defaultNestSettings();
  formHeader(app, "Nesting", kNestDescription);
  // The progress view takes the place of the fields and the footer, so the settings can't be
  // edited here during a run.
  if (app.nest.session && nestRunning(app)) {
    nestProgress(app, *app.nest.session);
    return;
  }
  lengthField(app, "Part spacing", nest.partSpacing, 0, 1000, 2, column);
  lengthField(app, "Border gap", nest.borderGap, 0, 1000, 2, column);
  const auto step = std::find(kRotationSteps.begin(), kRotationSteps.end(), nest.rotationSteps);
  // Turns the stored step count into a list index: 24 steps are found at index 5, "Every 15°", as
  // 360 / 24 = 15. A count outside the table shows index 2, but the stored value stays until a
  // choice is made.
  std::int64_t rotation = step == kRotationSteps.end() ? 2 : step - kRotationSteps.begin();
  if (comboRow(ui, "Rotation", rotation,
               {"None", "0 / 180°", "0 / 90 / 180 / 270°", "Every 45°", "Every 30°", "Every 15°",
                "Every 10°", "Every 5°"},
               8, column) &&
      rotation >= 0 && rotation < 8)
    nest.rotationSteps = kRotationSteps[static_cast<std::size_t>(rotation)];
  tickBox(ui, "Mirror parts", nest.mirrorParts);
  tickBox(ui, "Allow parts inside other parts", nest.allowInside);
  // The combo edits a 64-bit copy; the range check before the cast keeps an index outside the list
  // from being stored.
  std::int64_t from = nest.nestFrom;
  if (comboRow(ui, "Nest from", from, {"Bottom left", "Bottom right", "Top left", "Top right"}, 4,
               column) &&
      from >= 0 && from < 4)
    nest.nestFrom = static_cast<std::uint8_t>(from);
  std::int64_t direction = nest.direction;
  if (comboRow(ui, "Direction", direction, {"Along X", "Along Y"}, 2, column) && direction >= 0 &&
      direction < 2)
    nest.direction = static_cast<std::uint8_t>(direction);
  comboRow(ui, "Nest into", form.nestInto, {"The material", "Last selected vector"}, 2, column);
  const bool intoVector = form.nestInto == 1;
  if (!intoVector) tickBox(ui, "Parts that do not fit go to new sheets", form.newSheets);
  comboRow(ui, "Optimize", form.optimize,
           {"Quick (2 s)", "Normal (10 s)", "Better (30 s)", "Best (2 min)", "Until stopped"}, 5,
           column);
  if (app.doc->job.doubleSided)
    label(ui, "The other side's vectors under a part move with it", 0, 0, true, false, {});
  const auto n = static_cast<std::int64_t>(selectedObjects(*app.doc).size());
  if (n == 0)
    label(ui, "Select the vectors to nest", 0, 0, true, false, {});
  else if (intoVector && n == 1)
    label(ui, "Select the parts, then the vector to nest them inside", 0, 0, true, false, {});
  else
    label(ui, std::to_string(n) + " selected", 0, 0, true, false, {});
  // Nesting into a vector takes one of the selected objects as the container, so at least two are
  // needed; the material needs only one part.
  const bool canNest = intoVector ? n > 1 : n > 0;
  const FormFooter footer = formFooter(app, "Nest", canNest, false);
  if (footer.actionClicked) {
    // The clamp keeps the table access in range. Index 3 gives 120 s, and index 4 gives 0, which
    // nestProgress shows as running until stopped.
    const double budget =
        kOptimizeSeconds[static_cast<std::size_t>(std::clamp<std::int64_t>(form.optimize, 0, 4))];
    // The new sheets tick keeps its value while hidden, so it is masked here when nesting into a
    // vector.
    nestSelection(app, nest, !intoVector && form.newSheets, intoVector, true, budget);
  }
  if (footer.closeClicked) endTool(app);
}

}  // namespace torlen
