/*
 * Draws the toolpath markers over the 3D picture in two passes, each with its own mapping. The
 * form's lead markers come first, on the stock top and with the pointer's position filled in; the
 * start and end markers follow on the surface, provided the relief was drawn. The first mapping is
 * destroyed before the second is built.
 */
#include "views/view3d/markers.h"

#include "state/app_state.h"
#include "toolpaths/toolpath.h"
#include "ui/core/context.h"
#include "ui/render/primitives.h"
#include "views/view2d/markers.h"
#include "views/view3d/mapping.h"
#include "views/view3d/scene_passes.h"

namespace torlen {

namespace {

const Color kInGreen = rgba(47 / 255.0, 168 / 255.0, 75 / 255.0, 1);
const Color kOutRed = rgba(229 / 255.0, 72 / 255.0, 77 / 255.0, 1);

struct Ends {
  bool found = false;
  Vec2 first, last;
};

// Where the first cutting move starts and where the last move ends.
Ends toolpathEnds(const Toolpath& t) {
  // The cut starts where the move before it ended: after a rapid to (10, 0), a cut to (20, 0)
  // gives first = (10, 0). A cut at index 0 has no predecessor and uses its own point. The last
  // point may belong to a rapid; with no cutting move found stays false.
  Ends e;
  for (std::size_t i = 0; i < t.moves.size(); ++i) {
    if (t.moves[i].kind == mkRapid) continue;
    const Move& from = i > 0 ? t.moves[i - 1] : t.moves[i];
    e = {true, {from.x, from.y}, {t.moves.back().x, t.moves.back().y}};
    break;
  }
  return e;
}

}  // namespace

void drawLeadMarkers(AppState& app, Renderer2D& r, const ViewMapping& m) {
  drawFormMarkers(app, r, m);
}

void drawStartEndMarkers(AppState& app, Renderer2D& r, const ViewMapping& m, std::int64_t hovered) {
  if (!app.doc || !app.settings.showToolpaths3D) return;
  const Document& doc = *app.doc;
  for (std::size_t k = 0; k < doc.toolpaths.size(); ++k) {
    const ToolpathPtr& t = doc.toolpaths[k];
    if (!t || !t->visible || t->sheet != doc.activeSheet || t->side != doc.activeSide) continue;
    const Ends e = toolpathEnds(*t);
    if (!e.found) continue;
    // Red goes first so that green stays on top where a closed path ends at its start.
    for (const auto& [point, colour] : {std::pair{e.last, kOutRed}, std::pair{e.first, kInGreen}}) {
      if (!isPointVisible(m, point)) continue;
      const Vec2 p = m.project(point);
      fillCircle(r, p.x, p.y, 5.5, colour);
      if (static_cast<std::int64_t>(k) == hovered) strokeCircle(r, p.x, p.y, 10, 1.5, colour);
    }
  }
}

void drawToolpathMarkers3D(AppState& app, const UiRect& view, const ScenePassFrame& scene) {
  if (!app.ui || !app.ui->renderer || scene.machine) return;
  Renderer2D& r = *app.ui->renderer;
  ViewMapping top = stockTopMapping(app, view);
  const PointerPoint at = stockTopPointAt(app, view, app.ui->mouse);
  top.pointerWorld = at.point;
  // A failed cast leaves the point at (0, 0), so ok must hold before it counts as a pointer
  // position.
  top.pointerInView = at.ok && app.view3D.pointerOver3D;
  // The mapping is released by hand, so an exception must pass through the catch before it travels
  // on.
  try {
    drawLeadMarkers(app, r, top);
  } catch (...) {
    destroyViewMapping(top);
    throw;
  }
  destroyViewMapping(top);
  if (!scene.reliefDrawn) return;
  ViewMapping surface = surfaceMapping(app, view);
  try {
    drawStartEndMarkers(app, r, surface, scene.hoveredToolpath);
  } catch (...) {
    destroyViewMapping(surface);
    throw;
  }
  destroyViewMapping(surface);
}

}  // namespace torlen
