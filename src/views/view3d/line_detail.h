#pragma once

// The lines of the design and of the toolpaths at a level of detail fit to the screen. Far from
// the camera their curves have many segments to a pixel; a software renderer sets up every one
// of them on the UI thread, so the light path draws them thinned to what the screen can show.

#include "simulation/scene/batches.h"
#include "views/view3d/scene_cache.h"

namespace torlen {

struct AppState;

// The segments of `fine` into `out`, each chain (segments end to end in one colour) thinned so
// that no point left out lies further than `tolerance` (mm) from the segment drawn in its place.
// Chains of one segment, and the ends of every chain, are kept as they are.
void thinLineChains(const LineBatchObject& fine, double tolerance, LineBatchObject& out);

// The light path's tolerance for this frame's lines (mm): under half a pixel at the camera's
// scale, rounded down to a power of two and kept while it stays between a fifth and seven
// tenths of a pixel, so that an orbit or a small zoom keeps the thinned lines. 0 off the light
// path, or where so fine a tolerance would leave nothing out.
double lineDetailTolerance(AppState& app);

// The lines of `fine` to draw at `tolerance`: `fine` itself at 0, else slot's thinned copy, made
// again only when the source, its version or the tolerance changed.
LineBatchObject& thinnedLines(ThinnedLines& slot, const LineBatch& fine, std::int64_t version,
                              double tolerance);

}  // namespace torlen
