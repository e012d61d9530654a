/*
 * Draws, on top of a view, what the moulding, chamfer and rope forms would do to the selection,
 * plus the text grabber. Each form overlay reads the selection and form state from the app afresh,
 * flattens the paths in world units at mappingTolerance and draws them through the view mapping,
 * while marks such as squares, rings and arrows keep a fixed pixel size. The moulding and rope
 * overlays draw curves first and corners or crossings over them, then ring the one whose list
 * index the matching pick function returned.
 */
#include "views/view2d/form_overlays.h"

#include <algorithm>
#include <cmath>

#include "commands/toolpaths/toolpath_commands.h"
#include "commands/tools/markers/markers.h"
#include "commands/tools/overlay/overlay.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "geometry/path/flatten.h"
#include "geometry/polygon/polyline.h"
#include "state/app_state.h"
#include "state/stores/stores.h"
#include "toolpaths/moulding/moulding_profile.h"
#include "ui/render/primitives.h"
#include "views/view2d/overlay_lines.h"

namespace torlen {
namespace {

const Color kRailOrange = hexColor(0xFF8A00, 1);
const Color kStartGreen = hexColor(0x2FA84B, 1);
const Color kTickRed = hexColor(0xE03030, 1);
const Color kInsideBlue = hexColor(0x2D7FF9, 1);
const Color kOutsidePurple = hexColor(0x9B4DE0, 1);
const Color kChamferMark = hexColor(0xE8590C, 1);
const Color kMarkOutline = hexColor(0x202020, 1);

void fillSquare(Renderer2D& r, Vec2 c, double side, Color color) {
  fillRect(r, UiRect{c.x - side / 2, c.y - side / 2, side, side}, color);
}

// With a unit vector b, k is the distance moved along it; a negative k moves backwards.
Vec2 plus(Vec2 a, Vec2 b, double k) { return {a.x + k * b.x, a.y + k * b.y}; }

}  // namespace

double mappingTolerance(const ViewMapping& m) {
  // The negated comparison sends a NaN scale down this branch too, and keeps the division below
  // away from zero.
  if (!(m.pixelsPerUnit >= 1e-9)) return 3e8;
  // At 10 px per unit this gives 0.03; above 150 px per unit the lower bound of 0.002 takes over.
  return std::max(0.3 / m.pixelsPerUnit, 0.002);
}

void drawMappedPath(Renderer2D& r, const ViewMapping& m, const Path& path, double width,
                    Color color) {
  const Polyline points = flattenPath(path, mappingTolerance(m));
  const std::size_t n = points.size();
  if (n < 2) return;
  // Four points make four segments when closed, the last one wrapping to point 0 through the
  // modulo, and three when open.
  const std::size_t segments = path.closed ? n : n - 1;
  for (std::size_t i = 0; i < segments; ++i)
    drawMappedLine(r, m, points[i], points[(i + 1) % n], width, color);
}

void drawMouldingOverlay(AppState& app, Renderer2D& r, const ViewMapping& m) {
  const BoundarySplit split = selectionWithBoundary(app);
  // The split's last object supplies the profile and the others are the rails; without a profile
  // nothing is drawn, corners included.
  if (!split.last) return;
  const std::vector<Path> profilePaths = objectPaths(*split.last);
  // Stays 0 when the profile object has no paths, which leaves out the width ticks but still draws
  // the rails and their arrows.
  double width = 0;
  if (!profilePaths.empty()) {
    width = mouldingProfileWidth(analyseMouldingProfile(profilePaths[0], 0.01));
    const Path& first = profilePaths[0];
    if (!first.verts.empty() && isPointVisible(m, first.verts[0].p))
      fillSquare(r, m.project(first.verts[0].p), 8, kStartGreen);
  }
  const double ppu = m.pixelsPerUnit;
  for (const DocObjectPtr& rail : split.others) {
    if (!rail) continue;
    for (const Path& path : objectPaths(*rail)) {
      const Polyline points = flattenPath(path, mappingTolerance(m));
      if (points.size() < 2) continue;
      drawMappedPath(r, m, path, 2.5, kRailOrange);
      const bool closedRail = path.closed && points.size() != 2;
      // The ticks face outwards on a closed rail whichever way it runs: right of travel when
      // counter-clockwise, left when clockwise. Along the bottom edge of a counter-clockwise
      // square, d is (1, 0) and n is (0, -1). Open rails use the right.
      const bool leftTicks = closedRail && !isCounterClockwise(points);
      const double length = polylineLength(points, closedRail);
      // Marks sit 80 px apart, but never closer than a 200th of the rail, which bounds the work
      // when zoomed in. At 2 px per unit a rail 20000 long gets max(40, 100) = 100.
      double spacing = std::max(ppu < 1e-9 ? 8e10 : 80 / ppu, length / 200);
      if (std::isnan(length / 200)) spacing = 80 / ppu;
      for (double s = spacing / 2; s < length; s += spacing) {
        const PolylinePos at = pointAtLength(points, s, closedRail);
        const Vec2 d = at.dir;
        const Vec2 n = leftTicks ? Vec2{-d.y, d.x} : Vec2{d.y, -d.x};
        // Drawn ahead of the visibility test, since a tick can reach into the view from a foot
        // outside it.
        if (width > 0) drawMappedLine(r, m, at.point, plus(at.point, n, width), 1.5, kTickRed);
        if (!isPointVisible(m, at.point)) continue;
        // The arrowhead's tip is at q, with two strokes running 9 px back against the travel and 5
        // px to either side.
        const Vec2 q = m.project(at.point), v = screenDirection(m, at.point, d), p{-v.y, v.x};
        drawLine(r, q, plus(plus(q, v, -9), p, 5), 2, kRailOrange);
        drawLine(r, q, plus(plus(q, v, -9), p, -5), 2, kRailOrange);
      }
      if (isPointVisible(m, points[0])) fillSquare(r, m.project(points[0]), 10, kStartGreen);
    }
  }
  // -1 matches no index, so no corner is ringed unless picking is on and the pointer is in the
  // view.
  std::int64_t hot = -1;
  if (app.pointer.mouldingCornerPick && m.pointerInView)
    hot = pickMouldingCorner(app, m.pointerWorld, 8 / ppu);
  const std::vector<MouldingRailCorner> corners = mouldingCorners(app);
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const MouldingRailCorner& corner = corners[i];
    if (!isPointVisible(m, corner.point)) continue;
    const Vec2 c = m.project(corner.point);
    const Color color = corner.inside ? kInsideBlue : kOutsidePurple;
    if (cornerIsSharp(app.toolpathForm.moulding, corner.point)) {
      fillSquare(r, c, 10, color);
      strokeRect(r, UiRect{c.x - 5, c.y - 5, 10, 10}, 1, kMarkOutline);
    } else {
      fillCircle(r, c.x, c.y, 5.5, whiteColor);
      strokeCircle(r, c.x, c.y, 5.5, 2, color);
    }
    if (static_cast<std::int64_t>(i) == hot) strokeCircle(r, c.x, c.y, 10, 1.5, color);
  }
}

void drawChamferOverlay(AppState& app, Renderer2D& r, const ViewMapping& m) {
  OverlayContext ctx;
  ctx.mapping = m;
  ctx.renderer = &r;
  ctx.params = app.toolpathForm.chamfer;
  const ToolPtr tool = toolAt(app, app.toolpathForm.toolIdx);
  const double angle = chamferAngle(tool.get(), ctx.params);
  ctx.offset = chamferSize(ctx.params, angle).width;
  // Written so that a NaN width also ends here.
  if (!(ctx.offset > 0) || !app.doc) return;
  ctx.color = kChamferMark;
  std::vector<Polyline> closed, open;
  for (const DocObjectPtr& object : selectedObjects(*app.doc)) {
    if (!object) continue;
    for (const Path& path : objectPaths(*object)) {
      Polyline points = flattenPath(path, mappingTolerance(m));
      // A closed path that flattens to two points encloses nothing, so it is marked as an open
      // one; a single point is dropped.
      if (path.closed && points.size() > 2)
        closed.push_back(std::move(points));
      else if (points.size() > 1)
        open.push_back(std::move(points));
    }
  }
  const bool sideSet = ctx.params.side != 0;
  for (std::size_t i = 0; i < closed.size(); ++i) {
    std::size_t depth = 0;
    // Depth counts the other closed paths around this one's first point: 0 for an outer boundary,
    // 1 for a hole in it.
    for (std::size_t j = 0; j < closed.size(); ++j)
      if (j != i && pointInPolygon(closed[j], closed[i][0])) ++depth;
    const bool ccw = isCounterClockwise(closed[i]);
    // A counter-clockwise outline and a clockwise hole get the same flag, because the area between
    // them lies on the same hand of both. Reversing a path or nesting it one deeper flips the
    // flag, and so does the form's side setting.
    drawCutSideMarks(closed[i], true, sideSet != ((depth % 2 == 0) == ccw), ctx);
  }
  // Open paths have no inside, so the side setting alone decides.
  for (const Polyline& points : open) drawCutSideMarks(points, false, !sideSet, ctx);
}

void drawRopeOverlay(AppState& app, Renderer2D& r, const ViewMapping& m) {
  if (app.doc)
    for (std::int64_t id : ropeCurveIds(app))
      if (const DocObjectPtr object = objectById(*app.doc, id))
        for (const Path& path : objectPaths(*object)) drawMappedPath(r, m, path, 2, kRailOrange);
  std::int64_t hot = -1;
  if (app.pointer.ropeCrossingPick && m.pointerInView)
    hot = pickRopeCrossing(app, m.pointerWorld, 10 / m.pixelsPerUnit);
  const std::vector<RopeCrossing> crossings = ropeCrossings(app);
  for (std::size_t i = 0; i < crossings.size(); ++i) {
    const RopeCrossing& crossing = crossings[i];
    if (!isPointVisible(m, crossing.point)) continue;
    const Vec2 c = m.project(crossing.point);
    const Color color = crossing.picked ? kOutsidePurple : kInsideBlue;
    // The bar follows the strand that passes on top: dirB when laterOver is set, otherwise dirA.
    const Vec2 v =
        screenDirection(m, crossing.point, crossing.laterOver ? crossing.dirB : crossing.dirA);
    // The nearly opaque disc covers the curves beneath, so the 16 px bar stands out inside the
    // ring.
    fillCircle(r, c.x, c.y, 9, withAlpha(whiteColor, 0.85));
    strokeCircle(r, c.x, c.y, 9, 1.5, color);
    drawLine(r, plus(c, v, -8), plus(c, v, 8), 4, color);
    if (static_cast<std::int64_t>(i) == hot) strokeCircle(r, c.x, c.y, 13, 1.5, color);
  }
}

void drawTextCurveGrabber(Renderer2D& r, Vec2 centre, Vec2 anchor, Vec2 direction, Color color,
                          bool hot) {
  drawLine(r, anchor, centre, 1.5, color);
  fillCircle(r, anchor.x, anchor.y, 2, color);
  // A zero direction leaves out the arrowheads, while a unit one passes.
  if (std::hypot(direction.x, direction.y) > 0.5) {
    const Vec2 across{-direction.y, direction.x};
    // The two signs mirror one arrowhead: base 10.5 px and tip 16.5 px from the centre, clear of
    // the 5.5 px knob.
    for (double s : {-1.0, 1.0}) {
      const Vec2 tip = plus(centre, direction, 16.5 * s);
      const Vec2 base = plus(centre, direction, 10.5 * s);
      fillTriangle(r, tip, plus(base, across, 4), plus(base, across, -4), color);
    }
  }
  fillCircle(r, centre.x, centre.y, 5.5, color);
  strokeCircle(r, centre.x, centre.y, 5.5, 1.5, whiteColor);
  if (hot) strokeCircle(r, centre.x, centre.y, 8, 1.5, color);
}

}  // namespace torlen
