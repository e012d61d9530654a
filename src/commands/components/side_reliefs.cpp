/*
 * Supplies the relief, top height and outline of either side of the job. All of them go through
 * reliefOfSide, which syncs the live relief and then brings the other side onto the same cell
 * size, origin and counts. On a double-sided job, an empty side's top is derived from the opposite
 * side, and the outline is taken from the bottom if the top side is empty.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "commands/components/components.h"
#include "commands/components/components_steps.h"
#include "commands/components/material_grid.h"
#include "document/stock.h"
#include "geometry/core/float_text.h"
#include "relief/compose.h"
#include "relief/height_sampling.h"
#include "relief/render/render.h"
#include "state/app_state.h"

namespace torlen {

// The one outline kept: the key text and the relief it was traced from, which must still be
// alive for the key to match (its address is part of the key).
struct ModelOutlineCache {
  // The order of the members matters, as modelOutline assigns them from a braced list. The weak
  // pointer does not keep the relief alive.
  std::string key;
  std::weak_ptr<Relief> relief;
  std::vector<Polyline> outline;
};

namespace {

// A count of traces that tests read to see the cache at work; no application state.
std::int64_t gOutlineTraces = 0;

double composedTop(Relief& relief) {
  refreshRelief(relief);
  double top = 0;
  bool any = false;
  for (const float v : relief.composed->data) {
    if (std::isnan(v)) continue;
    // The first value replaces the starting 0, so -2 and -1 give -1. A relief without values gives
    // 0.
    top = any ? std::max(top, static_cast<double>(v)) : v;
    any = true;
  }
  return top;
}

}  // namespace

ReliefRef reliefOfSide(AppState& app, std::int64_t side) {
  syncRelief(app);
  if (side == app.doc->activeSide) return app.relief;
  const Relief& live = *app.relief;
  ReliefRef& stored = app.sideReliefs[std::clamp<std::int64_t>(side, 0, 1)];
  if (!stored) {
    const MaterialGrid g = materialGrid(*app.doc);
    // Made at the base stock's size, so the counts of the active sheet are set next.
    ReliefRef made = newRelief(g.baseWidth, g.baseHeight, {live.ox, live.oy}, g.cells);
    setReliefCellCount(*made, live.width, live.height);
    stored = std::move(made);
  } else if (std::abs(stored->cell - live.cell) > 1e-12) {
    // Stored before the resolution changed: re-gridded as the live relief was, so that both
    // sides share one lattice.
    const MaterialGrid g = materialGrid(*app.doc);
    fitReliefToMaterial(*stored, g.baseWidth, g.baseHeight, {live.ox, live.oy}, g.cells);
  }
  if (std::abs(stored->ox - live.ox) > 1e-6 || std::abs(stored->oy - live.oy) > 1e-6) {
    shiftRelief(*stored, {live.ox - stored->ox, live.oy - stored->oy});
  }
  if (stored->width != live.width || stored->height != live.height) {
    setReliefCellCount(*stored, live.width, live.height);
  }
  return stored;
}

double modelTopOfSide(AppState& app, std::int64_t side) {
  const ReliefRef relief = reliefOfSide(app, side);
  if (!isEmptyRelief(*relief)) return composedTop(*relief);
  if (!app.doc->job.doubleSided) return 0;
  const ReliefRef other = reliefOfSide(app, 1 - std::clamp<std::int64_t>(side, 0, 1));
  if (isEmptyRelief(*other)) return 0;
  // The empty side gets what the other leaves of the stock: a thickness of 20 and an opposite top
  // of 14 give 6.
  return app.doc->job.thickness - composedTop(*other);
}

std::vector<Polyline> modelOutline(AppState& app) {
  ReliefRef relief = reliefOfSide(app, 0);
  bool mirrored = false;
  if (isEmptyRelief(*relief) && app.doc->job.doubleSided) {
    ReliefRef bottom = reliefOfSide(app, 1);
    if (!isEmptyRelief(*bottom)) {
      relief = std::move(bottom);
      mirrored = true;
    }
  }
  if (isEmptyRelief(*relief)) return {};
  // Refreshed before the key is built, so that the key's generation is that of the grid being
  // traced.
  refreshRelief(*relief);
  const std::string key = std::string(mirrored ? "1:" : "0:") +
                          std::to_string(reinterpret_cast<std::uintptr_t>(relief.get())) + ":" +
                          std::to_string(relief->generation) + ":" +
                          (app.doc->job.flipHorizontal ? "1:" : "0:") +
                          formatPoint({relief->ox, relief->oy});
  std::shared_ptr<ModelOutlineCache>& cache = app.componentOutlines.model;
  if (!cache) cache = std::make_shared<ModelOutlineCache>();
  // An address can be used again once a relief is deleted, so the key alone would not prove a
  // match.
  if (key == cache->key && cache->relief.lock() == relief) {
    return cache->outline;
  }
  ++gOutlineTraces;
  // The last argument is a quarter of a cell but at least 0.02: a cell of 0.3 gives 0.075, one of
  // 0.05 gives 0.02.
  std::vector<Polyline> outline =
      gridOutline(*relief->composed, 0.01, std::max(relief->cell / 4, 0.02));
  // Flipped before it is cached, so a hit needs no further transform.
  if (mirrored) {
    const Affine2 flip = flipSideTransform(app.doc->job);
    for (Polyline& ring : outline) {
      for (Vec2& p : ring) p = applyAffine(flip, p);
    }
  }
  *cache = {key, relief, outline};
  return outline;
}

std::int64_t modelOutlineTraceCount() { return gOutlineTraces; }

}  // namespace torlen
