#pragma once

#include <span>
#include <vector>

#include "geometry/path/path.h"
#include "toolpaths/cutorder/cutorder.h"

namespace torlen {

// The closed paths of more than 2 vertices flattened within tolerance and merged even-odd, so a
// path inside another becomes its hole; open and shorter paths are ignored.
PolygonSet closedPathsToPolygons(std::span<const Path> paths, double tolerance);

// Islands, each an outer boundary followed by its holes: every hole joins the smallest outer
// containing its first point (the first outer when none does). Fewer than 2 outers give one
// island of every polygon in input order.
std::vector<PolygonSet> groupIslands(const PolygonSet& polygons);

// With areaFirst, the islands nearest first from start (by the first point of each outer);
// otherwise one group of every polygon.
std::vector<PolygonSet> orderIslands(const PolygonSet& polygons, const CutOrderOptions& cutOrder,
                                     Vec2 start);

}  // namespace torlen
