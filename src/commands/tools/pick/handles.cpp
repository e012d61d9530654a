/*
 * Works out where the handles of a selection sit and which part of the fade line lies under the
 * pointer. selectionHandleBox chooses the box, going through selectionWithComponentsBox when
 * components count, and the point functions turn a box into positions. Boxes stay in world units,
 * while fadeLineHit projects through the view mapping and compares distances in screen pixels.
 */
#include <algorithm>
#include <cmath>

#include "commands/edit/edit.h"
#include "commands/tools/pick/pick.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "state/app_state.h"
#include "ui/core/context.h"

namespace torlen {

std::array<Vec2, 8> boxHandlePoints(const Rect& box) {
  const double midX = (box.minX + box.maxX) / 2, midY = (box.minY + box.maxY) / 2;
  return {{{box.minX, box.minY},
           {midX, box.minY},
           {box.maxX, box.minY},
           {box.minX, midY},
           {box.maxX, midY},
           {box.minX, box.maxY},
           {midX, box.maxY},
           {box.maxX, box.maxY}}};
}

std::array<Vec2, 4> grownBoxCorners(const Rect& box, double m) {
  return {{{box.minX - m, box.minY - m},
           {box.maxX + m, box.minY - m},
           {box.maxX + m, box.maxY + m},
           {box.minX - m, box.maxY + m}}};
}

double handleSize(const AppState& app) { return app.ui ? pickSize(*app.ui, 12, 22) : 12; }

Rect selectionWithComponentsBox(AppState& app) {
  Rect r = selectionBounds(*app.doc);
  const ComponentBox box = selectedComponentsBox(app);
  // An inverted box is dropped here, but a NaN bound makes these comparisons false and passes on
  // to the merge below.
  if (!box.valid || box.maxX < box.minX || box.maxY < box.minY) return r;
  // A NaN bound of the component box leaves the selection's bound of that axis.
  r.minX = minSkipNaN(r.minX, box.minX);
  r.minY = minSkipNaN(r.minY, box.minY);
  r.maxX = maxSkipNaN(r.maxX, box.maxX);
  r.maxY = maxSkipNaN(r.maxY, box.maxY);
  return r;
}

Rect selectionHandleBox(AppState& app, bool is3D) {
  const Rect bounds = selectionBounds(*app.doc);
  if (app.view.drawTool != dtSelect || !anySelected(*app.doc)) return bounds;
  // In these cases the handles follow the vectors alone, even with components selected.
  if (refersToLastSelected(app) || app.dock.activeFeature == fkCompCut) return bounds;
  const bool componentsShown = is3D ? app.settings.showVectors3D : app.settings.showComponents2D;
  if (!componentsShown || !app.relief || !selectedComponentsBox(app).valid) return bounds;
  return selectionWithComponentsBox(app);
}

std::int64_t fadeLineHit(const AppState& app, const ViewMapping& m, Vec2 pointer) {
  const FadeDirectionLine& line = app.fadeLine;
  if (app.dock.activeFeature != fkTiltFade || !line.exists) return -1;
  const double endReach = app.ui ? pickSize(*app.ui, 11, 22) : 11;
  double best = endReach;
  std::int64_t hit = -1;
  // The end first: on an exact tie the start, tested second, wins.
  const Vec2 ends[2] = {line.end, line.start};
  for (int k = 0; k < 2; ++k) {
    // An end the view cannot see is skipped, since its projection could not be compared with the
    // pointer.
    if (!isPointVisible(m, ends[k])) continue;
    const double d = length(m.project(ends[k]) - pointer);
    if (d <= best) {
      best = d;
      hit = k == 0 ? 1 : 0;
    }
  }
  if (hit >= 0) return hit;
  const MappedSegment s = mapSegment(m, line.start, line.end);
  const Vec2 v = s.b - s.a;
  // A line projected to 1 px or less has no usable direction; the negated test also rejects NaN.
  if (!s.visible || !(lengthSquared(v) > 1)) return -1;
  // Clamping keeps the nearest point on the segment. From (0, 0) to (100, 0) with the pointer at
  // (30, 4), t is 0.3 and the distance 4, inside a reach of 6.
  const double t = std::clamp(dot(pointer - s.a, v) / lengthSquared(v), 0.0, 1.0);
  const double lineReach = app.ui ? pickSize(*app.ui, 6, 14) : 6;
  return length(s.a + v * t - pointer) <= lineReach ? 2 : -1;
}

}  // namespace torlen
