#include "toolpaths/laser/laser_order.h"

#include <cstdint>
#include <limits>

#include "geometry/polygon/polygon.h"

namespace torlen {
namespace {

double distance2(Vec2 a, Vec2 b) { return lengthSquared(a - b); }

Vec2 segStart(const LaserChain& chain, int j) {
  return j == 0 ? chain.start : chain.segs[j - 1].end;
}

bool within(const Rect& inner, const Rect& outer) {
  return outer.minX <= inner.minX && inner.maxX <= outer.maxX && outer.minY <= inner.minY &&
         inner.maxY <= outer.maxY;
}

bool sameLaserRect(const Rect& a, const Rect& b) {
  return a.minX == b.minX && a.minY == b.minY && a.maxX == b.maxX && a.maxY == b.maxY;
}

}  // namespace

std::vector<LaserChain> orderChains(const std::vector<LaserChain>& chains,
                                    const LaserCutParams& params, Vec2 start) {
  std::size_t n = chains.size();
  std::vector<bool> closed(n);
  for (std::size_t i = 0; i < n; ++i) closed[i] = chainIsClosed(chains[i]);
  std::vector<std::int64_t> waiting(n, 0);
  std::vector<std::vector<std::size_t>> containers(n);
  if (params.innerFirst) {
    std::vector<std::vector<Vec2>> polygons(n);
    std::vector<Rect> rects(n);
    for (std::size_t i = 0; i < n; ++i) {
      polygons[i] = chainPolygon(chains[i]);
      for (Vec2 p : polygons[i]) rects[i] = includePoint(rects[i], p);
    }
    for (std::size_t l = 0; l < n; ++l) {
      if (!closed[l]) continue;
      for (std::size_t k = 0; k < n; ++k) {
        if (k == l || !within(rects[k], rects[l]) || sameLaserRect(rects[k], rects[l])) continue;
        if (!pointInPolygon(polygons[l], chains[k].start)) continue;
        containers[k].push_back(l);
        ++waiting[l];
      }
    }
  }
  // The possible starts of the closed chains that choose one.
  bool chooseStart = params.bestStart || params.startAtCorner;
  bool nearestStart = params.bestStart || params.shortestTravel;
  std::vector<std::vector<int>> starts(n);
  if (chooseStart)
    for (std::size_t i = 0; i < n; ++i) {
      if (!closed[i]) continue;
      if (params.startAtCorner) starts[i] = chainCorners(chains[i]);
      if (starts[i].empty())
        for (int j = 0; j < static_cast<int>(chains[i].segs.size()); ++j) starts[i].push_back(j);
    }

  struct Candidate {
    std::size_t chain = 0;
    bool reversed = false;
    int rotation = 0;
    double d = 0;
  };
  auto candidateOf = [&](std::size_t i, Vec2 cur) {
    const LaserChain& c = chains[i];
    Candidate cand{i, false, 0, distance2(c.start, cur)};
    if (!closed[i]) {
      if (params.allowReverse) {
        double e = distance2(chainEnd(c), cur);
        if (e < cand.d) cand.reversed = true, cand.d = e;
      }
    } else if (chooseStart) {
      const std::vector<int>& list = starts[i];
      int best = list.front();
      double bestD = distance2(segStart(c, best), cur);
      if (nearestStart)
        for (int j : list) {
          double d = distance2(segStart(c, j), cur);
          if (d < bestD) best = j, bestD = d;
        }
      cand.rotation = best;
      cand.d = bestD;
    }
    return cand;
  };

  std::vector<LaserChain> out;
  out.reserve(n);
  std::vector<bool> placed(n, false);
  Vec2 cur = start;
  for (std::size_t round = 0; round < n; ++round) {
    bool found = false;
    Candidate win;
    for (std::size_t i = 0; i < n; ++i) {
      if (placed[i] || waiting[i] != 0) continue;
      Candidate cand = candidateOf(i, cur);
      if (!found || cand.d < win.d) win = cand, found = true;
      if (!params.shortestTravel) break;
    }
    // Containment is a strict order of rectangles, so some chain is always free; this only
    // guards against coordinates that compare as no number.
    if (!found)
      for (std::size_t i = 0; i < n && !found; ++i)
        if (!placed[i]) win = candidateOf(i, cur), found = true;
    const LaserChain& c = chains[win.chain];
    out.push_back(win.reversed ? reverseChain(c) : rotateChain(c, win.rotation));
    placed[win.chain] = true;
    for (std::size_t l : containers[win.chain]) --waiting[l];
    cur = chainEnd(out.back());
  }
  return out;
}

}  // namespace torlen
