/*
 * Moves the fade direction line by its start (part 0), its end (part 1) or as a whole (part 2).
 * beginFadeLineDrag has to run first: it stores the part and the offset from the pointer to the
 * grabbed point, which dragFadeLine adds to each pointer position so that the line does not jump.
 */
#include <cmath>
#include <numbers>

#include "commands/tools/markers/markers.h"
#include "commands/tools/snap/snap.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// p turned about centre to the nearest 15-degree direction, at its own distance; p itself when
// it lies on the centre.
Vec2 onFifteenDegrees(Vec2 p, Vec2 centre) {
  const double dx = p.x - centre.x, dy = p.y - centre.y;
  const double length = std::hypot(dx, dy);
  if (!(length > 1e-9)) return p;
  constexpr double step = std::numbers::pi / 12;
  // 50 degrees is 3.33 steps, rounds to 3 and gives 45.
  const double angle = std::round(std::atan2(dy, dx) / step) * step;
  return {centre.x + length * std::cos(angle), centre.y + length * std::sin(angle)};
}

}  // namespace

void beginFadeLineDrag(AppState& app, std::int64_t part, Vec2 pointer) {
  MarkerDragState& drag = app.markerDrags;
  drag.fadeDragPart = part;
  const Vec2 grabbed = part == 1 ? app.fadeLine.end : app.fadeLine.start;
  drag.fadeGrab = {grabbed.x - pointer.x, grabbed.y - pointer.y};
}

void dragFadeLine(AppState& app, Vec2 pointer, double radius, bool shift) {
  const MarkerDragState& drag = app.markerDrags;
  FadeDirectionLine& line = app.fadeLine;
  const Vec2 p{pointer.x + drag.fadeGrab.x, pointer.y + drag.fadeGrab.y};
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  if (drag.fadeDragPart == 2) {
    // The end moves first, while line.start still holds the old position that the shift is
    // measured from.
    line.end = {line.end.x + p.x - line.start.x, line.end.y + p.y - line.start.y};
    line.start = p;
    return;
  }
  if (drag.fadeDragPart != 0 && drag.fadeDragPart != 1) return;
  // Shift turns the already snapped point about the other end, so the result can leave the snap
  // target.
  const Vec2 snapped = snapPoint(app, p, radius, false).point;
  if (drag.fadeDragPart == 1)
    line.end = shift ? onFifteenDegrees(snapped, line.start) : snapped;
  else
    line.start = shift ? onFifteenDegrees(snapped, line.end) : snapped;
}

}  // namespace torlen
