/*
 * Joins open paths whose ends meet, cuts and splits paths, and finds the parameter on a segment
 * nearest a point. A vertex carries the shape of the segment that leaves it, so each join or cut
 * must also hand over or clear that shape. joinPaths grows one chain at a time, finding candidates
 * through EndIndex, choosing the direction with joinCase and linking with applyJoin. cutAtVertex
 * and deleteSegment build their pieces with subPath. Bad indices throw in splitSegmentAt, subPath
 * and segmentParamNear, while the cutting functions and setStartVertex return the path unchanged.
 */
#include "geometry/edit/join_cut.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_map>

#include "base/errors.h"
#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"

namespace torlen {
namespace {

void requireSegment(const Path& path, std::int64_t i) {
  if (i < 0 || i >= segmentCount(path)) throw IndexError("segment index outside the path");
}

void requireVertex(const Path& path, std::int64_t k) {
  if (k < 0 || k >= static_cast<std::int64_t>(path.verts.size())) {
    throw IndexError("vertex index outside the path");
  }
}

// a's last vertex takes over the shape of b's first segment, then b's other
// vertices follow; a path b of fewer than 2 vertices adds nothing.
void appendPath(Path& a, const Path& b) {
  if (b.verts.size() < 2) return;
  // The joint keeps a's position and b's first point is dropped, so a gap within the tolerance
  // vanishes into the joined segment. Path a must not be empty.
  Vertex& joint = a.verts.back();
  joint.kind = b.verts[0].kind;
  joint.bulge = b.verts[0].bulge;
  joint.c1 = b.verts[0].c1;
  joint.c2 = b.verts[0].c2;
  a.verts.insert(a.verts.end(), b.verts.begin() + 1, b.verts.end());
}

enum JoinCase { jcNone, jcEndStart, jcEndEnd, jcStartEnd, jcStartStart };

// Tells which ends meet. The order is a preference: growing at the chain's end comes before
// growing at its start, and at the end a join without reversal comes first.
JoinCase joinCase(const Path& cur, Vec2 start, Vec2 end, double x) {
  Vec2 curStart = firstPoint(cur), curEnd = endPoint(cur);
  if (equalWithin(curEnd, start, x)) return jcEndStart;
  if (equalWithin(curEnd, end, x)) return jcEndEnd;
  if (equalWithin(curStart, end, x)) return jcStartEnd;
  if (equalWithin(curStart, start, x)) return jcStartStart;
  return jcNone;
}

void applyJoin(Path& cur, const Path& c, JoinCase how) {
  switch (how) {
    case jcEndStart:
      appendPath(cur, c);
      break;
    case jcEndEnd:
      appendPath(cur, reversePath(c));
      break;
    case jcStartEnd: {
      // The candidate goes in front, so the result starts with c and the chain keeps its
      // direction.
      Path grown = c;
      appendPath(grown, cur);
      cur = std::move(grown);
      break;
    }
    case jcStartStart: {
      // Both starts meet, so the chain is turned round and c follows it; the chain's direction
      // changes here.
      Path grown = reversePath(cur);
      appendPath(grown, c);
      cur = std::move(grown);
      break;
    }
    case jcNone:
      break;
  }
}

// Path ends in square cells of the tolerance: two points that meet lie in the
// same or neighbouring cells.
class EndIndex {
 public:
  // The cell size must be above 0 and at least the tolerance, or meeting points could lie more
  // than one cell apart.
  EndIndex(double cell) : cell_(cell) {}

  void add(Vec2 p, std::int64_t path) {
    // Non-finite points are left out, since they have no cell; remove and near skip them in the
    // same way.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    cells_[keyOf(p)].push_back(path);
  }
  void remove(Vec2 p, std::int64_t path) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    auto found = cells_.find(keyOf(p));
    if (found == cells_.end()) return;
    auto& ids = found->second;
    auto at = std::find(ids.begin(), ids.end(), path);
    // A path with both ends in one cell is listed there twice, and each call takes out one entry.
    // Filling the gap with the last entry changes the order, so visitors must not rely on it.
    if (at != ids.end()) {
      *at = ids.back();
      ids.pop_back();
    }
  }
  // Calls visit with every path that has an end in the cells around p.
  template <typename Visit>
  void near(Vec2 p, Visit&& visit) const {
    // The same path can be visited more than once, and visit must not add or remove ends while the
    // lists are being walked.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    Key k = keyOf(p);
    for (std::int64_t dy = -1; dy <= 1; ++dy) {
      for (std::int64_t dx = -1; dx <= 1; ++dx) {
        auto found = cells_.find({k.x + dx, k.y + dy});
        if (found == cells_.end()) continue;
        for (std::int64_t id : found->second) visit(id);
      }
    }
  }

 private:
  struct Key {
    std::int64_t x, y;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      // The unsigned constant makes the product unsigned, so it wraps instead of overflowing.
      return std::hash<std::int64_t>()(k.x * 0x9E3779B97F4A7C15ULL ^ k.y);
    }
  };
  // Cells far beyond 2^60 share keys; the meet test still decides.
  std::int64_t cellOf(double v) const {
    double c = std::floor(v / cell_);
    // The clamp keeps the cast in range and leaves room for the neighbour steps of 1 in near.
    return static_cast<std::int64_t>(clampValue(c, -0x1p60, 0x1p60));
  }
  Key keyOf(Vec2 p) const { return {cellOf(p.x), cellOf(p.y)}; }

  double cell_;
  std::unordered_map<Key, std::vector<std::int64_t>, KeyHash> cells_;
};

}  // namespace

std::vector<Path> joinPaths(const std::vector<Path>& paths, double tolerance) {
  const auto count = static_cast<std::int64_t>(paths.size());
  std::vector<bool> free(paths.size(), false);
  // An infinite tolerance meets everything finite; one cell holds it all.
  double cell =
      std::isfinite(tolerance) && tolerance > 0 ? tolerance : std::numeric_limits<double>::max();
  // A tolerance that is zero, negative or NaN gets the largest cell too; joinCase still compares
  // with the tolerance itself.
  EndIndex ends(cell);
  auto joinable = [&](std::int64_t i) { return !paths[i].verts.empty() && !paths[i].closed; };
  for (std::int64_t i = 0; i < count; ++i) {
    if (!joinable(i)) continue;
    free[i] = true;
    ends.add(firstPoint(paths[i]), i);
    ends.add(endPoint(paths[i]), i);
  }
  // Claims a path for a chain. Its ends leave the index at the points where they were added, so no
  // later search finds it.
  auto take = [&](std::int64_t i) {
    free[i] = false;
    ends.remove(firstPoint(paths[i]), i);
    ends.remove(endPoint(paths[i]), i);
  };

  std::vector<Path> out;
  for (std::int64_t b = 0; b < count; ++b) {
    if (paths[b].verts.empty()) continue;
    if (paths[b].closed) {
      out.push_back(paths[b]);
      continue;
    }
    if (!free[b]) continue;
    // Taken before the search, so that the chain cannot be joined to its own first path.
    take(b);
    Path cur = paths[b];
    // The passes over the free paths in input order, each joining the next
    // free path whose ends meet the grown chain: the next join is the lowest
    // free index after the last one that meets, or after a pass that joined
    // something the lowest overall.
    std::int64_t position = -1;
    bool passJoined = false;
    while (true) {
      std::int64_t next = count;
      JoinCase how = jcNone;
      // Keeps the lowest free index above position that meets the chain. With position 3 and
      // candidates 7 and 5 in that order, 7 is kept first and then replaced by 5.
      auto consider = [&](std::int64_t c) {
        if (c <= position || c >= next || !free[c]) return;
        JoinCase k = joinCase(cur, firstPoint(paths[c]), endPoint(paths[c]), tolerance);
        if (k != jcNone) {
          next = c;
          how = k;
        }
      };
      // Both ends are looked up again for each join, because the last one may have moved either of
      // them.
      ends.near(firstPoint(cur), consider);
      ends.near(endPoint(cur), consider);
      if (next == count) {
        // A new pass starts only if the last one joined something. Each join uses up a free path,
        // so the loop ends.
        if (!passJoined) break;
        position = -1;
        passJoined = false;
        continue;
      }
      take(next);
      applyJoin(cur, paths[next], how);
      position = next;
      passJoined = true;
    }
    // This also closes a single input path whose own ends meet, even if nothing was joined to it.
    if (cur.verts.size() >= 3 && equalWithin(firstPoint(cur), endPoint(cur), tolerance)) {
      closePath(cur);
    }
    out.push_back(std::move(cur));
  }
  return out;
}

// Returns the index of the vertex at t. Near either end the existing vertex is returned and the
// path stays as it is; otherwise a vertex is inserted and later indices move up by one.
std::int64_t splitSegmentAt(Path& path, std::int64_t i, double t) {
  requireSegment(path, i);
  const auto n = static_cast<std::int64_t>(path.verts.size());
  // Negated so that a NaN t yields the start vertex.
  if (!(t > 1e-6)) return i;
  // On a closed path the last segment ends at vertex 0: with 4 vertices, i = 3 gives 0.
  if (t >= 0.999999) return path.closed ? (i + 1) % n : i + 1;
  Vertex v;
  // Must be read before the first half's shape is changed below.
  v.p = segmentPoint(path, i, t);
  Vertex& a = path.verts[i];
  if (a.kind == skArc) {
    // Both halves stay on the same circle and share the sweep: 90 degrees split at t = 0.25 gives
    // 22.5 and 67.5.
    double sweep = arcFromBulge(a.p, nextVertexPoint(path, static_cast<int>(i)), a.bulge).sweep;
    a.bulge = bulgeFromSweep(sweep * t);
    v.kind = skArc;
    v.bulge = bulgeFromSweep((1 - t) * sweep);
  } else if (a.kind == skBezier) {
    Vec2 p3 = nextVertexPoint(path, static_cast<int>(i));
    // De Casteljau's construction, which keeps the curve's shape. For x values 0, 1, 2, 3 and t =
    // 0.5, h, g, f are 0.5, 1.5, 2.5, then m and g2 are 1 and 2, and the split point is 1.5. The
    // old handles must be read before they are overwritten.
    Vec2 h = a.p + t * (a.c1 - a.p), g = a.c1 + t * (a.c2 - a.c1), f = a.c2 + t * (p3 - a.c2);
    Vec2 m = h + t * (g - h), g2 = g + t * (f - g);
    v.p = m + t * (g2 - m);
    a.c1 = h;
    a.c2 = m;
    v.kind = skBezier;
    v.c1 = g2;
    v.c2 = f;
  }
  // The insertion may move the vertices in memory, so the reference a must not be used after it.
  path.verts.insert(path.verts.begin() + i + 1, v);
  return i + 1;
}

Path subPath(const Path& path, std::int64_t from, std::int64_t to) {
  requireVertex(path, from);
  requireVertex(path, to);
  const auto n = static_cast<std::int64_t>(path.verts.size());
  Path out;
  // Equal from and to on a closed path mean a full round: with 4 vertices and both at 1, the
  // result is 1, 2, 3, 0, 1. On an open path, a to at or before from gives everything up to the
  // last vertex.
  for (std::int64_t at = from;; at = path.closed ? (at + 1) % n : at + 1) {
    out.verts.push_back(path.verts[at]);
    if (at == to && out.verts.size() >= 2) break;
    if (!path.closed && at == n - 1) break;
  }
  // The copied end vertex still has the shape of the segment after it, which is not part of the
  // piece.
  out.verts.back().kind = skLine;
  out.verts.back().bulge = 0;
  return out;
}

std::vector<Path> cutAtVertex(const Path& path, std::int64_t k) {
  const auto n = static_cast<std::int64_t>(path.verts.size());
  if (k < 0 || k >= n || n < 2) return {path};
  // A closed path stays in one piece, opened so that it starts and ends at k.
  if (path.closed) return {subPath(path, k, k)};
  if (k == 0 || k == n - 1) return {path};
  return {subPath(path, 0, k), subPath(path, k, n - 1)};
}

std::vector<Path> deleteSegment(const Path& path, std::int64_t i) {
  const std::int64_t segments = segmentCount(path);
  if (i < 0 || i >= segments) return {path};
  const auto n = static_cast<std::int64_t>(path.verts.size());
  std::vector<Path> out;
  if (path.closed) {
    // The rest runs from the segment's end round to its start: with 4 vertices and i = 1 it is 2,
    // 3, 0, 1.
    Path rest = subPath(path, (i + 1) % n, i);
    if (segmentCount(rest) >= 1) out.push_back(std::move(rest));
    return out;
  }
  // A side that would be a lone vertex is dropped, so deleting the sole segment of an open path
  // returns nothing.
  if (i > 0) out.push_back(subPath(path, 0, i));
  if (i + 1 < n - 1) out.push_back(subPath(path, i + 1, n - 1));
  return out;
}

Path setStartVertex(const Path& path, std::int64_t k) {
  const auto n = static_cast<std::int64_t>(path.verts.size());
  if (!path.closed || n <= 1 || k <= 0 || k >= n) return path;
  Path out = path;
  // Each vertex moves together with the shape of its outgoing segment, so the outline is
  // unchanged.
  std::rotate(out.verts.begin(), out.verts.begin() + k, out.verts.end());
  return out;
}

double segmentParamNear(const Path& path, std::int64_t i, Vec2 point, double hint) {
  requireSegment(path, i);
  const Vertex& a = path.verts[i];
  Vec2 b = nextVertexPoint(path, static_cast<int>(i));
  if (a.kind == skArc) {
    ArcInfo arc = arcFromBulge(a.p, b, a.bulge);
    // An arc with almost no radius or sweep would make the division below useless; it is handled
    // as its chord.
    if (arc.radius > 1e-12 && std::abs(arc.sweep) >= 1e-12) {
      double theta = std::atan2(point.y - arc.center.y, point.x - arc.center.x);
      double t = (theta - arc.startAngle) / arc.sweep;
      // One full turn measured in t. The angle fixes t only up to multiples of this, and the turn
      // nearest the hint is chosen: for a half circle the period is 2, so t = -1.2 with hint 0.5
      // becomes 0.8.
      double period = 2 * std::numbers::pi / std::abs(arc.sweep);
      // Bounded: the hint may be any finite value far from [0, 1].
      if (std::isfinite(t) && std::isfinite(hint)) {
        if (t - hint > period / 2) t -= period * std::ceil((t - hint - period / 2) / period);
        if (hint - t > period / 2) t += period * std::ceil((hint - t - period / 2) / period);
      }
      return clampValue(t, 0, 1);
    }
    return closestOnSegment(a.p, b, point).t;
  }
  if (a.kind == skBezier) return bezierParamNear(a.p, a.c1, a.c2, b, point, hint);
  return closestOnSegment(a.p, b, point).t;
}

// Newton's method on the condition that the offset to the point is perpendicular to the tangent,
// in at most 8 steps. It finds the solution near the starting t, which need not be the nearest
// point of the whole curve.
double bezierParamNear(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3, Vec2 point, double t) {
  if (!std::isfinite(t)) t = 0;
  const double start = t;
  for (int step = 0; step < 8; ++step) {
    Vec2 at = bezierPoint(p0, c1, c2, p3, t) - point;
    Vec2 b1 = bezierDerivative(p0, c1, c2, p3, t);
    Vec2 b2 = 6 * (1 - t) * (p0 - 2 * c1 + c2) + 6 * t * (c1 - 2 * c2 + p3);
    // The derivative of dot(at, b1) with respect to t. Near zero or NaN it gives no usable step,
    // so the search stops.
    double g = lengthSquared(b1) + dot(at, b2);
    if (!(std::abs(g) >= 1e-18)) break;
    double next = clampValue(t - dot(at, b1) / g, 0, 1);
    double change = std::abs(next - t);
    t = next;
    if (change < 1e-12) break;
  }
  // Newton's method can climb away from a nearest point at an end of the
  // curve, where the derivative does not vanish; it never returns worse than
  // where it started.
  double startDistance = lengthSquared(bezierPoint(p0, c1, c2, p3, start) - point);
  if (!(lengthSquared(bezierPoint(p0, c1, c2, p3, t) - point) <= startDistance)) {
    // The start may lie outside the curve's range, so it is clamped before it is returned.
    return clampValue(start, 0, 1);
  }
  return t;
}

}  // namespace torlen
