/*
 * Previews smoothing and height reduction live, and turns those two and the fade or tilt into
 * undoable model steps. The updates revert when the targets change, save originals, and rebuild
 * from them only when the settings' key differs, so nothing is smoothed or lowered twice. The
 * apply functions bring the preview up to date, copy it, revert it, and compute again inside a
 * ModelStepGuard, so the step starts from the unpreviewed model. A preview's ids, saved and grids
 * share one index, and twins are updated only after the step has succeeded.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "commands/components/components.h"
#include "commands/components/components_steps.h"
#include "commands/components/fade_tilt.h"
#include "commands/end_tool.h"
#include "commands/objects.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "relief/grid_ops.h"
#include "relief/relief.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/record_text.h"

namespace torlen {

namespace {

std::string countText(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " component" : " components");
}

// Starts from the original's grid, mask and cell position each time, so a lower strength can undo
// what a higher one did. The grid is copied because the original must survive for the next change.
void smoothFrom(Component& c, const SavedComponentState& original, double strength,
                bool keepOutline) {
  c.field = original.field ? std::make_shared<HeightGrid>(*original.field) : nullptr;
  c.mask = original.mask;
  c.cellX = original.cellX;
  c.cellY = original.cellY;
  const double radius = smoothRadius(strength);
  // With a radius of 0.1 cell or less the plain copy stays.
  if (radius > 0.1) smoothComponent(c, radius, keepOutline ? 1 : 0);
}

// A missing base falls back to the original grid, and a NaN percentage counts as the full height.
// The base height takes the factor reported by the reduction.
void lowerFrom(Component& c, const SavedComponentState& original, const HeightGridRef& base,
               double percent) {
  if (!original.field) return;
  const ReducedHeights reduced =
      reduceHeightGrid(*original.field, base ? *base : *original.field, original.mask,
                       std::isnan(percent) ? 1 : percent / 100);
  c.field = reduced.grid;
  c.mask = original.mask;
  c.baseHeight = reduced.factor * original.baseHeight;
}

// Takes a fresh original for every previewed component that no longer shows the preview's grid;
// true when any was taken.
template <typename Take>
bool takeOriginals(AppState& app, ComponentPreview& preview, Take take) {
  bool took = false;
  for (std::size_t i = 0; i < preview.ids.size(); ++i) {
    const ComponentRef c = findComponent(*app.relief, preview.ids[i]);
    if (!c) continue;
    // The same grid object means the preview is still in place. After an edit from elsewhere the
    // pointer differs, and the edited grid becomes the original.
    if (i < preview.saved.size() && i < preview.grids.size() && preview.grids[i] &&
        c->field == preview.grids[i])
      continue;
    SavedComponentState saved;
    take(*c, saved);
    if (i >= preview.saved.size()) preview.saved.resize(i + 1);
    preview.saved[i] = std::move(saved);
    if (preview.grids.size() <= i) preview.grids.resize(i + 1);
    // The old preview grid no longer belongs to this original, so it is dropped until a new one is
    // computed.
    preview.grids[i] = nullptr;
    took = true;
  }
  return took;
}

// The top-level components that hold any of the ids, in the relief's order.
std::vector<std::int64_t> topLevelHolders(const Relief& relief,
                                          const std::vector<std::int64_t>& ids) {
  std::vector<std::int64_t> out;
  for (const ComponentRef& top : relief.components) {
    const std::vector<std::int64_t> inside = collectComponentIds(relief, {top->id});
    if (std::ranges::any_of(
            ids, [&](std::int64_t id) { return std::ranges::find(inside, id) != inside.end(); }))
      out.push_back(top->id);
  }
  return out;
}

void rebuildBases(AppState& app) {
  ComponentDialogState& dialogs = app.componentDialogs;
  const ComponentPreview& preview = dialogs.reduceHeight;
  const double detail = app.toolForms.reduceKeepDetail;
  const double cell = app.relief->cell;
  // A detail of 3 with cells of 0.5 blurs over 6 cells; a detail that is not finite, or a cell
  // size of 0, gives no radius.
  const double radius = std::isfinite(detail) && cell > 0 ? detail / cell : 0;
  dialogs.reduceBaseGrids.assign(preview.saved.size(), nullptr);
  for (std::size_t i = 0; i < preview.saved.size(); ++i) {
    const SavedComponentState& original = preview.saved[i];
    if (!original.field) continue;
    // Copied because the blur works in place, while the original is needed unblurred for the
    // reduction.
    auto base = std::make_shared<HeightGrid>(*original.field);
    blurHeightGrid(*base, radius, original.mask);
    dialogs.reduceBaseGrids[i] = std::move(base);
  }
}

// Serves both the preview and the apply, so they give the same heights. It reads the originals,
// bases and gaps from the dialog state, which must be filled before the call.
void lowerAll(AppState& app) {
  ComponentDialogState& dialogs = app.componentDialogs;
  ComponentPreview& preview = dialogs.reduceHeight;
  preview.grids.resize(preview.ids.size());
  for (std::size_t i = 0; i < preview.ids.size() && i < preview.saved.size(); ++i) {
    const ComponentRef c = findComponent(*app.relief, preview.ids[i]);
    if (!c || !preview.saved[i].field) continue;
    const HeightGridRef base =
        i < dialogs.reduceBaseGrids.size() ? dialogs.reduceBaseGrids[i] : nullptr;
    lowerFrom(*c, preview.saved[i], base, app.toolForms.reduceHeightPercent);
    // Recorded so that the next update recognises the component as previewed and does not take the
    // lowered grid for an original.
    preview.grids[i] = c->field;
  }
  composeGroups(*app.relief);
  // Lowering a leaf lowers the top of its holder; the gaps are widened by the same amount.
  restoreGaps(app, dialogs.reduceGaps);
}

}  // namespace

// Also supplies the targets for the height reduction. Each id is kept once, as a component
// selected both directly and through its group would otherwise be handled twice.
std::vector<std::int64_t> smoothTargets(AppState& app) {
  std::vector<std::int64_t> out;
  if (!app.relief) return out;
  for (const std::int64_t id : collectComponentIds(*app.relief, selectedComponentIds(app))) {
    const ComponentRef c = findComponent(*app.relief, id);
    if (c && c->field && std::ranges::find(out, id) == out.end()) out.push_back(id);
  }
  return out;
}

std::vector<TopGapRecord> gapSnapshot(AppState& app, const std::vector<std::int64_t>& ids) {
  std::vector<TopGapRecord> out;
  if (!app.relief) return out;
  Relief& relief = *app.relief;
  // Brings cachedTop up to date before it is recorded.
  refreshRelief(relief);
  for (const std::int64_t id : ids) {
    const ComponentRef c = findComponent(relief, id);
    if (!c || !c->field || !isRaisingMode(*c)) continue;
    // Only components at the top level are recorded; nested ones are passed over.
    if (std::ranges::find(relief.components, c) == relief.components.end()) continue;
    out.push_back({id, c->topGap, c->cachedTop});
  }
  return out;
}

void restoreGaps(AppState& app, const std::vector<TopGapRecord>& snapshot) {
  if (!app.relief) return;
  composeGroups(*app.relief);
  for (const TopGapRecord& record : snapshot) {
    const ComponentRef c = findComponent(*app.relief, record.id);
    // Keeps the sum of gap and top: a gap of 2 over a top of 10 becomes 5 when the top sinks to 7,
    // so the total stays 12.
    if (c) c->topGap = record.topGap + record.top - componentTop(*c);
  }
}

// Taken from the saved originals, so it stays put while the slider moves. Only the component's own
// zScale is applied, not those of its groups. Without a cell above 0 the result is 0.
double reduceHeightMaxTop(AppState& app) {
  if (!app.relief) return 0;
  const ComponentPreview& preview = app.componentDialogs.reduceHeight;
  double best = 0;
  for (std::size_t i = 0; i < preview.ids.size() && i < preview.saved.size(); ++i) {
    const ComponentRef c = findComponent(*app.relief, preview.ids[i]);
    const SavedComponentState& original = preview.saved[i];
    if (!c || !original.field) continue;
    const bool masked = original.mask.size() == original.field->data.size();
    float top = -std::numeric_limits<float>::infinity();
    for (std::size_t k = 0; k < original.field->data.size(); ++k) {
      if (!masked || original.mask[k] != 0) top = std::max(top, original.field->data[k]);
    }
    if (!std::isinf(top)) best = std::max(best, static_cast<double>(top) * c->zScale);
  }
  return best;
}

void updateSmoothPreview(AppState& app) {
  if (!app.relief) return;
  const std::vector<std::int64_t> targets = smoothTargets(app);
  if (targets != app.componentDialogs.smooth.ids) {
    // Reverting uses the old ids, so it precedes the assignment.
    revertSmoothPreview(app);
    app.componentDialogs.smooth.ids = targets;
  }
  ComponentPreview& preview = app.componentDialogs.smooth;
  if (takeOriginals(app, preview, [](const Component& c, SavedComponentState& saved) {
        saved.field = c.field;
        saved.mask = c.mask;
        saved.cellX = c.cellX;
        saved.cellY = c.cellY;
      }))
    preview.key.clear();
  const ToolFormDefaults& forms = app.toolForms;
  std::string key =
      recordNumberText(forms.smoothStrength) + ":" + (forms.smoothKeepOutline ? "true" : "false");
  if (key == preview.key) return;
  // Stored before the work, so settings that fail are not tried again each frame and the message
  // is not repeated until something changes.
  preview.key = std::move(key);
  preview.grids.resize(preview.ids.size());
  try {
    for (std::size_t i = 0; i < preview.ids.size() && i < preview.saved.size(); ++i) {
      const ComponentRef c = findComponent(*app.relief, preview.ids[i]);
      if (!c || !preview.saved[i].field) continue;
      smoothFrom(*c, preview.saved[i], forms.smoothStrength, forms.smoothKeepOutline);
      // Recorded one by one, so if a later component throws, those already smoothed are still
      // known as previews.
      preview.grids[i] = c->field;
    }
  } catch (const ValueError& e) {
    showStatus(app, std::string("Smooth failed: ") + e.what());
  }
  markReliefChanged(app);
}

void updateReduceHeightPreview(AppState& app) {
  if (!app.relief) return;
  ComponentDialogState& dialogs = app.componentDialogs;
  const std::vector<std::int64_t> targets = smoothTargets(app);
  if (targets != dialogs.reduceHeight.ids) {
    revertReduceHeightPreview(app);
    dialogs.reduceHeight.ids = targets;
    // Taken after the revert and before any lowering, so the gaps belong to the original heights.
    // The top-level holders are used because a change in a leaf shows in their tops.
    dialogs.reduceGaps = gapSnapshot(app, topLevelHolders(*app.relief, targets));
  }
  ComponentPreview& preview = dialogs.reduceHeight;
  if (takeOriginals(app, preview, [](const Component& c, SavedComponentState& saved) {
        saved.field = c.field;
        saved.mask = c.mask;
        saved.baseHeight = c.baseHeight;
      })) {
    preview.key.clear();
    // The smoothed bases came from the former originals, so they have to be built again as well.
    dialogs.reduceDetailKey.clear();
  }
  const ToolFormDefaults& forms = app.toolForms;
  const std::string detailKey = recordNumberText(forms.reduceKeepDetail);
  // Blurring depends only on the detail, so dragging the percentage reuses the bases and repeats
  // just the reduction.
  if (detailKey != dialogs.reduceDetailKey) {
    dialogs.reduceDetailKey = detailKey;
    rebuildBases(app);
    preview.key.clear();
  }
  std::string key = recordNumberText(forms.reduceHeightPercent) + ":" + detailKey;
  if (key == preview.key) return;
  preview.key = std::move(key);
  lowerAll(app);
  markReliefChanged(app);
}

bool applySmooth(AppState& app, bool bake) {
  updateSmoothPreview(app);
  // A full copy, because the revert clears the preview the loop below depends on.
  const ComponentPreview copy = app.componentDialogs.smooth;
  if (copy.ids.empty()) {
    showStatus(app, "Select the components to smooth");
    return false;
  }
  // The model has to be back at its originals before the guard opens the step, or undo would
  // return to the smoothed preview.
  revertSmoothPreview(app);
  const ToolFormDefaults& forms = app.toolForms;
  try {
    // The inner try lies within the guard's lifetime, so a failed step can be reverted before the
    // guard goes; the outer one only reports the error.
    ModelStepGuard step(app, "Smooth components", hasLinkedTwin(app, copy.ids));
    try {
      const std::vector<TopGapRecord> gaps = gapSnapshot(app, copy.ids);
      for (std::size_t i = 0; i < copy.ids.size() && i < copy.saved.size(); ++i) {
        const ComponentRef c = findComponent(*app.relief, copy.ids[i]);
        if (c && copy.saved[i].field)
          smoothFrom(*c, copy.saved[i], forms.smoothStrength, forms.smoothKeepOutline);
      }
      restoreGaps(app, gaps);
    } catch (const ValueError&) {
      step.revert();
      throw;
    }
  } catch (const ValueError& e) {
    showStatus(app, std::string("Smooth failed: ") + e.what());
    return false;
  }
  applyToTwinComponents(app, copy.ids, "", 0, 1, 1);
  markReliefChanged(app);
  if (app.doc) app.doc->changed = true;
  showStatus(app, "Smoothed " + countText(copy.ids.size()));
  // The smoothed grids are now the originals, so a strength left in place would smooth them again
  // on the next update.
  if (bake) app.toolForms.smoothStrength = 0;
  return true;
}

bool applyReduceHeight(AppState& app) {
  updateReduceHeightPreview(app);
  ComponentDialogState& dialogs = app.componentDialogs;
  if (dialogs.reduceHeight.ids.empty()) {
    showStatus(app, "Select the components to lower");
    return false;
  }
  const ComponentPreview copy = dialogs.reduceHeight;
  const std::vector<HeightGridRef> bases = dialogs.reduceBaseGrids;
  const std::vector<TopGapRecord> gaps = dialogs.reduceGaps;
  // Read before the revert and written back after it, so the value applied is the one the user
  // saw, whatever the revert does to the form.
  const double percent = app.toolForms.reduceHeightPercent;
  revertReduceHeightPreview(app);
  // lowerAll works from the dialog state and not from arguments, so the originals, bases and gaps
  // that the revert cleared are put back for it.
  dialogs.reduceHeight.ids = copy.ids;
  dialogs.reduceHeight.saved = copy.saved;
  dialogs.reduceBaseGrids = bases;
  dialogs.reduceGaps = gaps;
  app.toolForms.reduceHeightPercent = percent;
  bool done = false;
  try {
    ModelStepGuard step(app, "Reduce height", hasLinkedTwin(app, copy.ids));
    try {
      lowerAll(app);
      done = true;
    } catch (const ValueError&) {
      step.revert();
      throw;
    }
  } catch (const ValueError& e) {
    showStatus(app, std::string("Reduce height failed: ") + e.what());
  }
  if (done) applyToTwinComponents(app, copy.ids, "", 0, 1, 1);
  // Cleared after success and failure alike: the next update then takes the model as it stands for
  // its originals.
  dialogs.reduceHeight = {};
  dialogs.reduceBaseGrids.clear();
  dialogs.reduceGaps.clear();
  dialogs.reduceDetailKey.clear();
  if (!done) return false;
  markReliefChanged(app);
  if (app.doc) app.doc->changed = true;
  // llround needs a value that fits its type, hence the wide clamp, and a percentage that is not
  // finite is shown as 0. A value of 62.5 is shown as 63.
  showStatus(app, "Lowered " + countText(copy.ids.size()) + " to " +
                      std::to_string(static_cast<long long>(std::llround(
                          std::isfinite(percent) ? std::clamp(percent, -1e15, 1e15) : 0))) +
                      " % of their height");
  return true;
}

bool applyFadeTilt(AppState& app) {
  updateFadeTiltPreview(app);
  ComponentDialogState& dialogs = app.componentDialogs;
  const bool tilt = app.toolForms.fadeTiltMode == 1;
  if (dialogs.fadeTilt.ids.empty()) {
    showStatus(app, std::string("Select the components to ") + (tilt ? "tilt" : "fade"));
    return false;
  }
  const ComponentPreview copy = dialogs.fadeTilt;
  revertFadeTiltPreview(app);
  bool done = false;
  try {
    ModelStepGuard step(app, tilt ? "Tilt components" : "Fade components",
                        hasLinkedTwin(app, copy.ids));
    // computeFadeTilt reads its originals from the dialog state, so the ids and saved grids return
    // there after the revert has cleared them.
    dialogs.fadeTilt.ids = copy.ids;
    dialogs.fadeTilt.saved = copy.saved;
    dialogs.fadeTiltTops.clear();
    // Taken again from the reverted model, so that the tops to restore are those of the original
    // heights.
    for (const auto& [id, height] : fadeTiltTopSnapshot(app, copy.ids))
      dialogs.fadeTiltTops.push_back({id, height});
    // The returned grids are not needed, since the components already hold them and the preview
    // record is dropped below.
    computeFadeTilt(app, copy.ids);
    done = true;
  } catch (const ValueError& e) {
    showStatus(app, std::string(tilt ? "Tilt" : "Fade") + " failed: " + e.what());
  }
  if (done) applyToTwinComponents(app, copy.ids, "", 0, 1, 1);
  dialogs.fadeTilt = {};
  dialogs.fadeTiltTops.clear();
  if (!done) return false;
  markReliefChanged(app);
  if (app.doc) app.doc->changed = true;
  showStatus(app, std::string(tilt ? "Tilted " : "Faded ") + countText(copy.ids.size()));
  return true;
}

}  // namespace torlen
