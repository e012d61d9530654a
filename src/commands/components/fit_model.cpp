// Fit Model to Material: the live preview lowers the shown raising parts (their leaves) to a
// share of their height, keeping the detail above a smoothed copy; Apply makes it one model undo
// step. In a two-sided job complete parts are scaled to fit the stock about their shared plane.

#include "commands/components/fit_model.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "commands/components/components.h"
#include "commands/components/components_steps.h"
#include "commands/end_tool.h"
#include "commands/tools/pick/pick.h"
#include "commands/tools/relief3d/model_measures.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "relief/grid_ops.h"
#include "relief/relief.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/record_text.h"

namespace torlen {

namespace {

// Share from which the saved grids are put back as they were and Apply treats the heights as
// unchanged; just under 100 so that a rounding error in the slider's value still counts as full.
constexpr double kFullShare = 99.999999999;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool twoSided(const AppState& app) { return app.doc && app.doc->job.doubleSided; }

std::int64_t activeSheet(const AppState& app) { return app.doc ? app.doc->activeSheet : 0; }

// The preview and the one-sided apply both stop here on a NaN or infinity, before it can reach a
// grid or the zero plane.
bool finiteValues(const FitModelState& fit) {
  return std::isfinite(fit.fitPercent) && std::isfinite(fit.fitDetail) &&
         std::isfinite(fit.fitPlane);
}

// The shown components that combine in a raising mode.
std::vector<ComponentRef> countedParts(const AppState& app) {
  std::vector<ComponentRef> out;
  for (const ComponentRef& c : shownComponents(app))
    if (isRaisingMode(*c)) out.push_back(c);
  return out;
}

// The leaves under the counted parts that have a grid, each once.
std::vector<std::int64_t> fitIds(const AppState& app) {
  // The order of this list matters: savedGrids, savedMasks, savedBases, smoothed and fitted are
  // indexed by it. A leaf reached through two parts keeps its first place and is lowered once.
  std::vector<std::int64_t> leaves, out;
  for (const ComponentRef& part : countedParts(app)) collectLeafIds(*part, leaves);
  for (const std::int64_t id : leaves) {
    const ComponentRef c = findComponent(*app.relief, id);
    if (c && c->field && std::ranges::find(out, id) == out.end()) out.push_back(id);
  }
  return out;
}

// Forgets the record without touching any component, so a shown preview must be put back first.
// The dialog's own values (fitPercent, fitDetail, fitPlane) are left alone, which lets
// applyFitModel still read fitPlane after its revert.
void clearPreview(FitModelState& fit) {
  fit.ids.clear();
  fit.savedGrids.clear();
  fit.savedMasks.clear();
  fit.savedBases.clear();
  fit.smoothed.clear();
  fit.smoothKey.clear();
  fit.fitted.clear();
  fit.startPlane = kNaN;
  fit.startPlaneSet = false;
  fit.started = false;
  fit.key.clear();
}

// The copies are made from the saved grids and not from the shown ones, so blurring does not build
// up as the detail slider is dragged.
void rebuildSmoothed(AppState& app) {
  FitModelState& fit = app.fitModel;
  const double cell = app.relief->cell;
  // The blur wants a radius in cells: a detail of 2 with cells of 0.5 gives 4. A cell size of zero
  // gives 0, which avoids the division.
  const double radius = cell > 0 ? fit.fitDetail / cell : 0;
  fit.smoothed.assign(fit.savedGrids.size(), nullptr);
  for (std::size_t i = 0; i < fit.savedGrids.size(); ++i) {
    if (!fit.savedGrids[i]) continue;
    // A deep copy is needed because the blur works in place and the saved grid is still shared
    // with the component.
    auto copy = std::make_shared<HeightGrid>(*fit.savedGrids[i]);
    if (radius > 0.1) blurHeightGrid(*copy, radius, fit.savedMasks[i]);
    fit.smoothed[i] = std::move(copy);
  }
  fit.smoothKey = recordNumberText(fit.fitDetail);
}

// The search starts from 0, so an empty, fully masked or wholly negative grid gives 0. An empty
// mask admits each cell, while a mask shorter than the grid shuts out the cells past its end.
double maskedMax(const HeightGrid& grid, const std::vector<std::uint8_t>& mask) {
  double top = 0;
  for (std::size_t i = 0; i < grid.data.size(); ++i)
    if ((mask.empty() || (i < mask.size() && mask[i] != 0)) && grid.data[i] > top)
      top = grid.data[i];
  return top;
}

bool planeMoved(const FitModelState& fit) {
  return fit.started && fit.startPlaneSet && std::abs(fit.fitPlane - fit.startPlane) > 1e-9;
}

// After an apply the dialog's values start again from the fitted model, so that its next
// preview does not lower the model a second time.
void restartFromFittedModel(AppState& app) {
  FitModelState& fit = app.fitModel;
  // Refreshed first, because modelTop and the plane read below must come from the fitted heights.
  refreshRelief(*app.relief);
  fit.fitPercent = 100;
  fit.fitHeight = std::max(0.0, app.relief->modelTop - modelTopGap(app));
  const double plane = currentPlaneHeight(app);
  // Without a plane the height is NaN and the dialog keeps its former value, since a NaN here
  // would stop later previews at finiteValues.
  if (std::isfinite(plane)) fit.fitPlane = plane;
}

// Only notes the ids; no toolpath is calculated here. The match is on the exact opKind text, so
// both strings must stay the same as those the toolpaths carry. The caller must have checked
// app.doc.
void listRecalculations(AppState& app) {
  FitModelState& fit = app.fitModel;
  fit.resultReady = true;
  fit.recalcIds.clear();
  for (const ToolpathPtr& tp : app.doc->toolpaths)
    if (tp && (tp->opKind == "3D Roughing" || tp->opKind == "3D Finishing"))
      fit.recalcIds.push_back(tp->id);
}

}  // namespace

// Cheap enough to call each frame because the work is staged: a new set of leaves restarts the
// record, missing originals are taken once, a new detail blurs again, and only a changed key
// writes grids. With nothing changed it returns at the key comparison.
void updateFitPreview(AppState& app) {
  if (!app.relief || !app.doc || twoSided(app)) return;
  FitModelState& fit = app.fitModel;
  if (!finiteValues(fit)) return;
  Relief& relief = *app.relief;
  const std::vector<std::int64_t> ids = fitIds(app);
  // The revert has to run while ids still names the old leaves, as it pairs them with the saved
  // arrays by index; only then may the new list be stored.
  if (ids != fit.ids || !fit.started) {
    revertFitPreview(app);
    fit.ids = ids;
    // Legacy heights have no usable plane, so the start is NaN, startPlaneSet stays false, and
    // neither the preview nor the revert moves the plane.
    const double plane = relief.legacyHeights ? kNaN : planeHeight(relief, activeSheet(app));
    fit.startPlaneSet = !std::isnan(plane);
    fit.startPlane = plane;
    fit.started = true;
  }
  // After a clear the saved arrays are empty, so the sizes differ and the originals are taken
  // once, before anything is lowered. Taking them again later would record lowered grids as
  // originals, and each slider move would lower the model further.
  if (fit.savedGrids.size() != fit.ids.size()) {
    fit.savedGrids.assign(fit.ids.size(), nullptr);
    fit.savedMasks.assign(fit.ids.size(), {});
    fit.savedBases.assign(fit.ids.size(), 0);
    fit.fitted.assign(fit.ids.size(), nullptr);
    for (std::size_t i = 0; i < fit.ids.size(); ++i) {
      const ComponentRef c = findComponent(relief, fit.ids[i]);
      if (!c) continue;
      fit.savedGrids[i] = c->field;
      fit.savedMasks[i] = c->mask;
      fit.savedBases[i] = c->baseHeight;
    }
    // New originals make the old smoothed copies useless, and an empty key forces the blur below.
    fit.smoothKey.clear();
  }
  if (fit.smoothKey != recordNumberText(fit.fitDetail)) rebuildSmoothed(app);
  const std::string key = recordNumberText(fit.fitPercent) + ":" + recordNumberText(fit.fitDetail) +
                          ":" + recordNumberText(fit.fitPlane);
  if (key == fit.key) return;
  fit.key = key;
  for (std::size_t i = 0; i < fit.ids.size(); ++i) {
    const ComponentRef c = findComponent(relief, fit.ids[i]);
    if (!c || !fit.savedGrids[i]) continue;
    c->mask = fit.savedMasks[i];
    if (fit.fitPercent >= kFullShare) {
      // The untouched grids go back as they were, not recomputed.
      c->field = fit.savedGrids[i];
      c->baseHeight = fit.savedBases[i];
    } else {
      // The call dereferences the smoothed grid, so a null copy falls back to the saved one.
      const HeightGridRef& smooth = fit.smoothed[i] ? fit.smoothed[i] : fit.savedGrids[i];
      const ReducedHeights reduced =
          reduceHeightGrid(*fit.savedGrids[i], *smooth, fit.savedMasks[i], fit.fitPercent / 100);
      c->field = reduced.grid;
      // The base follows the factor the reduction reports, so it shrinks along with the grid: a
      // base of 10 with a factor of 0.6 becomes 6.
      c->baseHeight = fit.savedBases[i] * reduced.factor;
    }
    // Kept as a mark of ownership: the revert restores a leaf only while it still holds this very
    // grid.
    fit.fitted[i] = c->field;
  }
  // Moving the plane composes the relief: only when it moves.
  if (fit.startPlaneSet &&
      !(std::abs(planeHeight(relief, activeSheet(app)) - fit.fitPlane) < 1e-12))
    setModelingPlane(app, fit.fitPlane, false);
  relief.dirty = true;
  markReliefChanged(app);
}

void revertFitPreview(AppState& app) {
  FitModelState& fit = app.fitModel;
  if (app.relief) {
    Relief& relief = *app.relief;
    bool changed = false;
    // The second bound matters when the ids are set but no originals have been taken yet, as
    // fitted is then empty.
    for (std::size_t i = 0; i < fit.ids.size() && i < fit.fitted.size(); ++i) {
      const ComponentRef c = findComponent(relief, fit.ids[i]);
      // Pointers are compared, not heights. A leaf that was given another grid since the preview
      // is left alone, so that edit is not overwritten with an old original.
      if (!c || !fit.fitted[i] || c->field != fit.fitted[i]) continue;
      c->field = fit.savedGrids[i];
      c->mask = fit.savedMasks[i];
      c->baseHeight = fit.savedBases[i];
      changed = true;
    }
    // The plane is put back apart from the grids, because at a 100 % share the preview may have
    // moved nothing else.
    if (fit.started && fit.startPlaneSet && !relief.legacyHeights) {
      const double now = currentPlaneHeight(app);
      if (std::isfinite(now) && std::abs(now - fit.startPlane) > 1e-12) {
        setModelingPlaneIfFinite(app, fit.startPlane, false);
        changed = true;
      }
    }
    if (changed) {
      relief.dirty = true;
      markReliefChanged(app);
    }
  }
  clearPreview(fit);
}

void leaveFitModel(AppState& app) {
  revertFitPreview(app);
  app.fitModel.active = false;
  app.reliefHighlight.fitModelMode = false;
  app.reliefHighlight.key.clear();
}

// The previewed result is noted, the preview put back, the undo step pushed on the unfitted model,
// and the noted result written again. Undo therefore returns to the heights from before the
// preview.
bool applyFitModel(AppState& app) {
  if (!app.relief || !app.doc) return false;
  if (twoSided(app)) return fitCompletePartsToStock(app);
  FitModelState& fit = app.fitModel;
  if (!finiteValues(fit)) return false;
  // Brings the preview up to date with values changed since the last frame, so that what is noted
  // below matches the dialog.
  updateFitPreview(app);
  if (!fit.started) return false;
  if (fit.fitPercent >= kFullShare && !planeMoved(fit)) {
    showStatus(app, "Nothing to change: move the slider first");
    return false;
  }
  // Holds the fitted grids by shared pointer, so they outlive the revert, which drops the
  // references kept in the preview record.
  struct Noted {
    std::int64_t id;
    HeightGridRef grid;
    std::vector<std::uint8_t> mask;
    double base;
  };
  std::vector<Noted> noted;
  for (const std::int64_t id : fit.ids)
    if (const ComponentRef c = findComponent(*app.relief, id))
      noted.push_back({id, c->field, c->mask, c->baseHeight});
  // Both are copied because the revert clears them, and they are needed after it.
  const bool planeSet = fit.startPlaneSet;
  const std::vector<std::int64_t> ids = fit.ids;
  // Must come before pushModelUndo; otherwise the undo step would hold the lowered model.
  revertFitPreview(app);
  // Counted before the push, so that undoFailedCommand knows the state to go back to when anything
  // in the block below throws.
  const std::size_t before = recordedSteps(app);
  try {
    pushModelUndo(app, "Fit model to material", false, false, hasLinkedTwin(app, ids));
    for (const Noted& n : noted) {
      const ComponentRef c = findComponent(*app.relief, n.id);
      if (!c) continue;
      c->field = n.grid;
      c->mask = n.mask;
      c->baseHeight = n.base;
    }
    if (planeSet) setModelingPlane(app, fit.fitPlane, true);
    applyToTwinComponents(app, ids, "", 0, 1, 1);
  } catch (const std::exception& e) {
    undoFailedCommand(app, before, "Fit model to material", e);
    return false;
  }
  app.relief->dirty = true;
  markReliefChanged(app);
  app.doc->changed = true;
  restartFromFittedModel(app);
  listRecalculations(app);
  showStatus(app, "The model was fitted to the material");
  return true;
}

// Finds the deepest extent below the plane and the greatest height above it over the counted
// parts, then places the plane so that both fit, or divides the thickness between them in
// proportion when they can't.
double fitPlaneForParts(AppState& app) {
  if (!app.relief || app.relief->legacyHeights || !app.doc) return kNaN;
  Relief& relief = *app.relief;
  refreshRelief(relief);  // the planes are laid out by the composition
  const double p = planeHeight(relief, activeSheet(app));
  const double thickness = app.doc->job.thickness;
  // Written as a negated test so that a NaN thickness also returns the present plane unchanged.
  if (std::isnan(p) || !(thickness > 0)) return p;
  double a = 0, c = 0;
  for (const ComponentRef& part : countedParts(app)) {
    const double b = componentZRange(relief, *part).span;
    const double t = componentHeights(app, *part);
    a = std::max(a, b);
    c = std::max(c, t - b);
  }
  // Both sides fit, so the plane moves no further than needed. With 20 thick, 6 below and 10
  // above, it may lie from 6 to 10, and a plane at 4 goes to 6. The max keeps the clamp's bounds
  // in order when rounding brings thickness - c under a.
  if (a + c <= thickness) return std::clamp(p, a, std::max(a, thickness - c));
  // Too much for the thickness: 15 below and 10 above in 20 put the plane at 15 * 20 / 25 = 12,
  // which leaves 8 above, so both sides need the same factor of 0.8.
  return a * thickness / (a + c);
}

std::vector<PartFit> partFits(AppState& app) {
  std::vector<PartFit> out;
  if (!app.relief || !app.doc) return out;
  const double thickness = app.doc->job.thickness;
  // This call also refreshes the relief, so the ranges and heights read in the loop are current.
  const double plane = fitPlaneForParts(app);
  if (!(thickness > 0) || !std::isfinite(plane)) return out;
  for (const ComponentRef& part : countedParts(app)) {
    const double b = componentZRange(*app.relief, *part).span;
    const double t = componentHeights(app, *part);
    const double h = std::max(0.0, t - b);
    double factor = kNaN;
    // Keeps the smallest factor under 1, so the tighter side decides and one factor serves the
    // whole part. NaN means that neither side has set a limit.
    const auto consider = [&](double f) {
      if (f < 1 && (std::isnan(factor) || f < factor)) factor = f;
    };
    // With 20 thick, the plane at 12 and a part reaching 15 below and 10 above, this side gives 8
    // / 10 = 0.8 and the lower one 12 / 15 = 0.8. The new height is 25 * 0.8 = 20 and the new base
    // 12 - 12 = 0.
    if (h > thickness - plane + 1e-9) consider((thickness - plane) / h);
    if (b > plane + 1e-9) consider(plane / b);
    // False for NaN as well, so parts that already fit are not listed.
    if (factor < 0.999999999)
      out.push_back({part->id, part->name, t * factor, plane - b * factor, factor});
  }
  return out;
}

bool fitCompletePartsToStock(AppState& app) {
  if (!app.relief || !app.doc) return false;
  // The factors and the plane are worked out before anything changes; measuring after the first
  // part was scaled would mix old and new heights.
  const std::vector<PartFit> fits = partFits(app);
  const double plane = fitPlaneForParts(app);
  const double now = currentPlaneHeight(app);
  // The negated comparison counts a NaN current plane as a change, so the computed plane is still
  // set.
  const bool planeChanges = std::isfinite(plane) && !(std::abs(plane - now) < 1e-9);
  if (fits.empty() && !planeChanges) return false;
  const std::size_t before = recordedSteps(app);
  try {
    pushModelUndo(app, "Fit complete parts to stock", false, false, true);
    // The plane goes first because the factors were computed for this plane and not for the old
    // one.
    if (std::isfinite(plane)) setModelingPlane(app, plane, true);
    for (const PartFit& fit : fits) {
      scaleComponentsHeight(app, {fit.componentId}, fit.factor, "Resize component height", false);
      applyToTwinComponents(app, {fit.componentId}, "", 0, 1, 1);
    }
  } catch (const std::exception& e) {
    undoFailedCommand(app, before, "Fit complete parts to stock", e);
    return false;
  }
  app.relief->dirty = true;
  markReliefChanged(app);
  app.doc->changed = true;
  listRecalculations(app);
  showStatus(app, "Complete parts fitted inside the stock");
  return true;
}

namespace {

// The model stands on its floor with the material's top at the zero plane, so it has the plane's
// height to fit in, and no more than the material's thickness where the plane lies below the
// material's bottom.
double fitRoom(const AppState& app) {
  // With a thickness of 20, a plane at 12 gives 12 and a plane at 25 gives 20. Without a usable
  // thickness the plane alone decides.
  const double plane = app.fitModel.fitPlane;
  const double thickness = app.doc ? app.doc->job.thickness : 0;
  return thickness > 0 ? std::min(plane, thickness) : plane;
}

// The smallest share (percent) that fits every part into the room; infinite where every part
// already fits, NaN without a room.
double neededShare(AppState& app) {
  const FitModelState& fit = app.fitModel;
  const double room = fitRoom(app);
  if (!app.relief || !(room > 1e-6)) return kNaN;
  const Relief& relief = *app.relief;
  double share = std::numeric_limits<double>::infinity();
  for (const ComponentRef& part : countedParts(app)) {
    // The part's full height: the highest stored (unfitted) value of its leaves inside their
    // masks, through the z scales from the leaf up to the part.
    std::vector<std::int64_t> leaves;
    collectLeafIds(*part, leaves);
    double height = 0;
    for (const std::int64_t id : leaves) {
      const ComponentRef leaf = findComponent(relief, id);
      if (!leaf) continue;
      const auto at = std::ranges::find(fit.ids, id);
      const std::size_t i = static_cast<std::size_t>(at - fit.ids.begin());
      // While a preview is on, the saved grid is measured and not the shown one. A part 40 high in
      // a room of 20 needs 50 %; measured on its own preview it would already seem to fit.
      const bool stored = at != fit.ids.end() && i < fit.savedGrids.size() && fit.savedGrids[i];
      const HeightGrid* grid = stored ? fit.savedGrids[i].get() : leaf->field.get();
      if (!grid) continue;
      double scale = leaf->zScale;
      // Climbs from the leaf to just below the part, whose own scale is multiplied in once
      // afterwards. A leaf that is itself the part already has its scale from the start value.
      for (ComponentRef g = findParent(relief, id); g && g != part; g = findParent(relief, g->id))
        scale *= g->zScale;
      if (leaf != part) scale *= part->zScale;
      height = std::max(height, maskedMax(*grid, stored ? fit.savedMasks[i] : leaf->mask) * scale);
    }
    // The part that needs the most lowering decides: 25 high in a room of 20 gives 80, and a
    // second part that needs 90 does not raise it.
    if (height > room) share = std::min(share, room / height * 100);
  }
  return share;
}

}  // namespace

// Infinite (everything fits), NaN (no room) and under 1 % all read as 100 here. The value is not
// rounded, unlike the one fitToMaterial stores.
double fitShare(AppState& app) {
  const double share = neededShare(app);
  if (!std::isfinite(share) || share < 1) return 100;
  return std::clamp(share, 1.0, 100.0);
}

void fitToMaterial(AppState& app) {
  FitModelState& fit = app.fitModel;
  const double share = neededShare(app);
  // An infinite share passes this test: the percentage then stays as it is and only the plane is
  // brought to the room.
  if (std::isnan(share) || share < 1) return;
  // Rounded down to a tenth so that the rounding never lifts the model past the material.
  if (share < 100) fit.fitPercent = std::max(1.0, std::floor(share * 10 + 1e-9) / 10);
  fit.fitPlane = fitRoom(app);
}

double fitPlaneShift(const AppState& app) {
  const FitModelState& fit = app.fitModel;
  if (!fit.started || !fit.startPlaneSet) return 0;
  return fit.fitPlane - fit.startPlane;
}

}  // namespace torlen
