/*
 * Keeps the modelling planes of a double-sided job in step, so that the two planes of a sheet
 * share out the stock thickness. NaN stands for no plane and carries through the subtractions.
 * setModelingPlane changes the live side, and the opposite one if components stand on it, then
 * leaves the links to syncPlanes.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "commands/components/components.h"
#include "commands/end_tool.h"
#include "document/sheets.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "state/app_state.h"

namespace torlen {

namespace {

constexpr double kNoPlane = std::numeric_limits<double>::quiet_NaN();

void composeWhenDirty(Relief& relief) {
  if (relief.dirty) composeRelief(relief);
}

// The plane of the sheet when something stands on it, else no value.
double standingPlane(const Relief& relief, std::int64_t sheet) {
  return sheetHasRaisedComponents(relief, sheet) ? planeHeight(relief, sheet) : kNoPlane;
}

}  // namespace

void syncPlanes(AppState& app) {
  if (!app.doc) return;
  const Document& doc = *app.doc;
  for (const ReliefRef& relief : app.sideReliefs) {
    if (relief && relief->activeSheet != doc.activeSheet) {
      relief->activeSheet = doc.activeSheet;
      relief->dirty = true;
    }
  }
  if (!app.relief) return;
  const std::size_t side = std::clamp<std::int64_t>(doc.activeSide, 0, 1);
  const ReliefRef& other = app.sideReliefs[1 - side];
  // Without a separate second side there is nothing to link to, so links left from before are
  // cleared.
  if (!doc.job.doubleSided || !other || other == app.relief) {
    for (const ReliefRef& relief : app.sideReliefs) {
      if (relief && !relief->linkedPlanes.empty()) {
        relief->linkedPlanes.clear();
        relief->dirty = true;
      }
    }
    return;
  }
  Relief& live = *app.relief;
  composeWhenDirty(live);
  composeWhenDirty(*other);
  const std::int64_t sheets =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(doc.sheets.size()));
  for (std::int64_t i = 0; i < sheets; ++i) {
    // Each side is linked at what the other leaves of the thickness. With a thickness of 20 and a
    // live plane at 12, the other side is linked at 8, and its own plane moves there if it stood
    // at 9. A side with nothing raised passes on NaN.
    const double m = sheetJobSetup(doc, i).thickness;
    const double t = standingPlane(live, i), v = standingPlane(*other, i);
    setLinkedPlaneHeight(*other, i, m - t);
    setLinkedPlaneHeight(live, i, m - v);
    // The side being edited wins.
    if (!std::isnan(t) && !std::isnan(v) && std::abs(v - (m - t)) > 1e-9)
      setPlaneHeight(*other, i, m - t);
  }
  // Tested ahead of the final compose, so that a live relief left dirty by the loop is redrawn.
  if (live.dirty) app.reliefRedraw = true;
  composeWhenDirty(live);
  composeWhenDirty(*other);
}

double currentPlaneHeight(const AppState& app) {
  if (!app.relief || app.relief->legacyHeights) return kNoPlane;
  return planeHeight(*app.relief, app.doc ? app.doc->activeSheet : app.relief->activeSheet);
}

void setModelingPlane(AppState& app, double z, bool markChanged) {
  if (!app.relief || app.relief->legacyHeights || !app.doc) return;
  Relief& live = *app.relief;
  composeWhenDirty(live);
  const std::int64_t sheet = app.doc->activeSheet;
  const double current = planeHeight(live, sheet);
  // Setting the same height again ends here and does not mark the document changed.
  if (std::isnan(current) || std::abs(current - z) < 1e-12) return;
  setPlaneHeight(live, sheet, z);
  if (app.doc->job.doubleSided) {
    const ReliefRef other =
        reliefOfSide(app, 1 - std::clamp<std::int64_t>(app.doc->activeSide, 0, 1));
    if (other && other != app.relief && sheetHasRaisedComponents(*other, sheet))
      setPlaneHeight(*other, sheet, app.doc->job.thickness - z);
  }
  syncPlanes(app);
  // Set after syncPlanes, which composes the live relief itself.
  live.dirty = true;
  app.reliefRedraw = true;
  if (markChanged) app.doc->changed = true;
}

// Stops NaN and infinity, which the difference test in setModelingPlane lets through.
void setModelingPlaneIfFinite(AppState& app, double z, bool markChanged) {
  if (!app.relief || app.relief->legacyHeights || !std::isfinite(z)) return;
  setModelingPlane(app, z, markChanged);
}

}  // namespace torlen
