/*
 * Builds paths and bare objects for tests without going through a document. The caller picks the
 * ids and no document's nextId moves, so an object put into a document needs an id that is still
 * free there.
 */
#pragma once

// Small design objects for the document's tests.

#include <initializer_list>
#include <memory>
#include <utility>

#include "document/document.h"
#include "geometry/path/path.h"

namespace torlen::test {

inline Path polygonPath(std::initializer_list<Vec2> points, bool closed = true) {
  std::vector<Vec2> pts(points);
  return pathFromPoints(pts, closed);
}

// squarePath(2, 0, 1) lists (2,0), (3,0), (3,1), (2,1).
inline Path squarePath(double x, double y, double side) {
  return polygonPath({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
}

inline DocObjectPtr pathObject(std::int64_t id, Path path) {
  auto o = std::make_shared<DocObject>();
  o->id = id;
  o->kind = okPath;
  o->path = std::move(path);
  return o;
}

// The children stay shared with any pointers the caller kept.
inline DocObjectPtr groupObject(std::int64_t id, std::vector<DocObjectPtr> children) {
  auto o = std::make_shared<DocObject>();
  o->id = id;
  o->kind = okGroup;
  o->children = std::move(children);
  return o;
}

// Sets only the placement; no bitmap is assigned.
inline DocObjectPtr bitmapObject(std::int64_t id, Vec2 origin, Vec2 size) {
  auto o = std::make_shared<DocObject>();
  o->id = id;
  o->kind = okBitmap;
  o->origin = origin;
  o->size = size;
  return o;
}

}  // namespace torlen::test
