#include "geometry/exact/medial_axis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/errors.h"
#include "geometry/core/core.h"
#include "geometry/exact/delaunay.h"
#include "geometry/exact/delaunay_steps.h"
#include "geometry/exact/medial_axis_steps.h"
#include "geometry/exact/reach_grid.h"
#include "geometry/exact/winding_sweep.h"

namespace torlen {
namespace {

using Index = std::int64_t;

constexpr double kPi = 3.14159265358979323846;

Vec2 unitOrZero(Vec2 v) {
  double len = length(v);
  if (len <= 1e-9) return {0, 0};
  return v / len;
}

// The samples of one edge of length len: ceil(len / step), at least 1, and 1
// when len is not finite. step is finite and above 0, so the quotient is a
// number; one above the limit is refused before it is converted.
Index edgeSampleCount(double len, double step) {
  if (!std::isfinite(len)) return 1;
  double pieces = std::ceil(len / step);
  if (pieces > static_cast<double>(kMaxMedialSamples)) return kMaxMedialSamples + 1;
  return std::max<Index>(1, static_cast<Index>(pieces));
}

[[noreturn]] void tooManySamples(double step) {
  throw ValueError("medial axis: step " + formatFloat(step) +
                   " is too small for the outlines (over " + std::to_string(kMaxMedialSamples) +
                   " samples)");
}

// The deterministic jitter of sample k: a hash of a running 32-bit seed, each
// coordinate in [-0.5, 0.5].
struct Jitter {
  std::uint32_t seed = 0;
  Vec2 next() {
    std::uint32_t u = (seed ^ (seed >> 15)) * 0x85EBCA77u;
    std::uint32_t w = u ^ (u >> 13);
    seed -= 1640531535u;
    return {static_cast<double>(w & 0xFFFF) / 65535 - 0.5,
            static_cast<double>(w >> 16) / 65535 - 0.5};
  }
};

// Keeps the nodes of components long enough to matter and renumbers them.
MedialGraph pruned(const MedialGraph& graph, double step) {
  Index n = static_cast<Index>(graph.nodes.size());
  std::vector<Index> component(n, -1);
  std::vector<double> lengths;
  std::vector<Index> stack;
  for (Index start = 0; start < n; ++start) {
    if (component[start] != -1) continue;
    Index c = static_cast<Index>(lengths.size());
    lengths.push_back(0.0);
    component[start] = c;
    stack.push_back(start);
    while (!stack.empty()) {
      Index u = stack.back();
      stack.pop_back();
      for (Index e : graph.adjacency[u]) {
        Index v = otherEnd(graph, e, u);
        if (component[v] != -1) continue;
        component[v] = c;
        lengths[c] += length(graph.nodes[u].center - graph.nodes[v].center);
        stack.push_back(v);
      }
    }
  }
  bool anyLong =
      std::any_of(lengths.begin(), lengths.end(), [&](double len) { return len >= 4 * step; });
  std::vector<Index> renumber(n, -1);
  MedialGraph out;
  for (Index i = 0; i < n; ++i) {
    double len = lengths[component[i]];
    bool keep =
        anyLong ? len >= 4 * step : len >= 2 * step || (len > 0 && !graph.adjacency[i].empty());
    if (!keep) continue;
    renumber[i] = static_cast<Index>(out.nodes.size());
    out.nodes.push_back(graph.nodes[i]);
  }
  for (auto [a, b] : graph.edges)
    if (renumber[a] != -1 && renumber[b] != -1) out.edges.push_back({renumber[a], renumber[b]});
  out.adjacency = buildAdjacency(out);
  return out;
}

void traceChain(Index start, Index edge, const MedialGraph& graph, std::vector<bool>& visited,
                std::vector<MedialChain>& chains) {
  MedialChain chain{graph.nodes[start]};
  Index current = start;
  for (;;) {
    visited[edge] = true;
    Index other = otherEnd(graph, edge, current);
    chain.push_back(graph.nodes[other]);
    const std::vector<Index>& around = graph.adjacency[other];
    if (around.size() != 2) break;
    Index next = around[0] == edge ? around[1] : around[0];
    if (visited[next]) break;
    current = other;
    edge = next;
  }
  chains.push_back(std::move(chain));
}

}  // namespace

std::vector<BoundarySample> sampleBoundary(std::span<const Polyline> polygons, double step,
                                           double cornerAngle) {
  if (!(std::isfinite(step) && step > 0))
    throw ValueError("medial axis: step " + formatFloat(step) + " is not a finite number above 0");
  // Count first: each edge's count is at most one above the limit, so the
  // running total cannot overflow before it is refused.
  Index total = 0;
  for (const Polyline& poly : polygons) {
    std::size_t len = poly.size();
    if (len <= 2) continue;
    for (std::size_t j = 1; j <= len; ++j) {
      total += edgeSampleCount(length(poly[j % len] - poly[j - 1]), step);
      if (total > kMaxMedialSamples) tooManySamples(step);
    }
  }
  std::vector<BoundarySample> samples;
  samples.reserve(static_cast<std::size_t>(total));
  for (std::size_t k = 0; k < polygons.size(); ++k) {
    const Polyline& poly = polygons[k];
    std::size_t len = poly.size();
    if (len <= 2) continue;
    Index index = 0;
    for (std::size_t j = 1; j <= len; ++j) {
      Vec2 start = poly[j - 1];
      Vec2 d = poly[j % len] - start;
      Index count = edgeSampleCount(length(d), step);
      bool corner = isSharpCorner(poly, static_cast<Index>(j - 1), cornerAngle);
      for (Index l = 0; l < count; ++l) {
        Vec2 pos = start + d * (static_cast<double>(l) / static_cast<double>(count));
        samples.push_back({pos, static_cast<Index>(k), index++, l == 0 && corner});
      }
    }
  }
  return samples;
}

double turnAngle(const Polyline& polygon, std::int64_t i) {
  auto n = static_cast<Index>(polygon.size());
  Vec2 prev = polygon[(i + n - 1) % n], here = polygon[i], next = polygon[(i + 1) % n];
  Vec2 u = unitOrZero(here - prev), w = unitOrZero(next - here);
  return std::acos(clampValue(dot(u, w), -1, 1));
}

bool isSharpCorner(const Polyline& polygon, std::int64_t i, double cornerAngle) {
  auto n = static_cast<Index>(polygon.size());
  double a = turnAngle(polygon, i);
  if (a <= cornerAngle * kPi / 180) return false;
  if (a > 1.0471975511965976) return true;
  double around = maxSkipNaN(turnAngle(polygon, (i + n - 1) % n), turnAngle(polygon, (i + 1) % n));
  return a > 2.5 * around;
}

std::int64_t sampleGap(const BoundarySample& a, const BoundarySample& b,
                       const SampleCounts& counts) {
  if (a.poly != b.poly) return std::numeric_limits<Index>::max();
  Index d = std::abs(a.index - b.index);
  return std::min(d, counts.at(a.poly) - d);
}

bool cornerBetween(const BoundarySample& a, const BoundarySample& b, const SampleCounts& counts,
                   const CornerIndices& corners) {
  if (a.poly != b.poly) return false;
  if (a.corner || b.corner) return true;
  auto found = corners.find(a.poly);
  if (found == corners.end() || found->second.empty()) return false;
  const std::vector<Index>& list = found->second;
  Index lo = std::min(a.index, b.index), hi = std::max(a.index, b.index);
  Index e = hi - lo;
  if (counts.at(a.poly) - e < e) return list.front() < lo || list.back() > hi;
  auto above = std::upper_bound(list.begin(), list.end(), lo);
  return above != list.end() && *above < hi;
}

std::vector<std::vector<std::int64_t>> buildAdjacency(const MedialGraph& graph) {
  std::vector<std::vector<Index>> adjacency(graph.nodes.size());
  for (std::size_t i = 0; i < graph.edges.size(); ++i) {
    adjacency[graph.edges[i].first].push_back(static_cast<Index>(i));
    adjacency[graph.edges[i].second].push_back(static_cast<Index>(i));
  }
  return adjacency;
}

std::int64_t otherEnd(const MedialGraph& graph, std::int64_t edge, std::int64_t node) {
  auto [a, b] = graph.edges[edge];
  return node == a ? b : a;
}

void extendCorners(MedialGraph& graph, std::span<const Vec2> corners, double step) {
  auto qualifies = [&](Index id, Vec2 q, double& key) {
    const MedialNode& node = graph.nodes[id];
    if (graph.adjacency[id].size() >= 2) return false;
    double d = length(node.center - q);
    if (!(d <= 1.5 * node.radius + 2 * step)) return false;
    key = d - node.radius;
    return true;
  };
  auto attach = [&](Index picked, Vec2 q) {
    auto id = static_cast<Index>(graph.nodes.size());
    auto edge = static_cast<Index>(graph.edges.size());
    graph.nodes.push_back({q, 0});
    graph.edges.push_back({picked, id});
    graph.adjacency[picked].push_back(edge);
    graph.adjacency.push_back({edge});
    return id;
  };

  bool indexed =
      std::all_of(graph.nodes.begin(), graph.nodes.end(),
                  [](const MedialNode& n) { return ReachGrid::indexable(n); }) &&
      std::all_of(corners.begin(), corners.end(), [](Vec2 q) { return ReachGrid::indexable(q); });
  if (!indexed) {
    // Non-finite or huge values: the plain scan, whose first-found rule then
    // decides among keys that do not compare.
    for (Vec2 q : corners) {
      Index best = -1;
      double bestKey = 0;
      for (Index id = 0; id < static_cast<Index>(graph.nodes.size()); ++id) {
        double key;
        if (qualifies(id, q, key) && (best == -1 || key < bestKey)) {
          best = id;
          bestKey = key;
        }
      }
      if (best != -1 && graph.adjacency[best].size() == 1) attach(best, q);
    }
    return;
  }

  Rect box;
  for (const MedialNode& n : graph.nodes) box = includePoint(box, n.center);
  for (Vec2 q : corners) box = includePoint(box, q);
  ReachGrid grid(box, step, graph.nodes.size() + corners.size());
  for (Index id = 0; id < static_cast<Index>(graph.nodes.size()); ++id)
    if (graph.adjacency[id].size() < 2) grid.insert(id, graph.nodes[id]);
  for (Vec2 q : corners) {
    // The smallest key, the lowest index on ties: the plain scan's pick.
    Index best = -1;
    double bestKey = 0;
    grid.forEachNear(q, [&](Index id) {
      double key;
      if (qualifies(id, q, key) && (best == -1 || key < bestKey || (key == bestKey && id < best))) {
        best = id;
        bestKey = key;
      }
    });
    if (best != -1 && graph.adjacency[best].size() == 1) {
      Index id = attach(best, q);
      grid.insert(id, graph.nodes[id]);
    }
  }
}

MedialGraph medialAxis(std::span<const Polyline> polygons, double step, double cornerAngle,
                       std::int64_t minSeparation) {
  std::vector<BoundarySample> samples = sampleBoundary(polygons, step, cornerAngle);
  if (samples.size() <= 2) return {};

  std::vector<Vec2> jittered(samples.size());
  Jitter jitter;
  for (std::size_t k = 0; k < samples.size(); ++k) {
    Vec2 j = jitter.next();
    jittered[k] = {samples[k].pos.x + j.x * step * 2e-5, samples[k].pos.y + j.y * step * 2e-5};
  }
  Triangulation tri = delaunay(jittered);
  Index triangles = triangleCount(tri);
  if (triangles == 0) return {};

  SampleCounts counts;
  CornerIndices corners;
  std::vector<Vec2> cornerPositions;
  for (const BoundarySample& s : samples) {
    Index& count = counts[s.poly];
    count = std::max(count, s.index + 1);
    if (s.corner) {
      corners[s.poly].push_back(s.index);
      cornerPositions.push_back(s.pos);
    }
  }
  for (auto& [poly, list] : corners) std::sort(list.begin(), list.end());

  // Nodes: circumcentres of triangles with area, a radius and a centre inside.
  std::vector<Index> candidate;
  std::vector<MedialNode> circles;
  for (Index t = 0; t < triangles; ++t) {
    Vec2 p0 = jittered[tri.triangles[3 * t]];
    Vec2 p1 = jittered[tri.triangles[3 * t + 1]];
    Vec2 p2 = jittered[tri.triangles[3 * t + 2]];
    if (std::abs((p2.y - p0.y) * (p1.x - p0.x) - (p2.x - p0.x) * (p1.y - p0.y)) < 1e-14) continue;
    Vec2 c = circumcenter(p0, p1, p2);
    double r = length(c - p0);
    if (!(r > 0)) continue;
    candidate.push_back(t);
    circles.push_back({c, r});
  }
  std::vector<Vec2> centres(circles.size());
  for (std::size_t k = 0; k < circles.size(); ++k) centres[k] = circles[k].center;
  std::vector<std::uint8_t> inside = pointsInPolygons(polygons, centres);
  MedialGraph graph;
  std::vector<Index> nodeOf(triangles, -1);
  for (std::size_t k = 0; k < candidate.size(); ++k) {
    if (!inside[k]) continue;
    nodeOf[candidate[k]] = static_cast<Index>(graph.nodes.size());
    graph.nodes.push_back(circles[k]);
  }

  // Edges: dual edges between node triangles, except across two samples that
  // are neighbours along one boundary.
  for (Index t = 0; t < triangles; ++t) {
    if (nodeOf[t] == -1) continue;
    for (Index h = 3 * t; h < 3 * t + 3; ++h) {
      Index o = tri.halfedges[h];
      if (o < 0 || t >= o / 3 || nodeOf[o / 3] == -1) continue;
      const BoundarySample& a = samples[tri.triangles[h]];
      const BoundarySample& b = samples[tri.triangles[nextHalfedge(h)]];
      Index gap = sampleGap(a, b, counts);
      if (gap <= 1) continue;
      if (gap > minSeparation || cornerBetween(a, b, counts, corners))
        graph.edges.push_back({nodeOf[t], nodeOf[o / 3]});
    }
  }
  graph.adjacency = buildAdjacency(graph);
  extendCorners(graph, cornerPositions, step);
  return pruned(graph, step);
}

std::vector<MedialChain> medialAxisChains(const MedialGraph& graph) {
  std::vector<MedialChain> chains;
  std::vector<bool> visited(graph.edges.size(), false);
  for (Index node = 0; node < static_cast<Index>(graph.nodes.size()); ++node) {
    const std::vector<Index>& around = graph.adjacency[node];
    if (around.size() == 2 || around.empty()) continue;
    for (Index e : around)
      if (!visited[e]) traceChain(node, e, graph, visited, chains);
  }
  for (Index e = 0; e < static_cast<Index>(graph.edges.size()); ++e)
    if (!visited[e]) traceChain(graph.edges[e].first, e, graph, visited, chains);
  return chains;
}

}  // namespace torlen
