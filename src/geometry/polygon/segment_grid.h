#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "geometry/path/path.h"

namespace torlen {

// A uniform grid of the edges of a polygon set for distance and nearest-edge
// queries. An edge is listed in every cell that its path comes near, so a
// long edge costs cells in proportion to its length, not to its box.
struct SegmentGrid {
  double cell = 1;     // edge length of a square cell
  double originX = 0;  // corner of cell (0, 0), one cell below and left of the set
  double originY = 0;
  std::int64_t nx = 0;  // cells across and up, at least 2 each
  std::int64_t ny = 0;
  // Edge indices of cell (ix, iy) are cellEdges[cellStart[c] .. cellStart[c + 1])
  // with c = ix + iy nx, in increasing order.
  std::vector<std::int64_t> cellStart;
  std::vector<std::int32_t> cellEdges;
  std::vector<Vec2> segStart;  // edge k runs from segStart[k] to segEnd[k]
  std::vector<Vec2> segEnd;
  // Per edge, the cell ranges of its bounding box (ix0, iy0, ix1, iy1): a query
  // measures an edge only when its box meets the query's cells, and ties go to
  // the edge whose box comes first in the row-major scan.
  std::vector<std::array<std::int32_t, 4>> boxCells;
};

struct GridHit {
  double distance = std::numeric_limits<double>::infinity();
  std::int64_t edge = -1;
};

// Indexes every edge of every ring, closing edges included. The cell is
// max(cellHint, larger extent / 256), at least 1e-6. Edges with a non-finite
// coordinate are kept in the edge list but measure nowhere. More than 2^31 - 1
// edges raise ValueError.
SegmentGrid buildSegmentGrid(std::span<const Polyline> set, double cellHint);

// The same for the edges of one open polyline, p[i] -> p[i + 1].
SegmentGrid buildSegmentGridOpen(std::span<const Vec2> polyline, double cellHint);

// The distance from p to the nearest edge when strictly below maxDist, else +inf.
double gridDistance(const SegmentGrid& grid, Vec2 p, double maxDist);
// True when gridDistance(grid, p, maxDist) is finite; stops at the first edge.
bool gridHasEdgeWithin(const SegmentGrid& grid, Vec2 p, double maxDist);
// The nearest edge strictly within maxDist, or (+inf, -1).
GridHit gridNearest(const SegmentGrid& grid, Vec2 p, double maxDist);
// The nearest edge, searching at 2, 4, 8, ... cells until one is found and up
// to the first radius beyond cell max(nx, ny) 2 + 1; (+inf, -1) when none is.
GridHit gridNearestAny(const SegmentGrid& grid, Vec2 p);
// (segStart[k], segEnd[k]); an index outside the edges raises IndexError.
std::pair<Vec2, Vec2> gridSegment(const SegmentGrid& grid, std::int64_t k);

}  // namespace torlen
