#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "geometry/core/core.h"
#include "geometry/path/path.h"

namespace torlen {

// Placing and sizing model tabs: small rectangles standing out from a part's outline towards the
// stock. Polygons are closed point sequences, the last point joining the first; an anticlockwise
// polygon (positive area) has its outside to the right of its edges.

// The nearest outline point found: its edge's outward unit normal and the distance. Nothing
// found: false, (0, 0), (0, 0), +infinity.
struct OutlineHit {
  bool found = false;
  Vec2 point;
  Vec2 normal;
  double distance = std::numeric_limits<double>::infinity();
};

// Where a tab attaches: a point of an outer outline and the outward unit normal there.
struct TabSite {
  Vec2 point;
  Vec2 direction;
};

// The rectangle of the given width about the line through c along v, from behind c to ahead
// of it; never clockwise. Four copies of c for a direction of no length.
std::vector<Vec2> orientedRect(Vec2 c, Vec2 v, double width, double behind, double ahead);

// The least distance from p to an edge of the polygons (a one-point polygon: to its point);
// +infinity for none.
double distToPolygons(std::span<const Polyline> polygons, Vec2 p);

// How far a tab of the width may run from p along v before another outline comes closer than
// 0.7 of the run: probes every max(width / 4, 0.5) from the width out, up to the limit. A width
// that is not a finite number above 0 gives 0.001; a limit that is not finite counts as 30.
double freeRun(std::span<const Polyline> polygons, Vec2 p, Vec2 v, double width, double limit);

// The nearest point on the polygons' edges (polygons of more than 2 points) with its edge's
// outward normal.
OutlineHit nearestOutlinePoint(std::span<const Polyline> polygons, Vec2 p);

// The polygons (more than 2 points, area above 1e-9) that no larger one holds: the parts' outer
// outlines, in their order.
std::vector<Polyline> outerPolygons(std::span<const Polyline> polygons);

// The outward unit normal of a -> b on the polygon, by its orientation; (0, 0) for a and b
// within 1e-9.
Vec2 outwardNormal(std::span<const Vec2> polygon, Vec2 a, Vec2 b);

// freeRun from a root point c along v when both sides of the tab's root lie inside the part;
// 0.001 at a corner or a narrow piece.
double tabFreeLength(std::span<const Polyline> polygons, Vec2 c, Vec2 v, double width,
                     double limit);

// count tabs spread evenly round the outer outlines, each near its share of the perimeter where
// its free run is longest. None below 1, for outlines of no length or a width that is not
// finite; ValueError "Tabs: more than 10000 tabs on one loop" above kMaxTabsPerLoop.
std::vector<TabSite> autoPlaceTabs(std::span<const Polyline> polygons, std::int64_t count,
                                   double width, double limit);

}  // namespace torlen
