#pragma once

// Dragging the handles of the selected components in either view: the press fills
// componentDrag (beginComponentDrag), each pointer move sets its factors or angle and applies
// them to the live relief from the grids copied at the press, and the release commits the drag
// (twins and model tabs follow) or cancels a drag that never left the press. One undo step, at
// the first applied change. Selected vectors can go along with a scale or a turn.

#include <cstdint>

#include "geometry/core/core.h"

namespace torlen {

struct AppState;

// Applies the record's factors or angle; final is the pass at the release.
void applyComponentDrag(AppState& app, bool final);
// The live step of the Height (8) and Base (9) handles.
void applyHeightDrag(AppState& app);
void finishComponentDrag(AppState& app);
// The monotonic clock in ms that times the live steps: a slow step (over 20 ms) doubles the
// sampling step up to 8 cells, a quick one (under 4 ms) halves it. nullptr restores the real one.
using DragClock = double (*)();
void setComponentDragClock(DragClock clock);
// After a drag of handle, an import panel preview of the active side built from the panel's
// settings takes the new size: a box handle's factor scales the panel's model width (the built
// one when the panel has none), and the kept keys follow, so the panel does not build the model
// again.
void syncModelImportSize(AppState& app, std::int64_t handle, double factor);
// A release within 2 px of the press: the record goes idle, nothing recorded.
void cancelComponentDrag(AppState& app);
// The cells item i of a group turn moves by, so that the group turns about the box centre.
struct CellOffset {
  std::int64_t dx = 0, dy = 0;
};
CellOffset groupTurnOffset(const AppState& app, std::size_t item);

// The 3D view's face of the drag. Handles: 0..7 box, 8 Height, 9 Base, 10 and above rotate.
// pointer in window pixels, planeZ the plane the drag follows the pointer on.
void beginComponentHandle(AppState& app, std::int64_t handle, Vec2 pointer, double planeZ,
                          bool shift);
// A box handle drag to the work point; corner handles keep the proportions when asked, Ctrl
// keeps the box centre.
void scaleComponentsTo(AppState& app, Vec2 point, bool keepProportions, bool keepCentre);
void previewComponentEdit(AppState& app);
void commitComponentEdit(AppState& app);
void cancelComponentEdit(AppState& app);

// The box of the dragged components as the drag reshapes it.
struct DraggedBox {
  bool valid = false;
  Rect rect;
  double zBottom = 0, zTop = 0;
};
DraggedBox draggedComponentsBox(const AppState& app);
// The largest base height among the selected components, at least 0.
double largestSelectedBase(AppState& app);

// A move of the selected components (with the selected vectors) by whole relief cells from
// their positions at the press: the undo step, the move, and its end (twins follow, the relief
// is composed again).
void beginComponentMove(AppState& app);
void moveComponentsByCells(AppState& app, std::int64_t dx, std::int64_t dy);
void endComponentMove(AppState& app);

}  // namespace torlen
