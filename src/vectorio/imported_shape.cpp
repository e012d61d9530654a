/*
 * Tests imported contours for infinities and NaNs and erases those that hold one; control points
 * and bulges count even on straight segments, since the test does not look at a vertex's kind.
 */
#include "vectorio/imported_shape.h"

#include <algorithm>
#include <cmath>

namespace torlen {

namespace {

bool isFiniteShapePoint(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

bool isFinitePath(const Path& path) {
  return std::all_of(path.verts.begin(), path.verts.end(), [](const Vertex& v) {
    return isFiniteShapePoint(v.p) && isFiniteShapePoint(v.c1) && isFiniteShapePoint(v.c2) &&
           std::isfinite(v.bulge);
  });
}

void dropNonFiniteShapes(std::vector<ImportedShape>& shapes) {
  std::erase_if(shapes, [](const ImportedShape& s) { return !isFinitePath(s.path); });
}

}  // namespace torlen
