#pragma once

// What a press in the 3D view can hit and the edit drags it can start: the pickers, handles,
// drawing tools, sculpt brush and drags of the 3D view's editing. Until each is built it hits
// nothing and starts nothing, so such a press orbits or pans.

#include <cstdint>
#include <vector>

#include "document/document.h"
#include "geometry/core/core.h"

namespace torlen {

struct AppState;

// One pick of the 3D view: what is under the pointer, with its point on the material.
struct PointerPick3D {
  DocObjectPtr object;
  std::int64_t componentId = 0;
  Vec2 point;         // work mm
  double height = 0;  // mm: the pick's height
  bool hit = false;
};

// A handle under the pointer of the selection's box, in window pixels.
struct ScreenHandle {
  std::int64_t index = 0;
  Vec2 point;
};

// Picking in the 3D view.
PointerPick3D objectAtPointer3D(AppState& app, Vec2 pointer);
PointerPick3D bitmapAt3D(AppState& app, Vec2 pointer);
PointerPick3D componentAtPointer(AppState& app, Vec2 pointer);
// True when it took the double click on the simulated stock.
bool removeOffcutAtPointer(AppState& app, Vec2 pointer);

// The handles of the selected components and of the selected vectors.
std::vector<ScreenHandle> componentHandles3D(AppState& app);
std::vector<ScreenHandle> objectHandles3D(AppState& app);

// The drawing tools, Smart Cut and Fillet: their press in the 3D view.
void drawingToolPress3D(AppState& app, Vec2 pointer);
// The sculpt brush's stroke start.
void beginSculpt3D(AppState& app, Vec2 pointer);
// A handle, node, move or tool drag of the 3D view: its start, and its step in every frame
// until its button is released (with the release in that frame).
void beginEditDrag3D(AppState& app, std::uint8_t drag, const PointerPick3D& pick,
                     std::int64_t handle);
void editDragStep3D(AppState& app, std::uint8_t drag);

}  // namespace torlen
