#pragma once

// What lies under the 3D view's pointer: the point a drawing tool places, the design object,
// image or component there, and the offcut a double click on the simulated stock takes away.
// Pointer positions relative to the view are pixels from its top-left corner.

#include "document/document.h"
#include "geometry/core/core.h"

namespace torlen {

struct AppState;

// The pointer on the stock-top plane and where the snapping rules move it.
struct PointerSnap {
  bool ok = false;
  Vec2 pointerPoint;  // unsnapped, work mm
  Vec2 snapTarget;
  bool snapped = false;
};

// Not ok for a level ray or one that meets the stock top behind the eye; the snap tolerance is
// 8 px at the pointer's point.
PointerSnap pickAtPointer(AppState& app, double x, double y);
// The point a drawing tool places: the Measure tool the snap target, the others fallback unless
// Shift locks them to 45-degree steps from their anchor (the angle guide shown); the guide is
// hidden whenever no lock applies.
Vec2 constrainedPointer(AppState& app, double x, double y, Vec2 fallback);

struct ObjectAtPointer {
  DocObjectPtr object;  // null: none
  Vec2 point;           // on the stock top
};
// The design object within 6 px (14 px on touch) of the pointer on the stock top; never a
// bitmap.
ObjectAtPointer objectAtPointer3D(AppState& app, double x, double y);
// The topmost shown bitmap holding p on the active sheet and side, on a visible and unlocked
// layer; none while showImages3D is off.
DocObjectPtr bitmapAt3D(AppState& app, Vec2 p);
// A double click on the simulated stock: true when it took the click (a piece removed, or the
// last piece kept, with the status line saying which).
bool removeOffcutAtPointer(AppState& app, double x, double y);

}  // namespace torlen
