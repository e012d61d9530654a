// Routes round avoid areas: against a visibility graph that shapely and scipy build over our own
// rings, against the literal search over every pair of corners, and the planner's heights.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <queue>
#include <random>
#include <sstream>

#include "base/constants.h"
#include "toolpaths/avoid/avoid_fixtures.h"
#include "toolpaths/toolpath_fixtures.h"

namespace torlen {
namespace {

// A few areas: turned rectangles and circles, with small growths.
std::vector<AvoidArea> randomLayout(std::mt19937& rng, int count) {
  std::uniform_real_distribution<double> coord(0, 60), size(3, 14), angle(0, 3.14159);
  std::vector<AvoidArea> areas;
  for (int i = 0; i < count; ++i) {
    Vec2 c{coord(rng), coord(rng)};
    if (rng() % 3 == 0) {
      areas.push_back({{test::circleRing(c, size(rng) / 3)}, 0, false});
    } else {
      areas.push_back({{test::turnedRect(c, size(rng), size(rng) / 2, angle(rng))}, 0.1, false});
    }
  }
  return areas;
}

double routeLength(Vec2 a, const std::vector<Vec2>& route, Vec2 b) {
  double total = 0;
  Vec2 at = a;
  for (Vec2 p : route) total += length(p - at), at = p;
  return total + length(b - at);
}

// The search as first written: the convex corners outside the set, every pair of them tested
// edge by edge, Dijkstra over all of them.
struct LiteralGraph {
  ObstacleSet set;
  std::vector<Vec2> nodes;
  std::vector<std::vector<double>> legs;  // +inf where the leg enters the set
};

LiteralGraph literalGraph(const ObstacleSet& indexed) {
  LiteralGraph g;
  g.set = indexed;
  g.set.indexed = false;
  for (const Polyline& ring : g.set.polygons) {
    std::size_t n = ring.size();
    double s = polygonArea(ring) >= 0 ? 1 : -1;
    for (std::size_t i = 0; i < n; ++i) {
      Vec2 p = ring[(i + n - 1) % n], c = ring[i], q = ring[(i + 1) % n];
      double turn = (q.y - c.y) * (c.x - p.x) - (q.x - c.x) * (c.y - p.y);
      if (turn * s > 1e-12 && !isInsideObstacles(g.set, c)) g.nodes.push_back(c);
    }
  }
  std::size_t n = g.nodes.size();
  g.legs.assign(n, std::vector<double>(n, kInf));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (!segmentEntersObstacles(g.set, g.nodes[i], g.nodes[j]))
        g.legs[i][j] = g.legs[j][i] = length(g.nodes[j] - g.nodes[i]);
    }
  }
  return g;
}

bool literalRoute(const LiteralGraph& g, Vec2 a, Vec2 b, double& best) {
  if (!segmentEntersObstacles(g.set, a, b)) return best = length(b - a), true;
  if (isInsideObstacles(g.set, a) || isInsideObstacles(g.set, b)) return false;
  std::size_t n = g.nodes.size();
  std::vector<double> fromA(n, kInf), toB(n, kInf);
  for (std::size_t k = 0; k < n; ++k) {
    if (!segmentEntersObstacles(g.set, a, g.nodes[k])) fromA[k] = length(g.nodes[k] - a);
    if (!segmentEntersObstacles(g.set, g.nodes[k], b)) toB[k] = length(b - g.nodes[k]);
  }
  std::vector<double> dist(n + 2, kInf);
  using Entry = std::pair<double, std::size_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
  dist[n] = 0;
  heap.push({0, n});
  while (!heap.empty()) {
    auto [d, u] = heap.top();
    heap.pop();
    if (d > dist[u]) continue;
    if (u == n + 1) break;
    auto relax = [&](std::size_t v, double w) {
      if (d + w < dist[v] - 1e-12) dist[v] = d + w, heap.push({d + w, v});
    };
    if (u == n) {
      for (std::size_t k = 0; k < n; ++k) relax(k, fromA[k]);
    } else {
      for (std::size_t k = 0; k < n; ++k) relax(k, g.legs[u][k]);
      relax(n + 1, toB[u]);
    }
  }
  best = dist[n + 1];
  return best < kInf;
}

// Per layout: our rings ("R"), the areas ("A c" then "P" rings, tool radius "T r"), queries "Q ax
// ay bx by" each followed by our route "W x y ...". Prints per query "inside length legsClear":
// whether a or b is inside, the shortest path over the visibility graph of our ring points (inf
// without one) and 1 when every leg of our route keeps out of the areas buffered by c + r.
constexpr const char* kRouteScript = R"(
import sys, math
import numpy as np
from scipy.sparse.csgraph import dijkstra
blocks, cur = [], None
for line in open(sys.argv[1]):
    w = line.split()
    if w[0] == 'T': cur = {'r': float(w[1]), 'rings': [], 'areas': [], 'q': []}; blocks.append(cur)
    elif w[0] == 'R': cur['rings'].append(ring_of(w[1:]))
    elif w[0] == 'A': cur['areas'].append([float(w[1]), []])
    elif w[0] == 'P': cur['areas'][-1][1].append(ring_of(w[1:]))
    elif w[0] == 'Q': cur['q'].append([ring_of(w[1:]), None])
    elif w[0] == 'W': cur['q'][-1][1] = ring_of(w[1:])
for b in blocks:
    g = region(b['rings'])
    shrunk = prep(g.buffer(-1e-4))
    pts = [p for r in b['rings'] for p in r]
    keep = unary_union([Polygon(r).buffer(max(c, 0) + max(b['r'], 0) - 1e-6, resolution=64)
                        for c, rings in b['areas'] for r in rings])
    keep = prep(keep)
    n = len(pts)
    base = np.zeros((n + 2, n + 2))
    vis = lambda p, q: not shrunk.intersects(LineString([p, q]))
    for i in range(n):
        for j in range(i + 1, n):
            if vis(pts[i], pts[j]):
                base[i, j] = base[j, i] = max(math.dist(pts[i], pts[j]), 1e-300)
    for (ab, route) in b['q']:
        a, z = ab[0], ab[1]
        inside = any(g.contains(Point(p)) and g.boundary.distance(Point(p)) > 1e-5 for p in (a, z))
        m = base.copy()
        allp = pts + [a, z]
        for k in (n, n + 1):
            for i in range(n + 2):
                if i != k and vis(allp[k], allp[i]):
                    m[k, i] = m[i, k] = max(math.dist(allp[k], allp[i]), 1e-300)
        d = dijkstra(m, indices=n)[n + 1]
        legs = [a] + (route or []) + [z]
        clear = all(not keep.intersects(LineString([legs[i], legs[i + 1]]))
                    for i in range(len(legs) - 1) if legs[i] != legs[i + 1])
        print('%d %.12f %d' % (inside, d, clear))
)";

TEST(RapidRouting, RoutesAreShortestOverTheVisibilityGraph) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> coord(-5, 65);
  std::string input;
  struct Query {
    Vec2 a, b;
    bool ok;
    std::vector<Vec2> route;
  };
  std::vector<Query> queries;
  for (int layout = 0; layout < 8; ++layout) {
    std::vector<AvoidArea> areas = randomLayout(rng, 2 + layout % 3);
    const double r = 0.3;
    AvoidModel model = buildAvoidModel(areas, r);
    input += "T 0.3\n" + test::setLines(model.aroundSet);
    for (const AvoidArea& area : areas) {
      std::ostringstream line;
      line << "A " << area.clearance << "\n";
      input += line.str();
      for (const Polyline& ring : area.polygons) input += test::ringLine("P", ring);
    }
    for (int k = 0; k < 6; ++k) {
      Query q{{coord(rng), coord(rng)}, {coord(rng), coord(rng)}, false, {}};
      q.ok = findRapidRoute(model.aroundSet, q.a, q.b, q.route);
      input += test::ringLine("Q", {q.a, q.b}) + test::ringLine("W", q.route);
      queries.push_back(q);
    }
  }
  std::istringstream out(
      test::runPythonOracle(std::string(test::kRegionPython) + kRouteScript, input));
  int routed = 0;
  for (const Query& q : queries) {
    int inside = -1, clear = -1;
    std::string length;
    out >> inside >> length >> clear;
    double want = length == "inf" ? kInf : std::stod(length);
    bool reachable = !inside && want < kInf;
    EXPECT_EQ(q.ok, reachable) << q.a.x << " " << q.a.y << " -> " << q.b.x << " " << q.b.y;
    if (!q.ok) {
      EXPECT_TRUE(q.route.empty());
      continue;
    }
    routed += !q.route.empty();
    EXPECT_NEAR(routeLength(q.a, q.route, q.b), want, 1e-5);
    EXPECT_EQ(clear, 1);
  }
  EXPECT_GT(routed, 5);
}

// Per layout: the tool radius "T r", the go-around areas ("A c" then their "P" rings) and queries
// "Q ax ay bx by". Prints per query the shortest path round the areas buffered by c + r + 0.05,
// a region that holds our grown rings, over the visibility graph of its convex corners (inf when
// there is none).
constexpr const char* kWiderRouteScript = R"(
import sys, math
import numpy as np
from scipy.sparse.csgraph import dijkstra
from shapely.geometry.polygon import orient
blocks, cur = [], None
for line in open(sys.argv[1]):
    w = line.split()
    if w[0] == 'T': cur = {'r': float(w[1]), 'areas': [], 'q': []}; blocks.append(cur)
    elif w[0] == 'A': cur['areas'].append([float(w[1]), []])
    elif w[0] == 'P': cur['areas'][-1][1].append(ring_of(w[1:]))
    elif w[0] == 'Q': cur['q'].append(ring_of(w[1:]))
for b in blocks:
    wide = unary_union([region(rings).buffer(max(c, 0) + max(b['r'], 0) + 0.05, resolution=16)
                        for c, rings in b['areas']])
    pts, near = [], []
    for p in (wide.geoms if wide.geom_type == 'MultiPolygon' else [wide]):
        p = orient(p, 1.0)
        for ring in [p.exterior] + list(p.interiors):
            v = list(ring.coords)[:-1]
            for i in range(len(v)):
                a, c, d = v[i - 1], v[i], v[(i + 1) % len(v)]
                if (c[0] - a[0]) * (d[1] - c[1]) - (c[1] - a[1]) * (d[0] - c[0]) > 0:
                    pts.append(c)
                    near.append((a, d))
    inner = prep(wide.buffer(-1e-4))
    vis = lambda p, q: not inner.intersects(LineString([p, q]))
    # A shortest path leaves a corner along a tangent: both neighbours on one side of the leg.
    side = lambda p, q, s: (q[0] - p[0]) * (s[1] - p[1]) - (q[1] - p[1]) * (s[0] - p[0])
    def tangent(i, q):
        p, (a, d) = pts[i], near[i]
        return side(p, q, a) * side(p, q, d) >= 0
    n = len(pts)
    base = np.zeros((n + 2, n + 2))
    for i in range(n):
        for j in range(i + 1, n):
            if tangent(i, pts[j]) and tangent(j, pts[i]) and vis(pts[i], pts[j]):
                base[i, j] = base[j, i] = max(math.dist(pts[i], pts[j]), 1e-300)
    for a, z in b['q']:
        if wide.contains(Point(a)) or wide.contains(Point(z)):
            print('inf')
            continue
        if vis(a, z):
            print('%.12f' % math.dist(a, z))
            continue
        m = base.copy()
        allp = pts + [a, z]
        for k in (n, n + 1):
            for i in range(n):
                if tangent(i, allp[k]) and vis(allp[k], allp[i]):
                    m[k, i] = m[i, k] = max(math.dist(allp[k], allp[i]), 1e-300)
        print('%.12f' % dijkstra(m, indices=n)[n + 1])
)";

// No route is longer than a path round a wider region, found without our rings. Pass-over areas
// are crossed high and ask for no way round.
TEST(RapidRouting, NeverLongerThanAWayRoundAWiderBuffer) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> coord(-5, 65);
  const double clearances[] = {0, 0.4, -1, std::nan("")};
  std::string input;
  struct Query {
    Vec2 a, b;
    double found, planned;  // XY lengths of findRapidRoute's and planRapid's routes, inf if none
  };
  std::vector<Query> queries;
  for (int layout = 0; layout < 10; ++layout) {
    std::vector<AvoidArea> areas = randomLayout(rng, 3 + layout % 2);
    for (std::size_t i = 0; i < areas.size(); ++i)
      areas[i].clearance = clearances[(layout + i) % 4];
    areas.push_back({{test::circleRing({coord(rng), coord(rng)}, 4)}, 0.2, true});
    const double r = layout % 2 ? 0.3 : 1.2;
    AvoidModel model = buildAvoidModel(areas, r);
    std::ostringstream head;
    head << "T " << r << "\n";
    input += head.str();
    for (const AvoidArea& area : areas) {
      if (area.passOver) continue;
      std::ostringstream line;
      line << "A " << (std::isnan(area.clearance) ? -1 : area.clearance) << "\n";
      input += line.str();
      for (const Polyline& ring : area.polygons) input += test::ringLine("P", ring);
    }
    for (int k = 0; k < 10; ++k) {
      Query q{{coord(rng), coord(rng)}, {coord(rng), coord(rng)}, kInf, kInf};
      std::vector<Vec2> route;
      if (findRapidRoute(model.aroundSet, q.a, q.b, route)) q.found = routeLength(q.a, route, q.b);
      std::vector<Vec3> way;
      if (planRapid(model, 5, {q.a.x, q.a.y, 1}, {q.b.x, q.b.y, 2}, way)) {
        std::vector<Vec2> flat;
        for (const Vec3& p : way) flat.push_back({p.x, p.y});
        q.planned = routeLength(q.a, flat, q.b);
      }
      input += test::ringLine("Q", {q.a, q.b});
      queries.push_back(q);
    }
  }
  std::istringstream out(
      test::runPythonOracle(std::string(test::kRegionPython) + kWiderRouteScript, input));
  int detours = 0;
  for (const Query& q : queries) {
    std::string text;
    out >> text;
    ASSERT_FALSE(text.empty());
    double wider = text == "inf" ? kInf : std::stod(text);
    if (wider == kInf) continue;
    // Outside the wider region the ends are outside ours, and a way round it is a way round ours.
    ASSERT_LT(q.found, kInf) << q.a.x << " " << q.a.y << " -> " << q.b.x << " " << q.b.y;
    ASSERT_LT(q.planned, kInf) << q.a.x << " " << q.a.y << " -> " << q.b.x << " " << q.b.y;
    EXPECT_LE(q.found, wider * (1 + 1e-9)) << q.a.x << " " << q.a.y << " -> " << q.b.x;
    EXPECT_LE(q.planned, wider * (1 + 1e-9)) << q.a.x << " " << q.a.y << " -> " << q.b.x;
    detours += wider > length(q.b - q.a) + 0.1;
  }
  EXPECT_GT(detours, 5);
}

TEST(RapidRouting, SameLengthsAsTheLiteralSearch) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> coord(-5, 65);
  int compared = 0;
  for (int layout = 0; layout < 40; ++layout) {
    std::vector<AvoidArea> areas = randomLayout(rng, 1 + layout % 4);
    AvoidModel model = buildAvoidModel(areas, 0.2);
    LiteralGraph literal = literalGraph(model.aroundSet);
    for (int k = 0; k < 6; ++k) {
      Vec2 a{coord(rng), coord(rng)}, b{coord(rng), coord(rng)};
      std::vector<Vec2> route;
      double want = kInf;
      bool ok = findRapidRoute(model.aroundSet, a, b, route);
      ASSERT_EQ(ok, literalRoute(literal, a, b, want)) << layout << " " << k;
      if (ok) {
        EXPECT_NEAR(routeLength(a, route, b), want, 1e-9) << layout << " " << k;
      }
      ++compared;
    }
  }
  EXPECT_EQ(compared, 240);
}

TEST(RapidRouting, NoWayOutOfAFramesHole) {
  Polyline hole = test::rectRing(10, 10, 30, 30);
  std::reverse(hole.begin(), hole.end());
  std::vector<AvoidArea> areas = {{{test::rectRing(0, 0, 40, 40), hole}, 0, false}};
  AvoidModel model = buildAvoidModel(areas, 1);
  std::vector<Vec2> route{{1, 1}};
  EXPECT_FALSE(findRapidRoute(model.aroundSet, {20, 20}, {50, 20}, route));
  EXPECT_TRUE(route.empty());
  EXPECT_TRUE(findRapidRoute(model.aroundSet, {15, 15}, {25, 25}, route));  // inside the hole
  EXPECT_TRUE(route.empty());
  std::vector<Vec3> way;
  EXPECT_FALSE(planRapid(model, 5, {20, 20, 1}, {50, 20, 2}, way));
  // The points of a failed plan lift and cross straight.
  EXPECT_EQ(way.size(), 2u);
  EXPECT_TRUE(rapidMeetsAvoidAreas(model, 5, {20, 20, 5}, {50, 20, 5}));
  // Points on the outlines: a corner of the hole belongs to the hole, one of the outer ring to
  // the outside.
  Vec2 onHole, onOuter;
  for (const Polyline& ring : model.aroundSet.polygons)
    (polygonArea(ring) < 0 ? onHole : onOuter) = ring.front();
  EXPECT_FALSE(findRapidRoute(model.aroundSet, onHole, {50, 20}, route));
  EXPECT_FALSE(findRapidRoute(model.aroundSet, {50, 20}, onHole, route));
  EXPECT_TRUE(findRapidRoute(model.aroundSet, onHole, {20, 20}, route));
  EXPECT_TRUE(findRapidRoute(model.aroundSet, onOuter, {50, 20}, route));
  EXPECT_TRUE(findRapidRoute(model.aroundSet, onOuter, {-5, 20}, route));
}

struct PlanCase {
  const char* what;
  Vec3 from, to;
  bool ok;
  std::vector<Vec3> waypoints;
};

TEST(RapidRouting, PlannedHeightsAndEdgeCases) {
  // A go-around block at x 20..30 and a pass-over block at x 50..60, both y 0..10, grown by 0.52.
  std::vector<AvoidArea> areas = {{{test::rectRing(20, 0, 30, 10)}, 0, false},
                                  {{test::rectRing(50, 0, 60, 10)}, 0, true}};
  const double g = 0.52;  // the tool radius 0.5 + 0.02
  const std::vector<PlanCase> cases = {
      {"vertical, even into an area", {25, 5, 20}, {25, 5, -3}, true, {}},
      {"clear of both", {0, 20, 1}, {70, 20, 1}, true, {}},
      {"along the grown outline", {0, 10 + g, 1}, {70, 10 + g, 8}, true, {}},
      {"ending on the outline", {0, 5, 6}, {20 - g, 5, 6}, true, {}},
      {"over the pass-over area high", {45, 5, 5}, {65, 5, 7}, true, {}},
      {"over the pass-over area low", {45, 5, 1}, {65, 5, 2}, true, {{45, 5, 5}, {65, 5, 5}}},
      {"starting inside", {25, 5, 1}, {0, 5, 1}, false, {{25, 5, 5}, {0, 5, 5}}},
  };
  for (const PlanCase& c : cases) {
    AvoidModel model = buildAvoidModel(areas, 0.5);
    std::vector<Vec3> way;
    EXPECT_EQ(planRapid(model, 5, c.from, c.to, way), c.ok) << c.what;
    ASSERT_EQ(way.size(), c.waypoints.size()) << c.what;
    for (std::size_t i = 0; i < way.size(); ++i) {
      EXPECT_NEAR(way[i].x, c.waypoints[i].x, 1e-9) << c.what;
      EXPECT_NEAR(way[i].y, c.waypoints[i].y, 1e-9) << c.what;
      EXPECT_NEAR(way[i].z, c.waypoints[i].z, 1e-9) << c.what;
    }
  }
  // Round the go-around block: lift to L = max(safe Z, ends), corners at L, down over the target.
  AvoidModel model = buildAvoidModel(areas, 0.5);
  std::vector<Vec3> way;
  ASSERT_TRUE(planRapid(model, 5, {10, 4, 1}, {40, 6, 8}, way));
  ASSERT_GE(way.size(), 3u);
  EXPECT_EQ(way.front().x, 10);
  EXPECT_EQ(way.front().z, 8);
  for (const Vec3& p : way) EXPECT_EQ(p.z, 8);
  EXPECT_NE(way.back().x, 40);  // the target already lies at L: no point above it
  Vec3 at{10, 4, 1};
  for (const Vec3& p : way) {
    EXPECT_FALSE(rapidMeetsAvoidAreas(model, 5, at, p));
    at = p;
  }
  EXPECT_FALSE(rapidMeetsAvoidAreas(model, 5, at, {40, 6, 8}));
  // The empty model changes nothing.
  AvoidModel empty = buildAvoidModel({}, 3);
  EXPECT_TRUE(avoidModelIsEmpty(empty));
  std::vector<Vec3> none{{1, 1, 1}};
  EXPECT_TRUE(planRapid(empty, 5, {0, 0, 0}, {100, 100, 0}, none));
  EXPECT_TRUE(none.empty());
  // Copies route on their own graphs.
  AvoidModel copy = model;
  EXPECT_TRUE(copy.aroundSet.built);
  std::vector<Vec3> again;
  ASSERT_TRUE(planRapid(copy, 5, {10, 4, 1}, {40, 6, 8}, again));
  ASSERT_EQ(again.size(), way.size());
  for (std::size_t i = 0; i < way.size(); ++i) EXPECT_EQ(again[i].x, way[i].x);
}

TEST(RapidRouting, FirstKeptApproachMove) {
  auto rapid = [](double x, double y, double z) {
    Move m;
    m.x = x, m.y = y, m.z = z;
    return m;
  };
  Move cut = rapid(50, 50, -1);
  cut.kind = mkPlunge;
  std::vector<Move> moves = {rapid(0, 0, 20), rapid(50, 50, 20), rapid(50, 50, 5), cut};
  EXPECT_EQ(firstKeptApproachMove(moves, 20, 5), 1);
  EXPECT_EQ(firstKeptApproachMove(moves, 5, 5), 2);
  EXPECT_EQ(firstKeptApproachMove(std::vector<Move>{cut, rapid(1, 1, 5)}, 20, 5), 0);
  EXPECT_EQ(firstKeptApproachMove(std::vector<Move>{}, 20, 5), 0);
  // Every move a rapid: the last one is the walk's end.
  EXPECT_EQ(firstKeptApproachMove(std::vector<Move>{rapid(0, 0, 9), rapid(3, 3, 9)}, 20, 5), 1);
}

}  // namespace
}  // namespace torlen
