#include "geometry/exact/medial_axis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "base/constants.h"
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

// v over its length, (0, 0) when that is 1e-9 or less; NaN passes through, which the corner
// rule reads as no angle.
Vec2 unitKeepingNaN(Vec2 v) {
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

// The graph while it is built, with 32-bit node and edge numbers (at most
// 2 * kMaxMedialSamples triangles, so they fit) to keep it compact: the dual
// edges' adjacency in one array (offsets per node, edge order), and per node
// up to two edges appended after them by the corner extension. A node gains
// an edge there only while it has exactly one, and a node it adds starts with
// one, so two slots suffice.
struct AxisGraph {
  using Id = std::int32_t;
  std::vector<MedialNode> nodes;
  std::vector<std::pair<Id, Id>> edges;
  std::vector<Id> offsets;  // of the first nodes' lists in incident
  std::vector<Id> incident;
  std::vector<std::array<Id, 2>> appended;

  AxisGraph(std::vector<MedialNode>&& n, std::vector<std::pair<Id, Id>>&& e)
      : nodes(std::move(n)), edges(std::move(e)) {
    std::size_t count = nodes.size();
    offsets.assign(count + 1, 0);
    for (auto [a, b] : edges) {
      ++offsets[a + 1];
      ++offsets[b + 1];
    }
    for (std::size_t i = 0; i < count; ++i) offsets[i + 1] += offsets[i];
    incident.resize(2 * edges.size());
    std::vector<Id> fill(offsets.begin(), offsets.end() - 1);
    for (std::size_t k = 0; k < edges.size(); ++k) {
      incident[fill[edges[k].first]++] = static_cast<Id>(k);
      incident[fill[edges[k].second]++] = static_cast<Id>(k);
    }
    appended.assign(count, {-1, -1});
  }

  Index degree(Index u) const {
    Index d = u + 1 < static_cast<Index>(offsets.size()) ? offsets[u + 1] - offsets[u] : 0;
    return d + (appended[u][0] != -1) + (appended[u][1] != -1);
  }
  // Calls f(edge) for u's edges in the order they were added.
  template <class F>
  void forEachEdge(Index u, F&& f) const {
    if (u + 1 < static_cast<Index>(offsets.size()))
      for (Id k = offsets[u]; k < offsets[u + 1]; ++k) f(incident[k]);
    for (Id e : appended[u])
      if (e != -1) f(e);
  }
  void append(Index u, Index e) { appended[u][appended[u][0] == -1 ? 0 : 1] = static_cast<Id>(e); }
  Index other(Index e, Index u) const {
    return edges[e].first == u ? edges[e].second : edges[e].first;
  }
};

void extendCorners(AxisGraph& graph, std::span<const Vec2> corners, double step) {
  auto qualifies = [&](Index id, Vec2 q, double& key) {
    const MedialNode& node = graph.nodes[id];
    if (graph.degree(id) >= 2) return false;
    double d = length(node.center - q);
    if (!(d <= 1.5 * node.radius + 2 * step)) return false;
    key = d - node.radius;
    return true;
  };
  auto attach = [&](Index picked, Vec2 q) {
    auto id = static_cast<Index>(graph.nodes.size());
    auto edge = static_cast<Index>(graph.edges.size());
    graph.nodes.push_back({q, 0});
    graph.edges.push_back({static_cast<AxisGraph::Id>(picked), static_cast<AxisGraph::Id>(id)});
    graph.appended.push_back({-1, -1});
    graph.append(picked, edge);
    graph.append(id, edge);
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
      if (best != -1 && graph.degree(best) == 1) attach(best, q);
    }
    return;
  }

  Rect box;
  for (const MedialNode& n : graph.nodes) box = includePoint(box, n.center);
  for (Vec2 q : corners) box = includePoint(box, q);
  ReachGrid grid(box, step, graph.nodes.size() + corners.size());
  for (Index id = 0; id < static_cast<Index>(graph.nodes.size()); ++id)
    if (graph.degree(id) < 2) grid.insert(id, graph.nodes[id]);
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
    if (best != -1 && graph.degree(best) == 1) {
      Index id = attach(best, q);
      grid.insert(id, graph.nodes[id]);
    }
  }
}

// Keeps the nodes of components long enough to matter and renumbers them.
MedialGraph pruned(const AxisGraph& graph, double step) {
  Index n = static_cast<Index>(graph.nodes.size());
  std::vector<AxisGraph::Id> component(n, -1);
  std::vector<double> lengths;
  std::vector<AxisGraph::Id> stack;
  for (Index start = 0; start < n; ++start) {
    if (component[start] != -1) continue;
    auto c = static_cast<AxisGraph::Id>(lengths.size());
    lengths.push_back(0.0);
    component[start] = c;
    stack.push_back(static_cast<AxisGraph::Id>(start));
    while (!stack.empty()) {
      Index u = stack.back();
      stack.pop_back();
      graph.forEachEdge(u, [&](Index e) {
        Index v = graph.other(e, u);
        if (component[v] != -1) return;
        component[v] = c;
        lengths[c] += length(graph.nodes[u].center - graph.nodes[v].center);
        stack.push_back(static_cast<AxisGraph::Id>(v));
      });
    }
  }
  bool anyLong =
      std::any_of(lengths.begin(), lengths.end(), [&](double len) { return len >= 4 * step; });
  std::vector<Index> renumber(n, -1);
  MedialGraph out;
  out.nodes.reserve(graph.nodes.size());
  for (Index i = 0; i < n; ++i) {
    double len = lengths[component[i]];
    bool keep = anyLong ? len >= 4 * step : len >= 2 * step || (len > 0 && graph.degree(i) > 0);
    if (!keep) continue;
    renumber[i] = static_cast<Index>(out.nodes.size());
    out.nodes.push_back(graph.nodes[i]);
  }
  out.edges.reserve(graph.edges.size());
  for (auto [a, b] : graph.edges)
    if (renumber[a] != -1 && renumber[b] != -1) out.edges.push_back({renumber[a], renumber[b]});
  out.adjacency = buildAdjacency(out);
  return out;
}

// Per edge, its ends and at each end the edge a chain goes on along: the
// other edge of an end with exactly two, or -1. One record a step of a
// chain, so that walking it waits on one memory read where the graph's own
// lists take three.
struct ChainEdge {
  Index first, second;
  Index onAtFirst = -1, onAtSecond = -1;
};

std::vector<ChainEdge> chainEdges(const MedialGraph& graph) {
  std::vector<ChainEdge> out(graph.edges.size());
  for (std::size_t e = 0; e < out.size(); ++e)
    out[e] = {graph.edges[e].first, graph.edges[e].second};
  for (Index node = 0; node < static_cast<Index>(graph.adjacency.size()); ++node) {
    const std::vector<Index>& around = graph.adjacency[node];
    if (around.size() != 2) continue;
    // Coming in on one edge, a chain goes on along the other (the rule of
    // the walk: around[1] if it came in on around[0], else around[0]).
    for (int k = 0; k < 2; ++k) {
      Index in = around[k], on = k == 0 ? around[1] : around[0];
      ChainEdge& c = out[in];
      // The walk reaches node as the end other than where it came from:
      // the second end when it came from the first.
      if (c.second == node) c.onAtSecond = on;
      if (c.first == node) c.onAtFirst = on;
    }
  }
  return out;
}

void traceChain(Index start, Index edge, const MedialGraph& graph,
                const std::vector<ChainEdge>& links, std::vector<bool>& visited,
                std::vector<MedialChain>& chains) {
  MedialChain chain{graph.nodes[start]};
  Index current = start;
  for (;;) {
    visited[edge] = true;
    const ChainEdge& c = links[edge];
    bool toSecond = current == c.first;
    Index other = toSecond ? c.second : c.first;
    chain.push_back(graph.nodes[other]);
    Index next = toSecond ? c.onAtSecond : c.onAtFirst;
    if (next == -1) {
      // Not listed at that end: the lists' own rule decides.
      const std::vector<Index>& around = graph.adjacency[other];
      if (around.size() == 2) next = around[0] == edge ? around[1] : around[0];
    }
    if (next == -1 || visited[next]) break;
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

std::vector<Vec2> jitterSamples(std::span<const BoundarySample> samples, double step) {
  std::vector<Vec2> jittered(samples.size());
  Jitter jitter;
  for (std::size_t k = 0; k < samples.size(); ++k) {
    Vec2 j = jitter.next();
    jittered[k] = {samples[k].pos.x + j.x * step * 2e-5, samples[k].pos.y + j.y * step * 2e-5};
  }
  return jittered;
}

double turnAngle(const Polyline& polygon, std::int64_t i) {
  auto n = static_cast<Index>(polygon.size());
  Vec2 prev = polygon[(i + n - 1) % n], here = polygon[i], next = polygon[(i + 1) % n];
  Vec2 u = unitKeepingNaN(here - prev), w = unitKeepingNaN(next - here);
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
  return std::min(d, counts[a.poly] - d);
}

bool cornerBetween(const BoundarySample& a, const BoundarySample& b, const SampleCounts& counts,
                   const CornerIndices& corners) {
  if (a.poly != b.poly) return false;
  if (a.corner || b.corner) return true;
  const std::vector<Index>& list = corners[a.poly];
  if (list.empty()) return false;
  Index lo = std::min(a.index, b.index), hi = std::max(a.index, b.index);
  Index e = hi - lo;
  if (counts[a.poly] - e < e) return list.front() < lo || list.back() > hi;
  auto above = std::upper_bound(list.begin(), list.end(), lo);
  return above != list.end() && *above < hi;
}

std::vector<std::vector<std::int64_t>> buildAdjacency(const MedialGraph& graph) {
  std::vector<std::size_t> degree(graph.nodes.size(), 0);
  for (auto [a, b] : graph.edges) {
    ++degree[a];
    ++degree[b];
  }
  std::vector<std::vector<Index>> adjacency(graph.nodes.size());
  for (std::size_t i = 0; i < adjacency.size(); ++i) adjacency[i].reserve(degree[i]);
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
  std::vector<std::pair<AxisGraph::Id, AxisGraph::Id>> edges;
  for (auto [a, b] : graph.edges)
    edges.push_back({static_cast<AxisGraph::Id>(a), static_cast<AxisGraph::Id>(b)});
  AxisGraph axis(std::move(graph.nodes), std::move(edges));
  extendCorners(axis, corners, step);
  graph.nodes = std::move(axis.nodes);
  graph.edges.assign(axis.edges.begin(), axis.edges.end());
  // Appended edges come after all others, so edge order gives the same lists.
  graph.adjacency = buildAdjacency(graph);
}

MedialGraph medialAxis(std::span<const Polyline> polygons, double step, double cornerAngle,
                       std::int64_t minSeparation, const std::function<void()>& poll) {
  auto pollStage = [&] {
    if (poll) poll();
  };
  std::vector<BoundarySample> samples = sampleBoundary(polygons, step, cornerAngle);
  if (samples.size() <= 2) return {};

  std::vector<Vec2> jittered = jitterSamples(samples, step);
  pollStage();
  Triangulation tri = delaunayByPlace(jittered);
  pollStage();
  Index triangles = triangleCount(tri);
  if (triangles == 0) return {};

  SampleCounts counts(polygons.size(), 0);
  CornerIndices corners(polygons.size());
  std::vector<Vec2> cornerPositions;
  for (const BoundarySample& s : samples) {
    counts[s.poly] = std::max(counts[s.poly], s.index + 1);
    if (s.corner) {
      corners[s.poly].push_back(s.index);
      cornerPositions.push_back(s.pos);
    }
  }

  // Nodes: circumcentres of triangles with area, a radius and a centre inside.
  std::vector<Index> candidate;
  std::vector<Vec2> centres;
  std::vector<double> radii;
  candidate.reserve(triangles);
  centres.reserve(triangles);
  radii.reserve(triangles);
  const std::vector<std::int64_t>& corner = tri.triangles;
  for (Index t = 0; t < triangles; ++t) {
    Vec2 p0 = jittered[corner[3 * t]];
    Vec2 p1 = jittered[corner[3 * t + 1]];
    Vec2 p2 = jittered[corner[3 * t + 2]];
    if (std::abs((p2.y - p0.y) * (p1.x - p0.x) - (p2.x - p0.x) * (p1.y - p0.y)) < 1e-14) continue;
    Vec2 c = circumcenter(p0, p1, p2);
    double r = length(c - p0);
    if (!(r > 0)) continue;
    candidate.push_back(t);
    centres.push_back(c);
    radii.push_back(r);
  }
  pollStage();
  std::vector<std::uint8_t> inside = pointsInPolygons(polygons, centres);
  pollStage();
  std::vector<MedialNode> nodes;
  nodes.reserve(centres.size());
  std::vector<AxisGraph::Id> nodeOf(triangles, -1);
  for (std::size_t k = 0; k < candidate.size(); ++k) {
    if (!inside[k]) continue;
    nodeOf[candidate[k]] = static_cast<AxisGraph::Id>(nodes.size());
    nodes.push_back({centres[k], radii[k]});
  }
  centres = {};
  radii = {};
  candidate = {};

  // Edges: dual edges between node triangles, except across two samples that
  // are neighbours along one boundary.
  // The samples' polygon, index and corner flag, compact for the look-ups.
  struct SampleRef {
    std::int32_t poly;
    std::int32_t index;
    bool corner;
  };
  std::vector<SampleRef> refs(samples.size());
  for (std::size_t k = 0; k < samples.size(); ++k)
    refs[k] = {static_cast<std::int32_t>(samples[k].poly),
               static_cast<std::int32_t>(samples[k].index), samples[k].corner};
  std::vector<std::pair<AxisGraph::Id, AxisGraph::Id>> edges;
  edges.reserve(3 * nodes.size() / 2);
  for (Index t = 0; t < triangles; ++t) {
    if (nodeOf[t] == -1) continue;
    for (Index h = 3 * t; h < 3 * t + 3; ++h) {
      Index o = tri.halfedges[h];
      if (o < 0 || t >= o / 3 || nodeOf[o / 3] == -1) continue;
      SampleRef ra = refs[corner[h]], rb = refs[corner[nextHalfedge(h)]];
      BoundarySample a{{}, ra.poly, ra.index, ra.corner}, b{{}, rb.poly, rb.index, rb.corner};
      Index gap = sampleGap(a, b, counts);
      if (gap <= 1) continue;
      if (gap > minSeparation || cornerBetween(a, b, counts, corners))
        edges.push_back({nodeOf[t], nodeOf[o / 3]});
    }
  }
  pollStage();
  AxisGraph axis(std::move(nodes), std::move(edges));
  extendCorners(axis, cornerPositions, step);
  pollStage();
  return pruned(axis, step);
}

std::vector<MedialChain> medialAxisChains(const MedialGraph& graph) {
  std::vector<MedialChain> chains;
  std::vector<bool> visited(graph.edges.size(), false);
  const std::vector<ChainEdge> links = chainEdges(graph);
  for (Index node = 0; node < static_cast<Index>(graph.nodes.size()); ++node) {
    const std::vector<Index>& around = graph.adjacency[node];
    if (around.size() == 2 || around.empty()) continue;
    for (Index e : around)
      if (!visited[e]) traceChain(node, e, graph, links, visited, chains);
  }
  for (Index e = 0; e < static_cast<Index>(graph.edges.size()); ++e)
    if (!visited[e]) traceChain(graph.edges[e].first, e, graph, links, visited, chains);
  return chains;
}

}  // namespace torlen
