#pragma once

// shapely answers about nests and item outlines, each in one Python run.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/nest/nest_steps.h"
#include "support/test_support.h"

namespace torlen::test {

// A polygon set as "count" then per ring "points x y ...".
inline void writePolygonSet(std::ostream& out, const PolygonSet& set) {
  out << set.size() << '\n';
  for (const Polyline& ring : set) {
    out << ring.size();
    for (Vec2 p : ring) out << ' ' << p.x << ' ' << p.y;
    out << '\n';
  }
}

// Reads the sets back; a set is the even-odd area of its rings, and outer()
// the union of its anticlockwise rings.
inline constexpr const char* kReadPolygonSetsPy = R"(
import sys
from shapely.geometry import Polygon
from shapely.ops import unary_union

def read_sets(path):
    tokens = open(path).read().split()
    pos = 0
    sets = []
    while pos < len(tokens):
        count = int(tokens[pos]); pos += 1
        rings = []
        for _ in range(count):
            n = int(tokens[pos]); pos += 1
            rings.append([(float(tokens[pos + 2 * k]), float(tokens[pos + 2 * k + 1]))
                          for k in range(n)])
            pos += 2 * n
        sets.append(rings)
    return sets

def signed_area(ring):
    return sum(ring[i][0] * ring[(i + 1) % len(ring)][1] - ring[(i + 1) % len(ring)][0] * ring[i][1]
               for i in range(len(ring))) / 2

def area_of(rings):
    geom = Polygon()
    for ring in rings:
        if len(ring) >= 3:
            geom = geom.symmetric_difference(Polygon(ring).buffer(0))
    return geom

def outer(rings):
    return unary_union([Polygon(r).buffer(0) for r in rings if len(r) >= 3 and signed_area(r) > 0])
)";

inline std::string runShapely(const std::vector<PolygonSet>& sets, const std::string& body) {
  TempDir dir;
  std::ofstream data(dir / "sets.txt");
  data.precision(17);
  for (const PolygonSet& set : sets) writePolygonSet(data, set);
  data.close();
  std::ofstream script(dir / "oracle.py");
  script << kReadPolygonSetsPy << "\nsets = read_sets(sys.argv[1])\n" << body;
  script.close();
  return runOrFail(std::string(kSystemPython) + " " + shellQuote((dir / "oracle.py").string()) +
                   " " + shellQuote((dir / "sets.txt").string()));
}

// The smallest distances shapely measures in a nest.
struct NestGaps {
  double spacing = 1e300;  // between two parts on one sheet
  double border = 1e300;   // from a part to the sheet's boundary
  bool inside = true;      // every part lies within the sheet
};

// Every placed part's outline mapped by its placement, against the sheet and
// the other parts of its sheet.
inline NestGaps shapelyNestGaps(const PolygonSet& sheet, const std::vector<PolygonSet>& parts,
                                const NestResult& result) {
  std::vector<PolygonSet> sets{sheet};
  std::ostringstream sheetsOf;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    if (!result.placements[p].placed) continue;
    sets.push_back(transformPolylines(parts[p], result.placements[p].transform));
    sheetsOf << result.sheetOf[p] << ',';
  }
  const std::string body = "sheet_of = [" + sheetsOf.str() + R"(]
sheet = area_of(sets[0])
parts = [area_of(s) for s in sets[1:]]
spacing = 1e300
border = 1e300
inside = 1
for i, p in enumerate(parts):
    if not sheet.buffer(1e-6).contains(p):
        inside = 0
    border = min(border, p.distance(sheet.boundary))
    for j in range(i + 1, len(parts)):
        if sheet_of[i] == sheet_of[j]:
            spacing = min(spacing, p.distance(parts[j]))
print(repr(spacing), repr(border), inside)
)";
  std::istringstream out(runShapely(sets, body));
  NestGaps gaps;
  int inside = 0;
  out >> gaps.spacing >> gaps.border >> inside;
  gaps.inside = inside != 0;
  return gaps;
}

// For each pair (a, b): |outer(a)|, |outer(b)| and |outer(a) and outer(b)|.
struct OuterAreas {
  double a = 0;
  double b = 0;
  double common = 0;
};

inline std::vector<OuterAreas> shapelyOuterAreas(
    const std::vector<std::pair<PolygonSet, PolygonSet>>& pairs) {
  std::vector<PolygonSet> sets;
  for (const auto& [a, b] : pairs) {
    sets.push_back(a);
    sets.push_back(b);
  }
  std::istringstream out(runShapely(sets, R"(
for k in range(0, len(sets), 2):
    a = outer(sets[k]); b = outer(sets[k + 1])
    print(repr(a.area), repr(b.area), repr(a.intersection(b).area))
)"));
  std::vector<OuterAreas> areas;
  for (OuterAreas x; out >> x.a >> x.b >> x.common;) areas.push_back(x);
  EXPECT_EQ(areas.size(), pairs.size());
  return areas;
}

// The containment rule on shapely's areas.
inline bool insideByAreas(const OuterAreas& x) {
  return x.a > 1e-9 && x.a < 0.999 * x.b && x.common >= 0.5 * x.a;
}

}  // namespace torlen::test
