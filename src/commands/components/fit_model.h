#pragma once

// Fit Model to Material: the dialog's live preview of the lowered model, its Apply, and the
// two-sided fit of complete parts inside the stock.

#include <cstdint>
#include <string>
#include <vector>

namespace torlen {

struct AppState;

// One part the two-sided fit changes: its new height and base and the factor of its heights.
struct PartFit {
  std::int64_t componentId = 0;
  std::string name;
  double newHeight = 0;
  double newBase = 0;
  double factor = 1;
};

// Every frame of the one-sided dialog: the live relief shows the fit for the current share,
// detail and zero plane. Nothing in a two-sided job or for values that are not finite.
void updateFitPreview(AppState& app);
// Puts back what the live preview changed (grids, masks, base heights and the zero plane) and
// forgets it; nothing without a preview.
void revertFitPreview(AppState& app);
// Closing the tool without fitting: the preview is put back and the tool cleared.
void leaveFitModel(AppState& app);
// "Apply": the previewed fit as one model undo step "Fit model to material" (two-sided: the fit
// of complete parts), listing the 3D Roughing and 3D Finishing toolpaths to recalculate. False
// with "Nothing to change: move the slider first" at 100 % with the plane untouched.
bool applyFitModel(AppState& app);
// The two-sided "Apply": each listed part scaled in height about the computed plane, under one
// undo step "Fit complete parts to stock" for both sides.
bool fitCompletePartsToStock(AppState& app);
// The parts the two-sided fit will change.
std::vector<PartFit> partFits(AppState& app);
// The zero plane the two-sided fit will use; NaN without a live relief or without top gaps.
double fitPlaneForParts(AppState& app);
// The share (percent) "Fit to the material" sets so that every part fits between the floor and
// the zero plane, within the material's thickness; 100 when one would need less than 1 %.
double fitShare(AppState& app);
// "Fit to the material": the share of `fitShare`, rounded down to a tenth, and a zero plane
// below the material's bottom brought up to it, so that the model ends inside the material.
// Nothing changes where no part needs lowering or one would need less than 1 %.
void fitToMaterial(AppState& app);
// How far the zero plane has moved from where the preview began; 0 before it began.
double fitPlaneShift(const AppState& app);

}  // namespace torlen
