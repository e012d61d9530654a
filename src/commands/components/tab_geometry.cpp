/*
 * Turns the document's tabs into plan rectangles and z ranges for one side and sheet. Direction,
 * width and thickness come first, the length follows from them and the stock edge, and
 * modelTabRegions puts the results together. Plan shapes are mirrored last, for the bottom of a
 * double-sided job. Finding a length or depth can sync the reliefs, so those functions take app as
 * non-const.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/constants.h"
#include "commands/components/components.h"
#include "document/stock.h"
#include "state/app_state.h"
#include "toolpaths/modeltabs/modeltabs.h"

namespace torlen {

namespace {

bool doubleSidedBottom(const AppState& app, std::int64_t side) {
  return side == 1 && app.doc->job.doubleSided;
}

// The polygon seen from the bottom side: mirrored, and reversed so that it stays anticlockwise.
void mirrorForBottom(const AppState& app, Polyline& ring) {
  const Affine2 flip = flipSideTransform(app.doc->job);
  for (Vec2& p : ring) p = applyAffine(flip, p);
  std::reverse(ring.begin(), ring.end());
}

}  // namespace

// A unit vector turned anticlockwise by the angle in degrees: 3, 4 with 90 degrees gives -0.8,
// 0.6. A vector too short to have a direction gives 0, 0.
Vec2 modelTabDirection(const ModelTab& tab) {
  const double len = std::hypot(tab.dx, tab.dy);
  const Vec2 u = len > 1e-9 ? Vec2{tab.dx / len, tab.dy / len} : Vec2{0, 0};
  const double a = tab.angle * kPi / 180;
  const double c = std::cos(a), s = std::sin(a);
  return {c * u.x - s * u.y, s * u.x + c * u.y};
}

double modelTabWidth(const AppState& app, const ModelTab& tab) {
  return tab.width > 0 ? tab.width : app.doc->tabWidth;
}

double modelTabThickness(const AppState& app, const ModelTab& tab) {
  return tab.thickness > 0 ? tab.thickness : app.doc->tabThickness;
}

// Takes the nearest edge ahead. In a stock from 0, 0 to 100, 50, the point 90, 40 and the
// direction 3, 4 give 10 / 0.6 = 16.7 and 10 / 0.8 = 12.5, so 12.5. A point past that edge gives
// 0, and no direction gives infinity.
double distanceToStockEdge(const AppState& app, Vec2 p, Vec2 direction) {
  const double len = std::hypot(direction.x, direction.y);
  if (!(len > 0)) return kInf;
  const Vec2 u{direction.x / len, direction.y / len};
  const Rect stock = stockRect(app.doc->job);
  double best = kInf;
  if (u.x > 1e-9) best = std::min(best, (stock.maxX - p.x) / u.x);
  if (u.x < -1e-9) best = std::min(best, (stock.minX - p.x) / u.x);
  if (u.y > 1e-9) best = std::min(best, (stock.maxY - p.y) / u.y);
  if (u.y < -1e-9) best = std::min(best, (stock.minY - p.y) / u.y);
  return best < 0 ? 0 : best;
}

double modelTabLength(AppState& app, const ModelTab& tab) {
  const double w = modelTabWidth(app, tab);
  const Vec2 centre{tab.x, tab.y};
  const Vec2 direction = modelTabDirection(tab);
  const double e = distanceToStockEdge(app, centre, direction);
  double a = tab.length;
  if (!(a > 0)) {
    const double limit = std::max(app.doc->job.width, app.doc->job.height);
    a = freeRun(modelOutline(app), centre, direction, w, limit);
  }
  // At least half the width, but the stock edge has the last word: width 10, length 3 and an edge
  // 4 away give 4.
  return std::min(e, std::max(a, w / 2));
}

Polyline modelTabOutline(AppState& app, const ModelTab& tab) {
  return orientedRect({tab.x, tab.y}, modelTabDirection(tab), modelTabWidth(app, tab),
                      tab.inward > 0 ? tab.inward : 0, modelTabLength(app, tab));
}

double modelTabDepth(AppState& app, const ModelTab& tab) {
  if (tab.hasTop) return tab.top;
  const double t = modelTabThickness(app, tab);
  if (app.doc->job.doubleSided) return modelTopOfSide(app, 0) - t / 2;
  // Places a tab of a single-sided job on the bottom of the stock.
  return app.doc->job.thickness - t;
}

// The depth runs down from the top, or up from the bottom for the bottom side, so both describe
// the same slab. With the top at zero, a thickness of 20, c = 8 and t = 3, the ranges are -11 to
// -8 and -12 to -9.
std::pair<double, double> modelTabZRange(AppState& app, const ModelTab& tab, std::int64_t side,
                                         bool topAtZero) {
  const double t = modelTabThickness(app, tab);
  const double c = modelTabDepth(app, tab);
  const JobSetup& job = app.doc->job;
  const double top = topAtZero ? 0 : stockTopZ(job);
  const double bottom = topAtZero ? -job.thickness : stockBottomZ(job);
  if (doubleSidedBottom(app, side)) return {bottom + c, bottom + c + t};
  return {top - c - t, top - c};
}

std::vector<ModelTabRegion> modelTabRegions(AppState& app, std::int64_t side, std::int64_t sheet,
                                            bool topAtZero) {
  std::vector<ModelTabRegion> regions;
  // A copy, as calls in the loop take app as non-const.
  const std::vector<ModelTab> tabs = app.doc->modelTabs;
  for (const ModelTab& tab : tabs) {
    if (tab.sheet != sheet) continue;
    ModelTabRegion r;
    r.outline = modelTabOutline(app, tab);
    const double l = modelTabLength(app, tab);
    r.endStrip =
        orientedRect({tab.x, tab.y}, modelTabDirection(tab), modelTabWidth(app, tab), -l, l + 1);
    if (doubleSidedBottom(app, side)) {
      mirrorForBottom(app, r.outline);
      mirrorForBottom(app, r.endStrip);
    }
    r.top = modelTabZRange(app, tab, side, topAtZero).second;
    regions.push_back(std::move(r));
  }
  return regions;
}

}  // namespace torlen
