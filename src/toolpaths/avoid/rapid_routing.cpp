#include "toolpaths/avoid/rapid_routing.h"
#include "base/constants.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

namespace torlen {
namespace {

// Whether the ring turns at a corner on one side of the line through it towards q: a shortest
// route only leaves or reaches a corner along such a line. Near-collinear neighbours pass.
bool tangentAt(Vec2 corner, const std::array<Vec2, 2>& sides, Vec2 q) {
  Vec2 d = corner - q;
  double l = length(d);
  if (!(l > 0)) return false;
  double s1 = cross(d, sides[0] - corner);
  double s2 = cross(d, sides[1] - corner);
  double eps = 1e-9 * l * (length(sides[0] - corner) + length(sides[1] - corner));
  return !((s1 > eps && s2 < -eps) || (s1 < -eps && s2 > eps));
}

void findEdges(AvoidGraph& g, std::size_t u) {
  std::vector<GraphEdge>& list = g.edges[u];
  for (std::size_t v = 0; v < g.nodes.size(); ++v) {
    if (v == u) continue;
    if (!tangentAt(g.nodes[u], g.sides[u], g.nodes[v]) ||
        !tangentAt(g.nodes[v], g.sides[v], g.nodes[u]))
      continue;
    if (g.edgesFound[v]) {
      // The other end already holds every edge of its own; take the same answer.
      bool found = false;
      for (const GraphEdge& e : g.edges[v]) found = found || e.to == static_cast<std::int32_t>(u);
      if (found) list.push_back({static_cast<std::int32_t>(v), length(g.nodes[v] - g.nodes[u])});
      continue;
    }
    if (!segmentEntersObstacles(g, g.nodes[u], g.nodes[v]))
      list.push_back({static_cast<std::int32_t>(v), length(g.nodes[v] - g.nodes[u])});
  }
  g.edgesFound[u] = 1;
}

struct HeapEntry {
  double f;
  std::int64_t state;
  bool operator>(const HeapEntry& o) const { return f > o.f || (f == o.f && state > o.state); }
};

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
  for (const Polyline& ring : g.polygons) {
    std::size_t n = ring.size();
    if (n <= 2) continue;
    double s = polygonArea(ring) >= 0 ? 1 : -1;
    for (std::size_t i = 0; i < n; ++i) {
      Vec2 p = ring[(i + n - 1) % n], c = ring[i], q = ring[(i + 1) % n];
      double turn = (q.y - c.y) * (c.x - p.x) - (q.x - c.x) * (c.y - p.y);
      if (turn * s > 1e-12 && !isInsideObstacles(g, c)) {
        g.nodes.push_back(c);
        g.sides.push_back({p, q});
      }
    }
  }
  g.edges.assign(g.nodes.size(), {});
  g.edgesFound.assign(g.nodes.size(), 0);
}

bool findRapidRoute(AvoidGraph& g, Vec2 a, Vec2 b, std::vector<Vec2>& route) {
  route.clear();
  if (!segmentEntersObstacles(g, a, b)) return true;
  if (isInsideObstacles(g, a) || isInsideObstacles(g, b)) return false;
  if (!g.built) buildAvoidGraph(g);
  const std::int64_t n = static_cast<std::int64_t>(g.nodes.size());
  const std::int64_t start = n, goal = n + 1;
  std::vector<double> dist(static_cast<std::size_t>(n + 2), kInf);
  std::vector<std::int64_t> pred(static_cast<std::size_t>(n + 2), -1);
  std::vector<char> done(static_cast<std::size_t>(n + 2), 0);
  auto at = [&](std::int64_t s) { return s == start ? a : s == goal ? b : g.nodes[s]; };
  auto estimate = [&](std::int64_t s) { return length(b - at(s)); };
  // A* with the straight distance to b, which never overestimates: the first time b is popped
  // its distance is the shortest. Legs are tried only where a route no longer than the best so
  // far can pass, inside the ellipse |pa| + |pb| <= best.
  std::priority_queue<HeapEntry, std::vector<HeapEntry>, std::greater<>> heap;
  dist[start] = 0;
  heap.push({estimate(start), start});
  auto relax = [&](std::int64_t u, std::int64_t v, double w) {
    double d = dist[u] + w;
    if (d < dist[v] - 1e-12) {
      dist[v] = d;
      pred[v] = u;
      heap.push({d + estimate(v), v});
    }
  };
  while (!heap.empty()) {
    HeapEntry top = heap.top();
    heap.pop();
    std::int64_t u = top.state;
    if (done[u]) continue;
    done[u] = 1;
    if (u == goal) break;
    Vec2 p = at(u);
    double bound = dist[goal];
    if (u == start) {
      for (std::int64_t k = 0; k < n; ++k) {
        Vec2 q = g.nodes[k];
        double w = length(q - a);
        if (!(w + length(b - q) < bound)) continue;
        if (!tangentAt(q, g.sides[k], a)) continue;
        if (!segmentEntersObstacles(g, a, q)) relax(u, k, w);
      }
      continue;
    }
    if (!g.edgesFound[u]) findEdges(g, static_cast<std::size_t>(u));
    for (const GraphEdge& e : g.edges[u]) {
      if (done[e.to]) continue;
      if (!(dist[u] + e.length + estimate(e.to) < dist[goal])) continue;
      relax(u, e.to, e.length);
    }
    double w = length(b - p);
    if (dist[u] + w < dist[goal] - 1e-12 && tangentAt(p, g.sides[u], b) &&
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
