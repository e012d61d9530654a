#pragma once

// The Drawing tab's commands on the selected vectors.

#include <cstdint>

#include "geometry/core/core.h"

namespace torlen {

struct AppState;

// The open paths of the selection, and how many of them can be closed.
struct OpenVectorCounts {
  std::int64_t open = 0;
  std::int64_t closable = 0;
};
OpenVectorCounts countOpenVectors(const AppState& app);
// Closes the closable open paths of the selection under one undo step "Close vectors"; the
// number closed.
std::int64_t closeSelectedVectors(AppState& app);
// "Close": closeSelectedVectors, saying in the status line what it did or why it did nothing.
void closeVectorsCommand(AppState& app);
// Opens the Smooth Vectors form; its settings get their defaults the first time in a run.
void openSmoothVectors(AppState& app);
// The selected vectors (undo step "Move to layer") and the selected components (model undo
// step "Component layer") go to the layer.
void moveSelectionToLayer(AppState& app, std::int64_t layerId);
// Scales the selection about its centre to the size (mm) under the undo step "Scale"; with
// keepProportions both axes take the factor further from 1. Nothing for a size that is not
// finite and positive or equal to the current one.
void applySize(AppState& app, Vec2 size, bool keepProportions);
// Moves the selection under the undo step "Move" so that its lower-left corner lands on the
// position; nothing for a position that is not finite or already there.
void applyPosition(AppState& app, Vec2 position);

}  // namespace torlen
