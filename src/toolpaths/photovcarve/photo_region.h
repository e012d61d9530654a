#pragma once

#include <cstdint>
#include <vector>

#include "geometry/path/path.h"

namespace torlen {

// The region a Photo V-Carve cuts inside, its edges sorted into horizontal rows so that an
// inside test reads only the edges of one row.
struct RowEdge {
  Vec2 a;
  Vec2 b;
};

struct RowIndex {
  PolygonSet polygons;
  double y0 = 0;                           // the region's lowest Y
  double rowHeight = 1;                    // at least 1e-6
  std::vector<std::vector<RowEdge>> rows;  // every edge whose Y range touches the row
};

// About two rows a mm of the region's height, 1 .. 4000 rows; closing edges included.
RowIndex buildRowIndex(const PolygonSet& polygons);
// Even-odd inside test through the point's row; false outside the rows.
bool rowIndexContains(const RowIndex& index, Vec2 point);
// The point where the segment from inside to outside leaves the region, by 14 bisection steps:
// inside, within 2^-14 of the segment's length from the boundary.
Vec2 boundaryCrossing(const RowIndex& index, Vec2 inside, Vec2 outside);

}  // namespace torlen
