/*
 * Turns closed paths into polygons and sorts these into islands that can be cut one after another.
 * The sign of a ring's area decides its role: positive is an outer boundary, anything else a hole.
 * orderIslands builds on groupIslands and visits the results by their first points.
 */
#include "toolpaths/generators/islands.h"

#include <cmath>

#include "geometry/polygon/polygon.h"
#include "toolpaths/generators/pass_depths.h"

namespace torlen {

PolygonSet closedPathsToPolygons(std::span<const Path> paths, double tolerance) {
  std::vector<Path> closed;
  for (const Path& p : paths)
    if (p.closed && p.verts.size() > 2) closed.push_back(p);
  return pathsToPolygons(closed, tolerance);
}

std::vector<PolygonSet> groupIslands(const PolygonSet& polygons) {
  std::vector<int> outers, holes;
  std::vector<double> area(polygons.size());
  for (std::size_t i = 0; i < polygons.size(); ++i) {
    area[i] = polygonArea(polygons[i]);
    (area[i] > 0 ? outers : holes).push_back(static_cast<int>(i));
  }
  if (polygons.empty()) return {};
  if (outers.size() < 2) return {polygons};
  std::vector<PolygonSet> islands;
  // Stays parallel to outers, so the owner index found below fits both lists.
  islands.reserve(outers.size());
  for (int o : outers) islands.push_back({polygons[o]});
  for (int h : holes) {
    std::size_t owner = 0;
    double best = INFINITY;
    if (!polygons[h].empty()) {
      for (std::size_t k = 0; k < outers.size(); ++k) {
        double a = std::abs(area[outers[k]]);
        // The smallest containing outer wins: a hole inside outers of area 100 and 20 joins the
        // one of 20, which matters when islands are nested.
        if (a < best && pointInPolygon(polygons[outers[k]], polygons[h].front()))
          best = a, owner = k;
      }
    }
    islands[owner].push_back(polygons[h]);
  }
  return islands;
}

std::vector<PolygonSet> orderIslands(const PolygonSet& polygons, const CutOrderOptions& cutOrder,
                                     Vec2 start) {
  if (!cutOrder.areaFirst) return {polygons};
  std::vector<PolygonSet> islands;
  std::vector<Vec2> firsts;
  for (PolygonSet& island : groupIslands(polygons)) {
    // Skipping islands without a first point keeps front() valid and both lists at matching
    // indices, which the order below relies on.
    if (island.empty() || island.front().empty()) continue;
    firsts.push_back(island.front().front());
    islands.push_back(std::move(island));
  }
  std::vector<PolygonSet> ordered;
  ordered.reserve(islands.size());
  for (int i : nearestOrder(firsts, start)) ordered.push_back(std::move(islands[i]));
  return ordered;
}

}  // namespace torlen
