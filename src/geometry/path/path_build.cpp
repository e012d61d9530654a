/*
 * Builds paths vertex by vertex and answers simple queries on them. A segment's shape is kept in
 * the vertex it starts from, so each building step first rewrites the last vertex and then appends
 * the end point as a plain line vertex. In a closed path the last vertex describes the segment
 * back to the first.
 */
#include "geometry/path/path_build.h"

#include <cmath>

#include "base/errors.h"

namespace torlen {

namespace {

const Vertex& vertexAt(const Path& path, int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= path.verts.size()) {
    throw IndexError("vertex index outside the path");
  }
  return path.verts[static_cast<std::size_t>(i)];
}

}  // namespace

Path newPath(bool closed) {
  Path path;
  path.closed = closed;
  return path;
}

void addVertex(Path& path, Vec2 p) { path.verts.push_back(Vertex{p, skLine, 0, {}, {}}); }

void lineTo(Path& path, Vec2 p) {
  if (!path.verts.empty()) path.verts.back().kind = skLine;
  addVertex(path, p);
}

void arcTo(Path& path, Vec2 p, double bulge) {
  if (!path.verts.empty()) {
    // Not used after addVertex, whose push_back may move the vertices.
    Vertex& last = path.verts.back();
    if (std::abs(bulge) < 1e-12) {
      last.kind = skLine;
    } else {
      last.kind = skArc;
      last.bulge = bulge;
    }
  }
  addVertex(path, p);
}

void bezierTo(Path& path, Vec2 c1, Vec2 c2, Vec2 p) {
  if (!path.verts.empty()) {
    Vertex& last = path.verts.back();
    last.kind = skBezier;
    last.c1 = c1;
    last.c2 = c2;
  }
  addVertex(path, p);
}

void quadTo(Path& path, Vec2 ctrl, Vec2 p) {
  if (path.verts.empty()) {
    addVertex(path, p);
    return;
  }
  Vec2 s = path.verts.back().p;
  // Degree elevation: the cubic's control points lie 2/3 of the way from
  // each end towards the quadratic's control point.
  bezierTo(path, s + (ctrl - s) * 0.6666666666666666, p + (ctrl - p) * 0.6666666666666666, p);
}

void closePath(Path& path) {
  std::size_t n = path.verts.size();
  if (n > 1) {
    Vec2 first = path.verts.front().p, last = path.verts.back().p;
    if (equalWithin(last, first, 1e-7)) {
      // Of (0,0), (4,0), (4,3), (0,0) the fourth point goes, and the third vertex's segment, its
      // shape unchanged, now ends at the first.
      path.verts.pop_back();
    }
  }
  path.closed = true;
}

Path pathFromPoints(std::span<const Vec2> points, bool closed) {
  Path path;
  path.verts.reserve(points.size());
  for (Vec2 p : points) lineTo(path, p);
  if (closed) closePath(path);
  return path;
}

int segmentCount(const Path& path) {
  int n = static_cast<int>(path.verts.size());
  if (n < 2) return 0;
  return path.closed ? n : n - 1;
}

Vec2 firstPoint(const Path& path) { return vertexAt(path, 0).p; }

Vec2 endPoint(const Path& path) {
  if (path.closed) return vertexAt(path, 0).p;
  // An empty path asks for index -1, which vertexAt refuses.
  return vertexAt(path, static_cast<int>(path.verts.size()) - 1).p;
}

Vec2 nextVertexPoint(const Path& path, int i) {
  // Called for its range check, which also keeps an empty path from reaching the modulo by zero.
  vertexAt(path, i);
  return path.verts[(static_cast<std::size_t>(i) + 1) % path.verts.size()].p;
}

}  // namespace torlen
