/*
 * Runs each Boolean operation as one clipRings call, reached through clipPolygons with a fill rule
 * for each side and a scale. Merging a single set is a union with an empty second set. The path
 * functions differ only in fill rule: flattenAndMerge turns the usable paths into rings and merges
 * them together in one pass.
 */
#include "geometry/polygon/polygon_ops.h"

#include <string>
#include <vector>

#include "base/errors.h"
#include "geometry/path/path.h"
#include "geometry/polygon/clip_engine.h"
#include "geometry/polygon/polyline.h"

namespace torlen {

namespace {

PolygonSet flattenAndMerge(std::span<const Path> paths, double tolerance, FillRule fill) {
  PolygonSet rings;
  std::size_t points = 0;
  for (const Path& path : paths) {
    if (path.verts.size() < 2) continue;
    Polyline line = flattenPath(path, tolerance);
    // Fewer than three points enclose no area; such lines are left out before they count towards
    // the limit.
    if (line.size() <= 2) continue;
    // Stop before the flattened rings outgrow what the engine takes.
    points += line.size();
    // The sum runs over the kept rings together, so many small paths can reach the limit as one
    // long path can; a total of exactly kMaxClipSegments passes.
    if (points > kMaxClipSegments)
      throw ValueError("too many polygon edges to clip (the limit is " +
                       std::to_string(kMaxClipSegments) + ")");
    rings.push_back(std::move(line));
  }
  if (rings.empty()) return {};
  return unionPolygons(rings, fill, kClipScale);
}

}  // namespace

PolygonSet clipPolygons(const PolygonSet& subject, const PolygonSet& clip, ClipOp op,
                        FillRule subjectFill, FillRule clipFill, double scale) {
  return clipRings(subject, clip, {subjectFill, clipFill}, op, scale);
}

PolygonSet unionPolygons(const PolygonSet& set, FillRule fill, double scale) {
  // The clip side has no rings, so its frNonZero decides nothing; only fill shapes the result.
  return clipPolygons(set, {}, coUnion, fill, frNonZero, scale);
}

PolygonSet differencePolygons(const PolygonSet& a, const PolygonSet& b) {
  return clipPolygons(a, b, coDifference, frNonZero, frNonZero, kClipScale);
}

PolygonSet intersectPolygons(const PolygonSet& a, const PolygonSet& b) {
  return clipPolygons(a, b, coIntersection, frNonZero, frNonZero, kClipScale);
}

PolygonSet unionPolygonSets(const PolygonSet& a, const PolygonSet& b) {
  return clipPolygons(a, b, coUnion, frNonZero, frNonZero, kClipScale);
}

PolygonSet xorPolygons(const PolygonSet& a, const PolygonSet& b) {
  return clipPolygons(a, b, coXor, frNonZero, frNonZero, kClipScale);
}

PolygonSet pathsToPolygons(std::span<const Path> paths, double tolerance) {
  return flattenAndMerge(paths, tolerance, frEvenOdd);
}

PolygonSet pathsToPolygonsNonZero(std::span<const Path> paths, double tolerance) {
  return flattenAndMerge(paths, tolerance, frNonZero);
}

double polygonsArea(const PolygonSet& set) {
  double area = 0;
  // Clockwise rings count negative: a 10 by 10 outer ring with a 2 by 2 hole gives 100 - 4 = 96.
  for (const Polyline& ring : set) area += polygonArea(ring);
  return area;
}

}  // namespace torlen
