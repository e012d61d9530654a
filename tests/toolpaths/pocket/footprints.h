#pragma once

// Oracle: shapely. The cutting moves of each level buffered by their tool's radius, against the
// region's own buffers.

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/path/path.h"
#include "toolpaths/toolpath.h"
#include "toolpaths/toolpath_fixtures.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen::test {

// The straight pieces (arcs linearised) of the toolpath's cutting moves that run level at z, as
// [radius, x1, y1, x2, y2].
inline nlohmann::json levelSegments(const Toolpath& tp, double z, double radius,
                                    std::size_t fromMove = 0) {
  nlohmann::json out = nlohmann::json::array();
  Vec3 at = toolpathHome(tp);
  std::vector<IndexedMove> moves = linearizedMovesIndexed(tp, 0.002);
  for (const IndexedMove& m : moves) {
    Vec3 end = moveEnd(m.move);
    if (m.move.kind != mkRapid && static_cast<std::size_t>(m.index) >= fromMove &&
        std::abs(at.z - z) < 1e-6 && std::abs(end.z - z) < 1e-6)
      out.push_back({radius, at.x, at.y, end.x, end.y});
    at = end;
  }
  return out;
}

// For each check {"segs", "inside": a, "cover": [a, r]}: how far the buffered segments reach
// past region.buffer(-a) and the fraction of region.buffer(-(a + r)).buffer(r) they
// leave uncovered. For each {"lines", "ring": d}: the Hausdorff distance between the lines and
// the boundary of region.buffer(-d).
inline constexpr const char* kFootprintScript = R"(
import json, sys
from shapely.geometry import Polygon, LineString, Point
from shapely.ops import unary_union
data = json.load(open(sys.argv[1]))
region = Polygon()
for ring in data['region']:
    region = region.symmetric_difference(Polygon(ring))
R = 32
for c in data['checks']:
    if 'segs' in c:
        parts = []
        for r, x1, y1, x2, y2 in c['segs']:
            if abs(x1 - x2) + abs(y1 - y2) < 1e-12:
                parts.append(Point(x1, y1).buffer(r, resolution=R))
            else:
                parts.append(LineString([(x1, y1), (x2, y2)]).buffer(r, resolution=R))
        foot = unary_union(parts) if parts else Polygon()
        inner = region.buffer(-c['inside'], resolution=R)
        rings = [foot] if foot.geom_type == 'Polygon' else list(foot.geoms)
        out = 0.0
        for g in rings:
            if g.is_empty: continue
            for ring in [g.exterior] + list(g.interiors):
                for x, y in ring.coords:
                    out = max(out, inner.distance(Point(x, y)))
        a, r = c['cover']
        reach = region.buffer(-(a + r), resolution=R).buffer(r, resolution=R)
        miss = reach.difference(foot).area / reach.area if reach.area > 0 else 0
        print(out, miss)
    else:
        lines = unary_union([LineString(l) for l in c['lines']])
        wall = region.buffer(-c['ring'], resolution=R).boundary
        print(lines.hausdorff_distance(wall))
)";

struct FootprintResult {
  double outside = 0;
  double uncovered = 0;
  double hausdorff = 0;
};

inline std::vector<FootprintResult> footprints(const PolygonSet& region,
                                               const nlohmann::json& checks) {
  nlohmann::json rings = nlohmann::json::array();
  for (const Polyline& ring : region) {
    nlohmann::json r = nlohmann::json::array();
    for (Vec2 p : ring) r.push_back({p.x, p.y});
    rings.push_back(r);
  }
  nlohmann::json input{{"region", rings}, {"checks", checks}};
  std::istringstream out(runPythonOracle(kFootprintScript, input.dump()));
  std::vector<FootprintResult> results;
  for (const auto& c : checks) {
    FootprintResult f;
    if (c.contains("segs"))
      out >> f.outside >> f.uncovered;
    else
      out >> f.hausdorff;
    results.push_back(f);
  }
  return results;
}

}  // namespace torlen::test
