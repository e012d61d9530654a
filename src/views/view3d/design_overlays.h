#pragma once

// The design's vectors on the material top in the 3D view: one line batch rebuilt only when its
// key changes, avoid areas dashed and hatched, and in the simulation view only the avoid areas,
// lifted over the cut surface.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/core/core.h"

namespace torlen {

struct AppState;
struct JobSetup;
struct LineBatchObject;

// A fingerprint of every input of the overlay: the stock top, the job's size, side and sheet,
// the theme, the objects change counter (for the paths), and for each shown object its id,
// selection, avoid mark, layer and colour. The simulation view's adds the simulation's cell size.
std::string vectorOverlayKey(const AppState& app, bool simulationView);
// Makes the batch when the slot is empty, clears it and fills it.
void buildVectorOverlay(AppState& app, std::shared_ptr<LineBatchObject>& slot, bool simulationView);
// Rebuilds the overlay of the view when its key changed, the batch is missing or (for the normal
// view) a rebuild was forced.
void refreshVectorOverlay(AppState& app, bool simulationView);

// The avoid hatching's spacing: a hundredth of the job's larger side, within 2 to 10 mm.
double avoidHatchSpacing(const JobSetup& job);
// The drawn pieces of a polyline dashed on mm on and off mm off, the pattern running on across
// corners.
struct DashPiece {
  Vec2 a, b;
};
std::vector<DashPiece> dashPolyline(const std::vector<Vec2>& points, double on, double off);

}  // namespace torlen
