// The Fit Model to Material dialog: the share of the model's height, the detail kept at full
// height and the zero plane, previewed live in the 3D view; in a two-sided job the complete
// parts that will change. After Apply it offers the 3D toolpaths to recalculate.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "commands/calc/calc.h"
#include "commands/components/fit_model.h"
#include "commands/tools/relief3d/model_measures.h"
#include "panels/modeling/modeling.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// The slider and the New height field both edit fitPercent; the height is only derived from it and
// is not stored.
void oneSidedFields(AppState& app, UiContext& ui) {
  FitModelState& fit = app.fitModel;
  const double labelW = 130 * ui.scale;
  paragraph(ui,
            "Lower the model until it fits the material, keeping its details. The 3D view shows "
            "the result as you go.",
            true, 0, {});
  row(ui, rowPx(ui), {labelW, -1});
  label(ui, "Share of its height", 0, 0, false, false, {});
  slider(ui, "fit_share", fit.fitPercent, 1, 100, 0, true, 1);
  endRow(ui);
  // A model height of 40 at 75 percent shows 30. Typing 20 sets 50 percent, and typing 60 gives
  // 150, which is held at 100. Without a usable model height the result is not written back, which
  // also avoids dividing by zero.
  double height = fit.fitHeight * fit.fitPercent / 100;
  if (lengthField(app, "New height", height, 0, 100000, 3, labelW, !(fit.fitHeight > 1e-9)) &&
      std::isfinite(height) && fit.fitHeight > 1e-9)
    fit.fitPercent = std::clamp(height / fit.fitHeight * 100, 1.0, 100.0);
  row(ui, rowPx(ui), {labelW, -1});
  label(ui, "Keep details up to", 0, 0, false, false, {});
  slider(ui, "fit_detail", fit.fitDetail, 0.5, 25, 0, true, 1);
  endRow(ui);
  lengthField(app, "Zero plane", fit.fitPlane, -1000, 1000, 3, labelW);
  if (button(ui, "Fit to the material")) fitToMaterial(app);
  // Comes last so that the preview uses the values changed by the fields and the button in this
  // frame.
  updateFitPreview(app);
}

void twoSidedList(AppState& app, UiContext& ui) {
  paragraph(ui,
            "Complete parts are fitted inside the stock, keeping the two machining sides joined "
            "at their shared plane.",
            true, 0, {});
  // Worked out anew in each frame, so the list follows changes to the model or the stock.
  const std::vector<PartFit> fits = partFits(app);
  if (fits.empty()) {
    paragraph(ui, "Every part fits inside the stock.", false, 0, {});
    return;
  }
  paragraph(ui, std::to_string(fits.size()) + " parts or assemblies will change.", false, 0, {});
  constexpr std::size_t kNamed = 5;
  // Eight parts give five names and "and 3 more"; exactly five give the names alone.
  for (std::size_t i = 0; i < fits.size() && i < kNamed; ++i)
    label(ui, fits[i].name, 0, 0, false, false, {});
  if (fits.size() > kNamed)
    label(ui, "and " + std::to_string(fits.size() - kNamed) + " more", 0, 0, true, false, {});
}

// Shows nothing until a result is ready. After that, an empty id list means there is nothing left
// to recalculate.
void recalculationOffer(AppState& app, UiContext& ui) {
  FitModelState& fit = app.fitModel;
  if (!fit.resultReady) return;
  if (fit.recalcIds.empty()) {
    paragraph(ui, "No 3D toolpath needs calculating again.", true, 0, {});
    return;
  }
  paragraph(ui,
            std::to_string(fit.recalcIds.size()) +
                (fit.recalcIds.size() == 1 ? " 3D toolpath was" : " 3D toolpaths were") +
                " made for the model as it was.",
            false, 0, {});
  // The ids are cleared only if recalculateToolpaths returns true, so after a refusal the offer
  // stays and can be tried again.
  if (button(ui, "Recalculate 3D toolpaths") &&
      recalculateToolpaths(app, false, false, fit.recalcIds))
    fit.recalcIds.clear();
}

}  // namespace

void fitModelDialog(AppState& app) {
  FitModelState& fit = app.fitModel;
  if (!app.ui || !fit.active) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  // Made in the first frame in which the tool is active. It opens only here, so a later frame does
  // not reopen a window that was closed.
  if (!fit.window) {
    fit.window = newUiWindow();
    fit.window->open = true;
  }
  const bool shown = beginWindow(ui, "fitmodel", "Fit Model to Material", fit.window, 440 * s,
                                 400 * s, false, true, false, false);
  if (shown) {
    const std::string warning = modelFitWarning(app);
    if (!warning.empty()) iconParagraph(ui, warning, icWarning);
    // Without a document the one-sided fields are shown.
    if (app.doc && app.doc->job.doubleSided)
      twoSidedList(app, ui);
    else
      oneSidedFields(app, ui);
    recalculationOffer(app, ui);
    windowFooter(ui);
    row(ui, rowPx(ui), {-1, 90 * s, 90 * s});
    label(ui, "", 0, 0, false, false, {});
    const bool apply = button(ui, "Apply", bkPrimary);
    const bool close = button(ui, "Close");
    endRow(ui);
    endWindow(ui);
    // The clicks are acted on after endWindow, so the model does not change while the window is
    // still being laid out. Apply goes before close, which gives back whatever is not applied.
    if (apply) applyFitModel(app);
    if (close) fit.window->open = false;
  }
  // Stands outside the shown block because the window can also be closed by beginWindow itself.
  if (!fit.window->open) {
    // Closed (Close, its close button or Escape): what was not applied goes back.
    leaveFitModel(app);
    // Dropped so that the next use makes a new, open window; a closed one kept here would end the
    // tool again at once.
    fit.window.reset();
  }
}

}  // namespace torlen
