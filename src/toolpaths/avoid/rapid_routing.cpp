#include "toolpaths/avoid/rapid_routing.h"
#include "base/constants.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

namespace torlen {
namespace {

// Whether the ring turns at corner k on one side of the line through it towards q, l = |q - corner|
// away: a shortest route only leaves or reaches a corner along such a line. Near-collinear
// neighbours pass.
bool tangentAt(const AvoidGraph& g, std::size_t k, Vec2 q, double l) {
  if (!(l > 0)) return false;
  const Vec2 corner = g.nodes[k];
  const std::array<Vec2, 2>& sides = g.sides[k];
  Vec2 d = corner - q;
  double s1 = cross(d, sides[0] - corner);
  double s2 = cross(d, sides[1] - corner);
  double eps = 1e-9 * l * g.sideLengths[k];
  return !((s1 > eps && s2 < -eps) || (s1 < -eps && s2 > eps));
}

std::int64_t nodeCellOf(double v, std::int64_t last) {
  if (!(v > 0)) return 0;
  if (!(v < static_cast<double>(last))) return last;
  return static_cast<std::int64_t>(v);
}

// Calls visit(k, d) for every corner k whose distance d from p has r0 < d <= r1.
template <typename Visit>
void forCornersInRing(const AvoidGraph& g, Vec2 p, double r0, double r1, Visit&& visit) {
  if (g.nodes.empty()) return;
  const double h = g.nodeCell;
  auto cellX = [&](double x) { return nodeCellOf((x - g.nodeOrigin.x) / h, g.nodeCellsX - 1); };
  auto cellY = [&](double y) { return nodeCellOf((y - g.nodeOrigin.y) / h, g.nodeCellsY - 1); };
  const std::int64_t ix0 = cellX(p.x - r1), ix1 = cellX(p.x + r1);
  const std::int64_t iy0 = cellY(p.y - r1), iy1 = cellY(p.y + r1);
  for (std::int64_t iy = iy0; iy <= iy1; ++iy) {
    double y0 = g.nodeOrigin.y + static_cast<double>(iy) * h, y1 = y0 + h;
    double ny = std::max({y0 - p.y, 0.0, p.y - y1}), fy = std::max(p.y - y0, y1 - p.y);
    for (std::int64_t ix = ix0; ix <= ix1; ++ix) {
      double x0 = g.nodeOrigin.x + static_cast<double>(ix) * h, x1 = x0 + h;
      double nx = std::max({x0 - p.x, 0.0, p.x - x1}), fx = std::max(p.x - x0, x1 - p.x);
      // The box widened by a thousandth of a cell, so that rounding keeps no corner out.
      if (std::sqrt(nx * nx + ny * ny) > r1 + h * 1e-3) continue;
      if (std::sqrt(fx * fx + fy * fy) + h * 1e-3 <= r0) continue;
      std::int64_t c = ix + iy * g.nodeCellsX;
      for (std::int32_t k = g.nodeCellStart[c]; k < g.nodeCellStart[c + 1]; ++k) {
        std::int32_t v = g.nodeCellList[k];
        double d = length(g.nodes[v] - p);
        if (d > r0 && d <= r1) visit(v, d);
      }
    }
  }
}

// The radius past which no corner lies from p.
double farthestCorner(const AvoidGraph& g, Vec2 p) {
  double w = g.nodeCell * static_cast<double>(g.nodeCellsX);
  double h = g.nodeCell * static_cast<double>(g.nodeCellsY);
  double fx = std::max(p.x - g.nodeOrigin.x, g.nodeOrigin.x + w - p.x);
  double fy = std::max(p.y - g.nodeOrigin.y, g.nodeOrigin.y + h - p.y);
  return std::sqrt(fx * fx + fy * fy) + g.nodeCell;
}

// The next radius out to which a search finds legs from p: at least want, doubling.
double nextRadius(const AvoidGraph& g, Vec2 p, double r0, double want) {
  double r1 = std::max({2 * r0, want, g.nodeCell});
  return r1 >= farthestCorner(g, p) ? kInf : r1;
}

// Adds to u's edges those to the corners between its radius and r1.
void extendEdges(AvoidGraph& g, std::size_t u, double r1) {
  const Vec2 p = g.nodes[u];
  forCornersInRing(g, p, g.edgeRadius[u], r1, [&](std::int32_t v, double d) {
    if (static_cast<std::size_t>(v) == u) return;
    // d is |p - q| either way round: a difference only changes sign.
    if (!tangentAt(g, u, g.nodes[v], d) || !tangentAt(g, static_cast<std::size_t>(v), p, d)) return;
    std::vector<GraphEdge>& list = g.edges[u];
    if (g.edgeRadius[v] >= d) {
      // The other end already holds every edge of its own this long; take the same answer.
      for (const GraphEdge& e : g.edges[v]) {
        if (e.to == static_cast<std::int32_t>(u)) {
          list.push_back({v, d});
          break;
        }
      }
      return;
    }
    if (!segmentEntersObstacles(g, p, g.nodes[v])) list.push_back({v, d});
  });
  g.edgeRadius[u] = r1;
}

// Sorts the corners into square cells of about two corners each.
void indexCorners(AvoidGraph& g) {
  const std::size_t n = g.nodes.size();
  g.nodeCellStart.assign(2, 0);
  g.nodeCellList.clear();
  g.nodeCellsX = g.nodeCellsY = 1;
  g.nodeCell = 1;
  g.nodeOrigin = {0, 0};
  if (n == 0) return;
  Rect box = emptyRect();
  for (Vec2 p : g.nodes) {
    box.minX = std::min(box.minX, p.x), box.maxX = std::max(box.maxX, p.x);
    box.minY = std::min(box.minY, p.y), box.maxY = std::max(box.maxY, p.y);
  }
  double w = box.maxX - box.minX, h = box.maxY - box.minY;
  double cell =
      std::max({std::sqrt(2 * w * h / static_cast<double>(n)), std::max(w, h) / 1024, 1e-6});
  g.nodeCell = cell;
  g.nodeOrigin = {box.minX, box.minY};
  g.nodeCellsX = static_cast<std::int64_t>(w / cell) + 1;
  g.nodeCellsY = static_cast<std::int64_t>(h / cell) + 1;
  const std::int64_t cells = g.nodeCellsX * g.nodeCellsY;
  std::vector<std::int64_t> home(n);
  g.nodeCellStart.assign(static_cast<std::size_t>(cells + 1), 0);
  for (std::size_t k = 0; k < n; ++k) {
    std::int64_t ix = nodeCellOf((g.nodes[k].x - box.minX) / cell, g.nodeCellsX - 1);
    std::int64_t iy = nodeCellOf((g.nodes[k].y - box.minY) / cell, g.nodeCellsY - 1);
    home[k] = ix + iy * g.nodeCellsX;
    ++g.nodeCellStart[home[k] + 1];
  }
  for (std::int64_t c = 0; c < cells; ++c) g.nodeCellStart[c + 1] += g.nodeCellStart[c];
  std::vector<std::int32_t> fill(g.nodeCellStart.begin(), g.nodeCellStart.end() - 1);
  g.nodeCellList.resize(n);
  for (std::size_t k = 0; k < n; ++k)
    g.nodeCellList[fill[home[k]]++] = static_cast<std::int32_t>(k);
}

struct HeapEntry {
  double f;
  std::int64_t state;
  bool operator>(const HeapEntry& o) const { return f > o.f || (f == o.f && state > o.state); }
};

// The free region of a point more than 1e-3 from every outline: the index of the innermost hole
// round it, or -1 outside every ring; -2 inside a ring.
std::int64_t freeRegionAwayFromOutlines(const AvoidGraph& g, Vec2 p) {
  std::int64_t best = -1;
  double bestArea = kInf;
  for (std::size_t i = 0; i < g.polygons.size(); ++i) {
    const Rect& r = g.ringBox[i];
    if (!(p.x >= r.minX && p.x <= r.maxX && p.y >= r.minY && p.y <= r.maxY)) continue;
    double area = std::abs(g.ringArea[i]);
    if (area < bestArea && pointInPolygon(g.polygons[i], p)) {
      bestArea = area;
      best = static_cast<std::int64_t>(i);
    }
  }
  return best >= 0 && g.ringArea[static_cast<std::size_t>(best)] > 0 ? -2 : best;
}

// The free region p lies in, as above; -2 when it can't be told. A point near an outline takes
// the region of a point 2e-3 off its nearest edge on the free side, the right of the edge as
// the rings run, where the straight way there is clear.
std::int64_t freeRegionOf(const AvoidGraph& g, Vec2 p) {
  if (!g.indexed) return -2;
  GridHit near = gridNearest(g.grid, p, 1e-3);
  if (near.edge < 0) return freeRegionAwayFromOutlines(g, p);
  auto [e0, e1] = gridSegment(g.grid, near.edge);
  Vec2 d = e1 - e0;
  double l = length(d);
  if (!(l > 1e-9)) return -2;
  double t = clampValue(dot(p - e0, d) / (l * l), 0, 1);
  Vec2 q = e0 + t * d + (2e-3 / l) * Vec2{d.y, -d.x};
  if (gridHasEdgeWithin(g.grid, q, 1e-3) || segmentEntersObstacles(g, p, q)) return -2;
  return freeRegionAwayFromOutlines(g, q);
}

// isInsideObstacles of a ring's corner c after p. The point test takes a point within 1e-5 of an
// edge as outside, and c lies on the edge p-c (the test measures that edge as here), so only a
// corner that rounding put off it is tested in full.
bool cornerInside(const AvoidGraph& g, Vec2 p, Vec2 c) {
  if (lengthSquared(c - closestOnSegment(p, c, c).point) < 1e-12) return false;
  return isInsideObstacles(g, c);
}

double orNaN(double v, double fallback) { return std::isnan(v) ? fallback : v; }

double maxSkippingNaN(std::initializer_list<double> values) {
  double out = -kInf;
  for (double v : values) {
    if (!std::isnan(v)) out = std::max(out, v);
  }
  return out;
}

}  // namespace

AvoidModel buildAvoidModel(std::span<const AvoidArea> areas, double toolRadius) {
  AvoidModel m;
  static_cast<ObstacleSet&>(m.aroundSet) = buildObstacleSet(areas, toolRadius, false);
  m.overSet = buildObstacleSet(areas, toolRadius, true);
  return m;
}

bool avoidModelIsEmpty(const AvoidModel& model) {
  return model.aroundSet.polygons.empty() && model.overSet.polygons.empty();
}

void buildAvoidGraph(AvoidGraph& g) {
  g.built = true;
  g.nodes.clear();
  g.sides.clear();
  g.sideLengths.clear();
  for (const Polyline& ring : g.polygons) {
    std::size_t n = ring.size();
    if (n <= 2) continue;
    double s = polygonArea(ring) >= 0 ? 1 : -1;
    for (std::size_t i = 0; i < n; ++i) {
      Vec2 p = ring[(i + n - 1) % n], c = ring[i], q = ring[(i + 1) % n];
      double turn = (q.y - c.y) * (c.x - p.x) - (q.x - c.x) * (c.y - p.y);
      if (turn * s > 1e-12 && !cornerInside(g, p, c)) {
        g.nodes.push_back(c);
        g.sides.push_back({p, q});
        g.sideLengths.push_back(length(p - c) + length(q - c));
      }
    }
  }
  g.ringBox.clear();
  g.ringArea.clear();
  for (const Polyline& ring : g.polygons) {
    g.ringBox.push_back(ring.size() > 2 ? polylinesBounds(std::span(&ring, 1)) : emptyRect());
    g.ringArea.push_back(ring.size() > 2 ? polygonArea(ring) : 0);
  }
  g.edges.assign(g.nodes.size(), {});
  g.edgeRadius.assign(g.nodes.size(), -1);
  indexCorners(g);
  g.searchDist.assign(g.nodes.size() + 2, kInf);
  g.searchPred.assign(g.nodes.size() + 2, -1);
  g.searchDone.assign(g.nodes.size() + 2, 0);
  g.searchTouched.clear();
}

bool findRapidRoute(AvoidGraph& g, Vec2 a, Vec2 b, std::vector<Vec2>& route) {
  route.clear();
  if (!segmentEntersObstacles(g, a, b)) return true;
  if (isInsideObstacles(g, a) || isInsideObstacles(g, b)) return false;
  if (!g.built) buildAvoidGraph(g);
  // The rings do not cross, so a way exists only between points of one free region.
  std::int64_t regionA = freeRegionOf(g, a), regionB = freeRegionOf(g, b);
  if (regionA != -2 && regionB != -2 && regionA != regionB) return false;
  const std::int64_t n = static_cast<std::int64_t>(g.nodes.size());
  const std::int64_t start = n, goal = n + 1;
  // Heap states past the goal stand for the legs not yet found from a corner (n + 2 + k) or
  // from a (2n + 2).
  const std::int64_t laterLegs = n + 2, laterStartLegs = 2 * n + 2;
  std::vector<double>& dist = g.searchDist;
  std::vector<std::int64_t>& pred = g.searchPred;
  std::vector<char>& done = g.searchDone;
  for (std::int64_t s : g.searchTouched) dist[s] = kInf, pred[s] = -1, done[s] = 0;
  g.searchTouched.clear();
  auto at = [&](std::int64_t s) { return s == start ? a : s == goal ? b : g.nodes[s]; };
  auto estimate = [&](std::int64_t s) { return length(b - at(s)); };
  // A* with the straight distance to b, which never overestimates: the first time b is popped
  // its distance is the shortest. Legs are tried only where a route no longer than the best so
  // far can pass, inside the ellipse |pa| + |pb| <= best. The legs from p are found ring by
  // ring outwards: past radius r every leg leads to a corner q with |pq| + |qb| >= 2r - |pb|, so
  // the next ring waits in the heap under that bound until the search reaches it.
  std::priority_queue<HeapEntry, std::vector<HeapEntry>, std::greater<>> heap;
  auto setDist = [&](std::int64_t s, double d) {
    if (dist[s] == kInf) g.searchTouched.push_back(s);
    dist[s] = d;
  };
  setDist(start, 0);
  done[start] = 1;
  heap.push({estimate(start), laterStartLegs});
  auto relax = [&](std::int64_t u, std::int64_t v, double w) {
    double d = dist[u] + w;
    if (d < dist[v] - 1e-12) {
      setDist(v, d);
      pred[v] = u;
      heap.push({d + estimate(v), v});
    }
  };
  auto relaxEdges = [&](std::int64_t u, std::size_t from) {
    const std::vector<GraphEdge>& list = g.edges[u];
    for (std::size_t i = from; i < list.size(); ++i) {
      const GraphEdge& e = list[i];
      if (done[e.to]) continue;
      if (!(dist[u] + e.length + estimate(e.to) < dist[goal])) continue;
      relax(u, e.to, e.length);
    }
  };
  auto ringBound = [&](std::int64_t u, double radius) {
    double e = estimate(u);
    return dist[u] + std::max(e, 2 * radius - e);
  };
  double startRadius = -1;
  while (!heap.empty()) {
    HeapEntry top = heap.top();
    heap.pop();
    std::int64_t s = top.state;
    if (s == laterStartLegs) {
      if (!(top.f < dist[goal])) continue;
      double r1 = nextRadius(g, a, startRadius, length(b - a));
      forCornersInRing(g, a, startRadius, r1, [&](std::int32_t k, double w) {
        Vec2 q = g.nodes[k];
        if (!(w + length(b - q) < dist[goal])) return;
        if (!tangentAt(g, static_cast<std::size_t>(k), a, w)) return;
        if (!segmentEntersObstacles(g, a, q)) relax(start, k, w);
      });
      startRadius = r1;
      if (r1 < kInf) heap.push({ringBound(start, r1), laterStartLegs});
      continue;
    }
    if (s >= laterLegs) {
      std::int64_t u = s - laterLegs;
      if (!(top.f < dist[goal])) continue;
      std::size_t known = g.edges[u].size();
      double r1 = nextRadius(g, g.nodes[u], g.edgeRadius[u], estimate(u));
      extendEdges(g, static_cast<std::size_t>(u), r1);
      relaxEdges(u, known);
      if (r1 < kInf) heap.push({ringBound(u, r1), s});
      continue;
    }
    std::int64_t u = s;
    if (done[u]) continue;
    done[u] = 1;
    if (u == goal) break;
    Vec2 p = at(u);
    relaxEdges(u, 0);
    if (g.edgeRadius[u] < kInf) {
      double bound = ringBound(u, g.edgeRadius[u]);
      if (bound < dist[goal]) heap.push({bound, laterLegs + u});
    }
    double w = length(b - p);
    if (dist[u] + w < dist[goal] - 1e-12 && tangentAt(g, static_cast<std::size_t>(u), b, w) &&
        !segmentEntersObstacles(g, p, b))
      relax(u, goal, w);
  }
  if (!(dist[goal] < kInf)) return false;
  for (std::int64_t s = pred[goal]; s >= 0 && s != start; s = pred[s]) route.push_back(at(s));
  std::reverse(route.begin(), route.end());
  return true;
}

bool planRapid(AvoidModel& model, double safeZ, Vec3 from, Vec3 to, std::vector<Vec3>& waypoints) {
  waypoints.clear();
  if (std::abs(from.x - to.x) < 1e-9 && std::abs(from.y - to.y) < 1e-9) return true;
  Vec2 a{from.x, from.y}, b{to.x, to.y};
  bool low = std::min(from.z, orNaN(to.z, from.z)) < safeZ - 1e-9;
  bool aroundBlocked =
      !model.aroundSet.polygons.empty() && segmentEntersObstacles(model.aroundSet, a, b);
  bool overBlocked =
      low && !model.overSet.polygons.empty() && segmentEntersObstacles(model.overSet, a, b);
  if (!aroundBlocked && !overBlocked) return true;
  double lift = maxSkippingNaN({safeZ, from.z, to.z});
  std::vector<Vec2> route;
  bool ok = true;
  if (aroundBlocked) ok = findRapidRoute(model.aroundSet, a, b, route);
  if (from.z < lift - 1e-9) waypoints.push_back({from.x, from.y, lift});
  for (Vec2 c : route) waypoints.push_back({c.x, c.y, lift});
  if (to.z < lift - 1e-9) waypoints.push_back({to.x, to.y, lift});
  return ok;
}

bool rapidMeetsAvoidAreas(const AvoidModel& model, double safeZ, Vec3 from, Vec3 to) {
  Vec2 a{from.x, from.y}, b{to.x, to.y};
  if (!model.aroundSet.polygons.empty() && segmentEntersObstacles(model.aroundSet, a, b))
    return true;
  bool low = std::min(from.z, orNaN(to.z, from.z)) < safeZ - 1e-9;
  return low && !model.overSet.polygons.empty() && segmentEntersObstacles(model.overSet, a, b);
}

std::int64_t firstKeptApproachMove(std::span<const Move> moves, double currentZ, double safeZ) {
  if (moves.empty() || moves[0].kind != mkRapid) return 0;
  std::int64_t count = static_cast<std::int64_t>(moves.size());
  std::int64_t i = 0;
  while (i + 1 < count && moves[i + 1].kind == mkRapid) ++i;
  std::int64_t j = i;
  while (j > 0 && std::abs(moves[j - 1].x - moves[i].x) <= 1e-9 &&
         std::abs(moves[j - 1].y - moves[i].y) <= 1e-9)
    --j;
  double top = std::max(currentZ, orNaN(safeZ, currentZ)) + 1e-9;
  while (j < i && moves[j].z > top) ++j;
  return j;
}

std::string avoidApproachMessage(const std::string& toolpathName) {
  return "toolpath '" + toolpathName +
         "': the tool starts or ends inside an avoid area, so a rapid move can't go around it. "
         "Move the home position, or the area.";
}

std::string avoidHomeMessage() {
  return "the move back home can't go around an avoid area: the tool or the home position is "
         "inside one. Move the home position, or the area.";
}

std::string avoidCrossingMessage(const std::string& toolpathName) {
  return "toolpath '" + toolpathName +
         "': a rapid move crosses an avoid area; calculate the toolpath again";
}

std::string avoidBlockedText(std::int64_t count) {
  return "The tool starts or ends inside an avoid area, so " + std::to_string(count) +
         " moves can't go around it. Move the home position, or the area.";
}

}  // namespace torlen
