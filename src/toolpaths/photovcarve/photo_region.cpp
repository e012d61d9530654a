/*
 * Sorts polygon edges into horizontal rows so that an inside test reads one row, and uses that
 * test to find where a segment leaves the region. Building and lookup must derive the row from y0
 * and rowHeight in the same way, or edges would be missed.
 */
#include "toolpaths/photovcarve/photo_region.h"

#include <algorithm>
#include <cmath>

#include "geometry/polygon/polygon.h"

namespace torlen {
namespace {

std::int64_t rowOf(const RowIndex& index, double y, std::int64_t rows) {
  // The highest Y falls one past the end and is clamped into the last row.
  double r = std::floor((y - index.y0) / index.rowHeight);
  return static_cast<std::int64_t>(std::clamp(r, 0.0, static_cast<double>(rows - 1)));
}

}  // namespace

RowIndex buildRowIndex(const PolygonSet& polygons) {
  RowIndex index;
  index.polygons = polygons;
  Rect b = polylinesBounds(polygons);
  if (!(b.minY <= b.maxY)) {
    index.rows.resize(1);
    return index;
  }
  double height = b.maxY - b.minY;
  // A height of 10.3 mm gives 20 rows of 0.515 mm.
  auto rows = static_cast<std::int64_t>(std::clamp(std::trunc(2 * height), 1.0, 4000.0));
  index.y0 = b.minY;
  index.rowHeight = std::max(height / static_cast<double>(rows), 1e-6);
  index.rows.resize(static_cast<std::size_t>(rows));
  for (const Polyline& ring : polygons)
    for (std::size_t i = 0; i < ring.size(); ++i) {
      Vec2 a = ring[i], c = ring[(i + 1) % ring.size()];
      std::int64_t from = rowOf(index, std::min(a.y, c.y), rows);
      std::int64_t to = rowOf(index, std::max(a.y, c.y), rows);
      for (std::int64_t r = from; r <= to; ++r)
        index.rows[static_cast<std::size_t>(r)].push_back({a, c});
    }
  return index;
}

bool rowIndexContains(const RowIndex& index, Vec2 p) {
  double r = std::floor((p.y - index.y0) / index.rowHeight);
  // Points outside are rejected, not clamped; a NaN row fails too.
  if (!(r >= 0 && r < static_cast<double>(index.rows.size()))) return false;
  bool inside = false;
  for (const RowEdge& e : index.rows[static_cast<std::size_t>(r)]) {
    // The half-open comparison counts a vertex shared by two edges once and skips level edges,
    // which would divide by zero below.
    if ((p.y < e.a.y) == (p.y < e.b.y)) continue;
    if (p.x < e.a.x + (p.y - e.a.y) * (e.b.x - e.a.x) / (e.b.y - e.a.y)) inside = !inside;
  }
  return inside;
}

Vec2 boundaryCrossing(const RowIndex& index, Vec2 inside, Vec2 outside) {
  double in = 0, out = 1;
  Vec2 d = outside - inside;
  for (int step = 0; step < 14; ++step) {
    double m = 0.5 * (in + out);
    if (rowIndexContains(index, inside + m * d))
      in = m;
    else
      out = m;
  }
  return inside + in * d;
}

}  // namespace torlen
