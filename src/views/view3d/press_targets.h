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

// Picking in the 3D view, pointer in window pixels: the design object (never a bitmap), the
// image and the component under it, with the pick point and its height.
PointerPick3D objectAtPointer3D(AppState& app, Vec2 pointer);
PointerPick3D bitmapAtPointer3D(AppState& app, Vec2 pointer);
PointerPick3D componentAtPointer(AppState& app, Vec2 pointer);
// True when it took the double click on the simulated stock.
bool removeOffcutAtPointer(AppState& app, Vec2 pointer);

// The drawing tools, Smart Cut and Fillet: their press in the 3D view.
void drawingToolPress3D(AppState& app, Vec2 pointer);
// The sculpt brush's stroke start.
void beginSculpt3D(AppState& app, Vec2 pointer);

}  // namespace torlen
