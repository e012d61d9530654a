// Calls of the 2D view into the drawing passes, overlay lines, markers, hit tests and handle
// drags that are not built yet. Each does nothing or answers "none"; the two marked "least" draw
// what the frame cannot show without them, in their plainest form.

#include <cmath>

#include "commands/tools/handles/handles.h"
#include "geometry/path/flatten.h"
#include "state/app_state.h"
#include "ui/render/render.h"
#include "views/view2d/hit_tests.h"
#include "views/view2d/markers.h"
#include "views/view2d/overlay_lines.h"
#include "views/view2d/passes.h"
#include "views/view2d/state.h"

namespace torlen {

// ---- passes (view2d/passes) ----

void drawToolpaths2D(AppState&) {}
void drawComponents2D(AppState&) {}
void drawOtherSideComponents(AppState&) {}
void pruneBitmapTextures(AppState&) {}
GpuTexture bitmapTexture(const DocObject&) { return nullptr; }
std::vector<HandlePoint> selectionHandlePoints(AppState&) { return {}; }
void drawRotateHandle(Renderer2D&, Vec2) {}
// Least: flattened each call at 0.3 px and drawn solid, dashed or not.
void drawViewPath(AppState& app, const Path& path, double width, Color color, bool, std::uint64_t) {
  if (!app.ui || !app.ui->renderer) return;
  const View2D& view = app.view.view2D;
  if (!(view.zoom > 0)) return;
  const Polyline points = flattenPath(path, std::max(0.3 / view.zoom, 0.002));
  if (points.size() < 2) return;
  Renderer2D& r = *app.ui->renderer;
  Vec2 last = worldToScreen2D(view, points.front());
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Vec2 next = worldToScreen2D(view, points[i]);
    drawLine(r, last, next, width, color);
    last = next;
  }
  if (path.closed) drawLine(r, last, worldToScreen2D(view, points.front()), width, color);
}

// ---- overlay lines (view2d/overlay_lines) ----

// Least: dashes of 5 px with gaps of 4 px, 1 px wide.
void drawDashedScreenLine(Vec2 from, Vec2 to, Renderer2D& renderer, Color colour) {
  drawDashedLine(renderer, from, to, 1, colour, 5, 4);
}

// ---- markers (view2d/markers) ----

void drawFormMarkers(AppState&, Renderer2D&, const ViewMapping&) {}
void drawFadeTiltMarkers(AppState&, Renderer2D&, const ViewMapping&, bool) {}
void drawConstraintGuide(AppState&, Renderer2D&) {}

// ---- hit tests (view2d/hit_tests) ----

std::int64_t pickSelectionHandle(AppState&, Vec2) { return -1; }
std::int64_t pickComponentHandle(AppState&, Vec2) { return -1; }
bool pointerOnHandleOrMarker(AppState&, Vec2) { return false; }
bool anythingUnderPointer(AppState&, Vec2) { return false; }

// ---- handle drags (commands/tools/handles) ----

void scaleSelectionByHandle(AppState&, Vec2, bool, bool) {}

}  // namespace torlen
