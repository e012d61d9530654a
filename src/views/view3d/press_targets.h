#pragma once

// What a press in the 3D view can hit: the design object, the image and the component under the
// pointer, and the offcut a double click on the simulated stock takes away.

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

}  // namespace torlen
