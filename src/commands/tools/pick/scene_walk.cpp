#include <algorithm>
#include <cmath>

#include "commands/tools/pick/pick.h"
#include "document/object_query.h"

namespace torlen {

namespace {

void growBox(Rect& r, Vec2 p) {
  r.minX = std::min(r.minX, p.x);
  r.minY = std::min(r.minY, p.y);
  r.maxX = std::max(r.maxX, p.x);
  r.maxY = std::max(r.maxY, p.y);
}

}  // namespace

bool floorCellIndex(double v, std::int64_t& out) {
  const double f = std::floor(v);
  if (!std::isfinite(f) || std::abs(f) > 4611686018427387904.0) return false;
  out = static_cast<std::int64_t>(f);
  return true;
}

Rect coarsePathBounds(const Path& path) {
  Rect r = emptyRect();
  const std::size_t n = path.verts.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vertex& v = path.verts[i];
    growBox(r, v.p);
    const bool hasSegment = i + 1 < n || path.closed;
    if (!hasSegment) continue;
    if (v.kind == skBezier) {
      growBox(r, v.c1);
      growBox(r, v.c2);
    } else if (v.kind == skArc) {
      // An arc of bulge b over a chord c stays within the chord's box grown by c |b|: by its
      // sagitta |b| c / 2 up to a half circle, by twice its radius, at most c |b|, beyond.
      const Vec2 next = path.verts[(i + 1) % n].p;
      const double grow = length(next - v.p) * std::abs(v.bulge);
      growBox(r, {std::min(v.p.x, next.x) - grow, std::min(v.p.y, next.y) - grow});
      growBox(r, {std::max(v.p.x, next.x) + grow, std::max(v.p.y, next.y) + grow});
    }
  }
  return r;
}

Rect coarseObjectBounds(const DocObject& object) {
  if (object.kind == okBitmap) return bitmapRect(object);
  Rect r = emptyRect();
  forEachObjectPath(object, [&](const Path& path) { r = unionRects(r, coarsePathBounds(path)); });
  return r;
}

ObjectFilter::ObjectFilter(const Document& doc, bool unlockedOnly) : doc_(doc) {
  for (const LayerPtr& layer : doc.layers)
    layers_.push_back({layer->id, layer->visible && (!unlockedOnly || !layer->locked)});
}

bool ObjectFilter::operator()(const DocObject& object) const {
  if (object.sheet != doc_.activeSheet) return false;
  if (doc_.job.doubleSided && object.side != doc_.activeSide) return false;
  if (layers_.empty()) return true;
  for (const LayerRule& rule : layers_)
    if (rule.id == object.layer) return rule.usable;
  return layers_.front().usable;  // an unknown id takes the first layer
}

}  // namespace torlen
