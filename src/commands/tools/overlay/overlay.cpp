/*
 * Projects world geometry through a ViewMapping and strokes or fills what the view can see of it.
 * Polylines and polygons go edge by edge through mapSegment, which yields the visible part of an
 * edge with its ends on the screen; a polyline seen whole skips that and is projected in one go.
 * The angle readout works in two steps, angleReadoutText finding the value of the running drag and
 * drawAngleReadout placing it by the mouse. pathHash stands apart and reads only the path.
 */
#include "commands/tools/overlay/overlay.h"

#include <bit>
#include <functional>
#include <vector>

#include "state/app_state.h"
#include "ui/core/context.h"
#include "ui/render/primitives.h"
#include "ui/widgets/expression.h"
#include "ui/widgets/text.h"

namespace torlen {

namespace {

const Color kStartMarkerColour = rgba(47 / 255.0, 168 / 255.0, 75 / 255.0, 1);

// Clears the run even when it is too short to draw, so the caller can start the next one straight
// away.
void drawScreenRun(Renderer2D& r, std::vector<Vec2>& run, double width, Color color) {
  if (run.size() >= 2) drawPolyline(r, run.data(), run.size(), width, color, false);
  run.clear();
}

// A mapping without an isVisible function sees every point.
bool everyPointVisible(const ViewMapping& m, const Vec2* points, std::size_t count) {
  if (!m.isVisible) return true;
  for (std::size_t i = 0; i < count; ++i)
    if (!m.isVisible(points[i])) return false;
  return true;
}

std::uint64_t mixHash(std::uint64_t seed, std::uint64_t v) {
  // The combine step of boost's hash_combine, widened to 64 bits.
  return seed ^ (std::hash<std::uint64_t>{}(v) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// 0.0 and -0.0 compare equal but differ in their bits, so both are hashed as 0.0; otherwise equal
// paths could hash apart.
std::uint64_t mixDouble(std::uint64_t seed, double v) {
  return mixHash(seed, std::bit_cast<std::uint64_t>(v == 0 ? 0.0 : v));
}

}  // namespace

void drawMappedPolyline(Renderer2D& r, const ViewMapping& m, const Vec2* points, std::size_t count,
                        double width, Color color, bool closed) {
  if (count < 2) return;
  if (everyPointVisible(m, points, count)) {
    std::vector<Vec2> screen(count);
    for (std::size_t i = 0; i < count; ++i) screen[i] = m.project(points[i]);
    drawPolyline(r, screen.data(), count, width, color, closed);
    return;
  }
  std::vector<Vec2> run;
  const std::size_t segments = closed ? count : count - 1;
  for (std::size_t i = 0; i < segments; ++i) {
    // The modulo only matters for the closing segment, whose end is point 0.
    const Vec2 a = points[i], b = points[(i + 1) % count];
    const MappedSegment s = mapSegment(m, a, b);
    if (s.visible) {
      // Only the first segment of a run adds its start; later ones begin where the previous one
      // ended, so two joined segments give three points.
      if (run.empty()) run.push_back(s.a);
      run.push_back(s.b);
    }
    // An end the view cannot see breaks the line here. Without this the next visible run would be
    // joined to this one by a false stroke.
    if (!isPointVisible(m, b)) drawScreenRun(r, run, width, color);
  }
  drawScreenRun(r, run, width, color);
}

void fillMappedPolygon(Renderer2D& r, const ViewMapping& m, const Vec2* points, std::size_t count,
                       Color color) {
  if (count < 2) return;
  std::vector<Vec2> screen;
  for (std::size_t i = 1; i <= count; ++i) {
    const Vec2 a = points[i - 1], b = points[i % count];
    const MappedSegment s = mapSegment(m, a, b);
    if (!s.visible) continue;
    // An edge normally adds just its end, as its start came with the edge before. When the start
    // is hidden, the point where the edge comes into view is added too: a square with one hidden
    // corner becomes 3 corners and 2 cut points.
    if (m.isVisible && !m.isVisible(a)) screen.push_back(s.a);
    screen.push_back(s.b);
  }
  if (screen.size() >= 3) fillConvexPolygon(r, screen.data(), screen.size(), color);
}

void drawMappedLine(Renderer2D& r, const ViewMapping& m, Vec2 a, Vec2 b, double width,
                    Color color) {
  const MappedSegment s = mapSegment(m, a, b);
  if (s.visible) drawLine(r, s.a, s.b, width, color);
}

void drawPathStartMarker(Renderer2D& r, const Path& path, const ViewMapping& m) {
  if (path.verts.empty()) return;
  constexpr double kWidth = 2.5;
  if (segmentCount(path) >= 1) {
    const Vec2 middle = segmentPoint(path, 0, 0.5);
    if (isPointVisible(m, middle)) {
      const Vec2 s = m.project(middle);
      const Vec2 e = screenDirection(m, middle, segmentTangent(path, 0, 0.5));
      // No direction on the screen means no chevron; the square at the first vertex is still
      // drawn.
      if (e.x != 0 || e.y != 0) {
        // n is e turned by a quarter, so the two strokes run from the tip back along the path and
        // out to either side.
        const Vec2 n{-e.y, e.x};
        drawLine(r, s, s - e * 10 + n * 5.5, kWidth, kStartMarkerColour);
        drawLine(r, s, s - e * 10 - n * 5.5, kWidth, kStartMarkerColour);
      }
    }
  }
  const Vec2 first = path.verts.front().p;
  if (!isPointVisible(m, first)) return;
  const Vec2 p = m.project(first);
  strokeRect(r, {p.x - 7, p.y - 7, 14, 14}, kWidth, kStartMarkerColour);
}

// Each kind of turning drag keeps its angle in a different place. A tab drag counts only with
// tabHandle at 10 or more and a tab index that is still in the list.
std::string angleReadoutText(const AppState& app) {
  const std::uint8_t drag = app.pointer.viewDrag;
  double angle = 0;
  if (drag == dsRotateVectors || drag == 28) {
    angle = app.pointer.lastRotateAngle;
  } else if (drag == dsTabHandle) {
    const std::int64_t tab = app.componentSelection.selectedModelTab;
    if (app.componentSelection.tabHandle < 10 || tab < 0 ||
        tab >= static_cast<std::int64_t>(app.doc->modelTabs.size()))
      return {};
    angle = app.doc->modelTabs[static_cast<std::size_t>(tab)].angle;
  } else if (drag == dsRotateComponents || drag == 29) {
    angle = app.componentDrag.angle;
  } else {
    return {};
  }
  return formatNumber(angle, 1) + "\u00B0";
}

void drawAngleReadout(AppState& app, Renderer2D& r) {
  const std::string text = angleReadoutText(app);
  if (text.empty() || !app.ui) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale, size = smallTextPx(ui);
  // The 10 * s is shared by both sides, as the text is centred in the box.
  const UiRect box{ui.mouse.x + 14, ui.mouse.y + 14, textWidth(ui, text, size, false) + 10 * s,
                   18 * s};
  fillRoundRect(r, box, 3 * s, withAlpha(ui.theme.panelFill, 0.92));
  strokeRoundRect(r, box, 3 * s, 1, ui.theme.lineColor);
  if (ui.regularAtlas)
    drawTextAligned(r, *ui.regularAtlas, text, box, size, ui.theme.textColor, 0.5);
}

// Covers every value of a vertex whatever its kind, so a changed control point on a straight
// segment also changes the hash. A new Vertex field that affects the shape has to be mixed in
// here, or cached flattenings would go stale.
std::uint64_t pathHash(const Path& path) {
  std::uint64_t h = mixHash(0, path.verts.size());
  h = mixHash(h, path.closed ? 1 : 0);
  for (const Vertex& v : path.verts) {
    h = mixDouble(mixDouble(h, v.p.x), v.p.y);
    h = mixHash(h, v.kind);
    h = mixDouble(h, v.bulge);
    h = mixDouble(mixDouble(h, v.c1.x), v.c1.y);
    h = mixDouble(mixDouble(h, v.c2.x), v.c2.y);
  }
  return mixHash(h, 0x51ed270b27e5a6cbULL);
}

}  // namespace torlen
