#include "geometry/polygon/ring_groups.h"

#include <algorithm>
#include <map>
#include <numeric>

namespace torlen {
namespace {

std::size_t findRoot(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

struct ActiveRing {
  double maxY;
  double maxX;
  std::size_t ring;  // any ring of the group
};

}  // namespace

std::vector<std::vector<std::size_t>> groupApartRings(const PolygonSet& set, double margin) {
  const std::size_t n = set.size();
  std::vector<Rect> boxes(n);
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < n; ++i) {
    Rect b;
    for (Vec2 p : set[i]) b = includePoint(b, p);
    if (isEmpty(b)) continue;
    boxes[i] = {b.minX - margin / 2, b.minY - margin / 2, b.maxX + margin / 2, b.maxY + margin / 2};
    order.push_back(i);
  }
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return boxes[a].minX < boxes[b].minX; });

  // Sweep in x. The live groups all span the sweep line and are kept apart in
  // y, keyed by their lowest y; a new box merges every group it meets, and
  // the grown group again every group it then meets. Groups behind the sweep
  // line are dropped from the map when met.
  std::vector<std::size_t> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  std::map<double, ActiveRing> live;
  for (std::size_t i : order) {
    Rect g = boxes[i];
    for (bool grew = true; grew;) {
      grew = false;
      auto it = live.upper_bound(g.maxY);
      while (it != live.begin()) {
        auto prev = std::prev(it);
        if (prev->second.maxY < g.minY) break;
        if (prev->second.maxX >= g.minX) {
          parent[findRoot(parent, prev->second.ring)] = findRoot(parent, i);
          if (prev->first < g.minY || prev->second.maxY > g.maxY || prev->second.maxX > g.maxX) {
            grew = true;
          }
          g.minY = std::min(g.minY, prev->first);
          g.maxY = std::max(g.maxY, prev->second.maxY);
          g.maxX = std::max(g.maxX, prev->second.maxX);
        }
        live.erase(prev);
      }
    }
    live[g.minY] = {g.maxY, g.maxX, i};
  }

  // Rings whose points are all NaN have no box and stand alone.
  std::vector<std::vector<std::size_t>> groups;
  std::vector<std::size_t> slot(n, n);
  for (std::size_t i = 0; i < n; ++i) {
    if (set[i].empty()) continue;
    std::size_t root = findRoot(parent, i);
    if (slot[root] == n) {
      slot[root] = groups.size();
      groups.emplace_back();
    }
    groups[slot[root]].push_back(i);
  }
  return groups;
}

}  // namespace torlen
