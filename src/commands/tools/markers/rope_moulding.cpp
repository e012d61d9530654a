/*
 * Turns a point in the view into a crossing of the rope or a corner of the moulding rail, and
 * flips how that one is made. Crossings are worked out from the picked drive curves and kept until
 * the text key of their inputs changes; corners are collected afresh on each call from the
 * selected objects other than the boundary. Both lists go through the same nearest-item search,
 * whose result is an index or -1. The two editing functions change the settings in the app state,
 * report the new state and ask for a redraw.
 */
#include <cmath>
#include <string>

#include "commands/components/build/build.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "commands/tools/markers/markers.h"
#include "document/object_query.h"
#include "state/app_state.h"
#include "toolpaths/moulding/moulding_params.h"

namespace torlen {

namespace {

// The last list of crossings with the text of what it was worked out from. UI thread only. A
// pure cache: the key spells out every input, so it cannot answer for other curves or settings.
struct RopeCrossingCache {
  std::string key;
  std::vector<RopeCrossing> crossings;
  bool set = false;
};
RopeCrossingCache gRopeCrossings;

// std::to_string writes six decimals, so 2.5 is added as "2.500000,".
void appendNumber(std::string& key, double v) {
  key += std::to_string(v);
  key += ',';
}

// Any further input that findRopeCrossings comes to depend on must be added here too, or the cache
// would return a list made for the old value. With width 2.5, round corners and no picks the key
// starts with the mode name and then "|2.500000,r|0|".
std::string ropeCrossingKey(const RopeParams& rope, const std::vector<Path>& curves) {
  std::string key = crossingModeName(rope.crossings) + '|';
  appendNumber(key, rope.width);
  key += rope.roundCorners ? "r|" : "s|";
  key += std::to_string(rope.picks.size()) + '|';
  for (const RopePick& pick : rope.picks) {
    appendNumber(key, pick.x);
    appendNumber(key, pick.y);
    key += pick.laterOver ? "1;" : "0;";
  }
  for (const Path& curve : curves) {
    // The vertex count and the closed flag lead each curve, so a closed curve of four vertices
    // starts with "|4c:" and the same points left open give another key.
    key += '|' + std::to_string(curve.verts.size()) + (curve.closed ? "c:" : "o:");
    for (const Vertex& v : curve.verts) {
      appendNumber(key, v.p.x);
      appendNumber(key, v.p.y);
      key += std::to_string(static_cast<int>(v.kind)) + ',';
      // Bulge and both control points go in whatever the kind of segment is; at worst a change to
      // one that has no effect costs a needless recalculation.
      appendNumber(key, v.bulge);
      appendNumber(key, v.c1.x);
      appendNumber(key, v.c1.y);
      appendNumber(key, v.c2.x);
      appendNumber(key, v.c2.y);
      key += ';';
    }
  }
  return key;
}

// The index of the point nearest to p within radius, a later one winning ties; -1 none.
template <typename List, typename PointOf>
std::int64_t nearestWithin(const List& items, Vec2 p, double radius, PointOf pointOf) {
  // The limit starts at the radius and shrinks to each accepted distance. With radius 5 and
  // distances 3, 4 and 3, item 0 is taken, item 1 fails against 3, and item 2 wins the tie. A
  // distance that is not a number fails the comparison and is passed over.
  std::int64_t best = -1;
  double bestDistance = radius;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Vec2 q = pointOf(items[i]);
    const double d = std::hypot(q.x - p.x, q.y - p.y);
    if (d <= bestDistance) {
      best = static_cast<std::int64_t>(i);
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace

std::vector<std::int64_t> ropeCurveIds(const AppState& app) { return app.sweepPicks.driveCurves; }

std::vector<Path> ropeCurves(AppState& app) {
  if (!app.doc) return {};
  return pickedDriveCurves(app);
}

// Returns a copy, so a caller can go on using its list while the picks change and the cache is
// refilled.
std::vector<RopeCrossing> ropeCrossings(AppState& app) {
  const std::vector<Path> curves = ropeCurves(app);
  const RopeParams& rope = app.sweepPicks.rope;
  std::string key = ropeCrossingKey(rope, curves);
  if (!gRopeCrossings.set || key != gRopeCrossings.key) {
    // Without curves the search is not called and the empty list is cached like any other result.
    gRopeCrossings.crossings =
        curves.empty() ? std::vector<RopeCrossing>{} : findRopeCrossings(curves, rope);
    // Stored only after the list is in place: if findRopeCrossings throws, the old key and the old
    // list still belong together.
    gRopeCrossings.key = std::move(key);
    gRopeCrossings.set = true;
  }
  return gRopeCrossings.crossings;
}

// The index counts into the list ropeCrossings gives for the present curves and settings, so it
// holds only until one of them changes.
std::int64_t pickRopeCrossing(AppState& app, Vec2 point, double radius) {
  return nearestWithin(ropeCrossings(app), point, radius,
                       [](const RopeCrossing& c) { return c.point; });
}

// The order is by object, then path, then corner along the path, and pickMouldingCorner returns
// indices in that order. Without a boundary object the list is empty.
std::vector<MouldingRailCorner> mouldingCorners(AppState& app) {
  std::vector<MouldingRailCorner> out;
  const BoundarySplit split = selectionWithBoundary(app);
  if (!split.last) return out;
  for (const DocObjectPtr& object : split.others)
    for (const Path& path : objectPaths(*object))
      for (const RailCornerPoint& corner : pathCorners(path))
        out.push_back({corner.point, corner.inside});
  return out;
}

std::int64_t pickMouldingCorner(AppState& app, Vec2 point, double radius) {
  return nearestWithin(mouldingCorners(app), point, radius,
                       [](const MouldingRailCorner& c) { return c.point; });
}

bool swapCrossingAt(AppState& app, Vec2 point, double radius) {
  const std::vector<RopeCrossing> crossings = ropeCrossings(app);
  const std::int64_t i =
      nearestWithin(crossings, point, radius, [](const RopeCrossing& c) { return c.point; });
  if (i < 0) return false;
  const RopeCrossing& crossing = crossings[static_cast<std::size_t>(i)];
  togglePick(app.sweepPicks.rope, crossing);
  // The crossing is from the list taken before the toggle, so laterOver still holds the old state:
  // if the later pass was over, the earlier one is now. The changed pick alters the key, and the
  // next ropeCrossings call works the list out again.
  showStatus(app, std::string("Crossing: the ") + (crossing.laterOver ? "earlier" : "later") +
                      " pass goes over");
  app.redrawRequest = true;
  return true;
}

bool toggleCornerAt(AppState& app, Vec2 point, double radius) {
  const std::vector<MouldingRailCorner> corners = mouldingCorners(app);
  const std::int64_t i =
      nearestWithin(corners, point, radius, [](const MouldingRailCorner& c) { return c.point; });
  if (i < 0) return false;
  const MouldingRailCorner& corner = corners[static_cast<std::size_t>(i)];
  MouldingParams& params = app.toolpathForm.moulding;
  // Read before any record changes, since both the new value and the status text are its opposite.
  const bool sharp = cornerIsSharp(params, corner.point);
  bool matched = false;
  // Runs on after a match so that several records at one corner end up alike. A record at (10.005,
  // 20) counts as the corner at (10, 20), being 0.005 away; only when none lies within 0.01 is a
  // new one added.
  for (MouldingCorner& c : params.corners)
    if (std::hypot(c.x - corner.point.x, c.y - corner.point.y) <= 0.01) {
      c.sharp = !sharp;
      matched = true;
    }
  if (!matched) params.corners.push_back({corner.point.x, corner.point.y, !sharp});
  showStatus(app, std::string(corner.inside ? "Inside" : "Outside") +
                      " corner: " + (sharp ? "round" : "sharp"));
  app.redrawRequest = true;
  return true;
}

}  // namespace torlen
