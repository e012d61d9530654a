/*
 * Maps world points to screen pixels and back through the view's centre, zoom and rectangle, and
 * sets that centre and zoom to frame a box. The zoom commands each build a box and hand it to
 * fitView2D, which alone writes the view here. Its result is then read by the transforms and by
 * the closures made from them. The step search works in the job's units and converts to
 * millimetres at the end, while the drag helpers pass the 2D view's tag to the shared pointer
 * state.
 */
#include "views/view2d/state.h"

#include <array>
#include <cmath>

#include "document/document.h"
#include "document/object_query.h"
#include "document/stock.h"
#include "document/units.h"
#include "ui/core/core.h"

namespace torlen {

namespace {

// Checked before the cast to an integer, which is undefined for a double outside the integer's
// range.
constexpr double kPixelLimit = 2147483648.0;  // 2^31
constexpr double kLeastFitZoom = 1e-6;

bool finiteRect(const Rect& r) {
  return std::isfinite(r.minX) && std::isfinite(r.minY) && std::isfinite(r.maxX) &&
         std::isfinite(r.maxY);
}

double uiScaleOf(const AppState& app) { return app.ui ? app.ui->scale : 1.0; }

// The smaller of the two zooms; one that is not a number gives way to the other.
double fitZoom(double zx, double zy) {
  double zoom = kLeastFitZoom;
  if (std::isnan(zx) && std::isnan(zy)) return zoom;
  if (std::isnan(zx))
    zoom = zy;
  else if (std::isnan(zy))
    zoom = zx;
  else
    zoom = std::min(zx, zy);
  // The floor also catches a negative zoom, which results when the ruler band and margins exceed
  // the view's size.
  return std::max(zoom, kLeastFitZoom);
}

}  // namespace

Vec2 worldToScreen2D(const View2D& view, Vec2 world) {
  const UiRect& r = view.rect;
  return {r.x + r.w / 2 + (world.x - view.center.x) * view.zoom,
          r.y + r.h / 2 - (world.y - view.center.y) * view.zoom};
}

Vec2 screenToWorld2D(const View2D& view, Vec2 screen) {
  const UiRect& r = view.rect;
  return {view.center.x + (screen.x - r.x - r.w / 2) / view.zoom,
          view.center.y - (screen.y - r.y - r.h / 2) / view.zoom};
}

std::function<Vec2(Vec2)> projectView2D(const View2D& view) {
  return [view](Vec2 p) { return worldToScreen2D(view, p); };
}

std::function<Vec2(Vec2)> projectLiveView2D(const AppState& app) {
  // Holds a reference, so the closure must not outlive the application state.
  return [&app](Vec2 p) { return worldToScreen2D(app.view.view2D, p); };
}

std::optional<std::int64_t> screenPixel(double v) {
  // Written as a negated comparison so that NaN, which fails every comparison, is refused too.
  if (!(std::abs(v) <= kPixelLimit)) return std::nullopt;
  return static_cast<std::int64_t>(std::round(v));
}

double rulerBand(const AppState& app) { return 18 * uiScaleOf(app); }

bool view2DNeverFitted(const View2D& view) {
  // Exact comparison works because fitView2D stores these same literals to ask for a later fit.
  return view.center.x == 0 && view.center.y == 0 && view.zoom == 2;
}

void fitView2D(AppState& app, const Rect& box) {
  if (isEmpty(box) || !finiteRect(box)) return;
  View2D& view = app.view.view2D;
  // A view not laid out yet (the welcome page stood in for it) is fitted on its first frame.
  if (!(view.rect.w > 0) || !(view.rect.h > 0)) {
    view.center = {0, 0};
    view.zoom = 2;
    return;
  }
  const double band = app.settings.showRulers ? rulerBand(app) : 0;
  const double margin = 16 * uiScaleOf(app);
  const double zx = (view.rect.w - band - 2 * margin) / std::max(box.maxX - box.minX, 0.001);
  const double zy = (view.rect.h - band - 2 * margin) / std::max(box.maxY - box.minY, 0.001);
  // Set before the centre, whose offset divides by it. With an 18 px band and zoom 2 the centre
  // moves 4.5 mm left and up, putting the box 9 px right and down, in the middle of the free area.
  view.zoom = fitZoom(zx, zy);
  // Halves first: the same value as (min + max) / 2, without overflow near the largest double.
  view.center = {box.minX * 0.5 + box.maxX * 0.5 - band / 2 / view.zoom,
                 box.minY * 0.5 + box.maxY * 0.5 + band / 2 / view.zoom};
}

void zoomExtents2D(AppState& app) {
  if (!app.doc) return;
  Rect box = stockRect(app.doc->job);
  includeRect(box, contentBounds(*app.doc));
  fitView2D(app, box);
}

void zoomToMaterial2D(AppState& app) {
  if (app.doc) fitView2D(app, stockRect(app.doc->job));
}

void zoomToSelection2D(AppState& app) {
  if (!app.doc) return;
  Rect box = selectionBounds(*app.doc);
  if (isEmpty(box)) return;
  // A 100 x 40 mm box grows by 11 mm on each side to 122 x 62; the added 1 keeps a box of no size
  // from staying so.
  const double grow = 0.1 * std::max(box.maxX - box.minX, box.maxY - box.minY) + 1;
  box = {box.minX - grow, box.minY - grow, box.maxX + grow, box.maxY + grow};
  fitView2D(app, box);
}

NiceStep niceStep(const Document& doc, double lengthMm) {
  // Literals, so that every power is the double nearest to it.
  static constexpr std::array<double, 14> kPowers = {1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2,
                                                     1e3,  1e4,  1e5,  1e6,  1e7, 1e8, 1e9};
  // Shrunk slightly so that a length rounding has left just above a step still gets that step.
  const double target = 0.999999999 * toUserUnits(doc.job, lengthMm);
  NiceStep step{0, 1e10, 1};
  // Candidates rise through 1, 2 and 5 times each power, so the first match is the smallest: a
  // target of 30 passes 10 and 20 and takes 50. NaN matches none and keeps the 1e10 fallback.
  for (double a : kPowers) {
    if (a >= target) {
      step = {0, a, 1};
      break;
    }
    if (2 * a >= target) {
      step = {0, 2 * a, 2};
      break;
    }
    if (5 * a >= target) {
      step = {0, 5 * a, 5};
      break;
    }
  }
  step.stepMm = fromUserUnits(doc.job, step.stepUnits);
  return step;
}

void includeRect(Rect& r, const Rect& other) {
  if (isEmpty(other) || !finiteRect(other)) return;
  r = unionRects(r, other);
}

View2DDrag drag2D(const AppState& app) {
  return static_cast<View2DDrag>(viewDragOf(app.pointer, dv2D));
}

void beginDrag2D(AppState& app, View2DDrag drag) { beginViewDrag(app.pointer, dv2D, drag); }

bool endDrag2D(AppState& app) { return endViewDrag(app.pointer, dv2D); }

bool viewDragActive(const AppState& app) { return app.pointer.viewDrag != 0; }

}  // namespace torlen
