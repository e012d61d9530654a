#include "toolpaths/laser/laser_order.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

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

// The ways to start the eligible chains, for the nearest-first choice: points in a uniform grid
// of cells, each point the start of one way (its chain, and its rank among the chain's ways), so
// that the nearest way is found among the cells round the current point instead of among all.
class StartGrid {
 public:
  struct Way {
    Vec2 at;
    std::size_t chain = 0;
    int rank = 0;  // the order of the chain's ways: the earliest wins a tie
  };

  StartGrid(std::span<const Way> ways, std::size_t chains) : ways_(ways.begin(), ways.end()) {
    Rect box;
    for (const Way& w : ways_) box = includePoint(box, w.at);
    origin_ = {box.minX, box.minY};
    // About eight ways a cell (a chain's starts lie close together), at most kMaxCells cells.
    double width = std::max(box.maxX - box.minX, 0.0), height = std::max(box.maxY - box.minY, 0.0);
    double cells = std::clamp(static_cast<double>(ways_.size()) / 8, 1.0, kMaxCells);
    cell_ = std::sqrt(std::max(width * height, 1e-300) / cells);
    cell_ = std::max({cell_, width / 4096, height / 4096, 1e-9});
    cols_ = static_cast<std::int64_t>(width / cell_) + 1;
    rows_ = static_cast<std::int64_t>(height / cell_) + 1;
    // Each cell's ways side by side, the live ones first.
    cellOf_.resize(ways_.size());
    cellStart_.assign(static_cast<std::size_t>(cols_ * rows_ + 1), 0);
    for (std::size_t k = 0; k < ways_.size(); ++k) {
      cellOf_[k] = cellIndex(ways_[k].at);
      ++cellStart_[cellOf_[k] + 1];
    }
    for (std::size_t c = 1; c < cellStart_.size(); ++c) cellStart_[c] += cellStart_[c - 1];
    cellLive_.assign(cellStart_.size() - 1, 0);
    slots_.resize(ways_.size());
    where_.resize(ways_.size());
    first_.assign(chains + 1, 0);
    for (const Way& w : ways_) ++first_[w.chain + 1];
    for (std::size_t i = 0; i < chains; ++i) first_[i + 1] += first_[i];
  }

  // The ways of chain i are ways_[first_[i] .. first_[i + 1]), given in chain order.
  void add(std::size_t chain) {
    for (std::size_t k = first_[chain]; k < first_[chain + 1]; ++k) {
      std::size_t c = cellOf_[k];
      std::size_t slot = cellStart_[c] + cellLive_[c]++;
      slots_[slot] = static_cast<std::uint32_t>(k);
      where_[k] = static_cast<std::uint32_t>(slot);
      ++live_;
    }
  }
  void remove(std::size_t chain) {
    for (std::size_t k = first_[chain]; k < first_[chain + 1]; ++k) {
      std::size_t c = cellOf_[k];
      std::size_t last = cellStart_[c] + --cellLive_[c];
      std::uint32_t moved = slots_[last];
      slots_[where_[k]] = moved;
      where_[moved] = where_[k];
      --live_;
    }
  }

  // The way nearest to p by squared distance, the lowest chain and then rank on ties; false when
  // no way is left.
  bool nearest(Vec2 p, Way& best, double& bestD) const {
    if (live_ == 0) return false;
    auto clampIndex = [](double v, std::int64_t n) {
      if (!(v > 0)) return std::int64_t{0};
      return v >= static_cast<double>(n - 1) ? n - 1 : static_cast<std::int64_t>(v);
    };
    const std::int64_t pc = clampIndex((p.x - origin_.x) / cell_, cols_);
    const std::int64_t pr = clampIndex((p.y - origin_.y) / cell_, rows_);
    bool found = false;
    auto look = [&](std::int64_t c, std::int64_t r) {
      const auto cell = static_cast<std::size_t>(r * cols_ + c);
      for (std::size_t s = cellStart_[cell]; s < cellStart_[cell] + cellLive_[cell]; ++s) {
        const Way& w = ways_[slots_[s]];
        double d = lengthSquared(w.at - p);
        if (!found || d < bestD ||
            (d == bestD &&
             (w.chain < best.chain || (w.chain == best.chain && w.rank < best.rank)))) {
          best = w;
          bestD = d;
          found = true;
        }
      }
    };
    const std::int64_t most = std::max(cols_, rows_);
    for (std::int64_t ring = 0; ring <= most; ++ring) {
      // A way in ring r lies at least r - 1 cells from p; two more cover a point placed in the
      // cell beside its own by rounding, and the margin covers the rounding of the bound.
      if (found && ring >= 3) {
        double gap = static_cast<double>(ring - 3) * cell_;
        if (gap * gap > bestD * (1 + 1e-9)) break;
      }
      const std::int64_t c0 = pc - ring, c1 = pc + ring, r0 = pr - ring, r1 = pr + ring;
      if (c0 < 0 && r0 < 0 && c1 >= cols_ && r1 >= rows_) break;  // past the whole grid
      for (std::int64_t r = std::max<std::int64_t>(r0, 0); r <= std::min(r1, rows_ - 1); ++r) {
        if (r == r0 || r == r1) {
          for (std::int64_t c = std::max<std::int64_t>(c0, 0); c <= std::min(c1, cols_ - 1); ++c)
            look(c, r);
        } else {
          if (c0 >= 0) look(c0, r);
          if (c1 < cols_) look(c1, r);
        }
      }
    }
    return found;
  }

 private:
  static constexpr double kMaxCells = 1 << 22;

  std::size_t cellIndex(Vec2 p) const {
    auto index = [](double v, std::int64_t n) {
      if (!(v > 0)) return std::int64_t{0};
      return v >= static_cast<double>(n - 1) ? n - 1 : static_cast<std::int64_t>(v);
    };
    return static_cast<std::size_t>(index((p.y - origin_.y) / cell_, rows_) * cols_ +
                                    index((p.x - origin_.x) / cell_, cols_));
  }

  std::vector<Way> ways_;
  Vec2 origin_;
  double cell_ = 1;
  std::int64_t cols_ = 1, rows_ = 1;
  std::vector<std::size_t> cellOf_, cellStart_, cellLive_;
  std::vector<std::uint32_t> slots_;
  std::vector<std::uint32_t> where_;  // each live way's slot
  std::vector<std::size_t> first_;
  std::size_t live_ = 0;
};

// Coordinates whose squared distances are numbers that compare as the grid expects.
bool gridSafe(Vec2 p) { return std::abs(p.x) < 1e150 && std::abs(p.y) < 1e150; }

// What the ordering knows of the chains: which are closed, how many chains inside each still
// wait to be cut, the chains around each, and the starts a closed chain may take.
struct LaserOrderState {
  const std::vector<LaserChain>& chains;
  const LaserCutParams& params;
  std::vector<bool> closed;
  std::vector<std::int64_t> waiting;
  std::vector<std::vector<std::size_t>> containers;
  bool chooseStart = false;
  bool nearestStart = false;
  std::vector<std::vector<int>> starts{};
};

// Closed chain l contains chain k: k is cut first.
void findLaserContainment(LaserOrderState& s) {
  const std::vector<LaserChain>& chains = s.chains;
  const std::size_t n = chains.size();
  std::vector<std::vector<Vec2>> polygons(n);
  std::vector<Rect> rects(n);
  for (std::size_t i = 0; i < n; ++i) {
    polygons[i] = chainPolygon(chains[i]);
    for (Vec2 p : polygons[i]) rects[i] = includePoint(rects[i], p);
  }
  // A chain inside l has its left edge within l's: the chains by left edge (those with no
  // number there are inside nothing) give the few to test.
  std::vector<std::size_t> byLeft;
  for (std::size_t k = 0; k < n; ++k)
    if (!std::isnan(rects[k].minX)) byLeft.push_back(k);
  std::sort(byLeft.begin(), byLeft.end(),
            [&](std::size_t a, std::size_t b) { return rects[a].minX < rects[b].minX; });
  for (std::size_t l = 0; l < n; ++l) {
    if (!s.closed[l] || std::isnan(rects[l].minX)) continue;
    auto from = std::lower_bound(byLeft.begin(), byLeft.end(), rects[l].minX,
                                 [&](std::size_t k, double x) { return rects[k].minX < x; });
    auto to = std::upper_bound(from, byLeft.end(), rects[l].maxX,
                               [&](double x, std::size_t k) { return x < rects[k].minX; });
    for (auto it = from; it != to; ++it) {
      std::size_t k = *it;
      if (k == l || !within(rects[k], rects[l]) || sameLaserRect(rects[k], rects[l])) continue;
      if (!pointInPolygon(polygons[l], chains[k].start)) continue;
      s.containers[k].push_back(l);
      ++s.waiting[l];
    }
  }
}

// The possible starts of the closed chains that choose one.
void findLaserChainStarts(LaserOrderState& s) {
  const std::vector<LaserChain>& chains = s.chains;
  const std::size_t n = chains.size();
  s.starts.resize(n);
  if (!s.chooseStart) return;
  for (std::size_t i = 0; i < n; ++i) {
    if (!s.closed[i]) continue;
    if (s.params.startAtCorner) s.starts[i] = chainCorners(chains[i]);
    if (s.starts[i].empty())
      for (int j = 0; j < static_cast<int>(chains[i].segs.size()); ++j) s.starts[i].push_back(j);
  }
}

struct LaserCandidate {
  std::size_t chain = 0;
  bool reversed = false;
  int rotation = 0;
  double d = 0;
};

// How chain i is best entered from cur, and the squared distance to its entry.
LaserCandidate laserCandidate(const LaserOrderState& s, std::size_t i, Vec2 cur) {
  const LaserChain& c = s.chains[i];
  LaserCandidate cand{i, false, 0, distance2(c.start, cur)};
  if (!s.closed[i]) {
    if (s.params.allowReverse) {
      double e = distance2(chainEnd(c), cur);
      if (e < cand.d) cand.reversed = true, cand.d = e;
    }
  } else if (s.chooseStart) {
    const std::vector<int>& list = s.starts[i];
    int best = list.front();
    double bestD = distance2(segStart(c, best), cur);
    if (s.nearestStart)
      for (int j : list) {
        double d = distance2(segStart(c, j), cur);
        if (d < bestD) best = j, bestD = d;
      }
    cand.rotation = best;
    cand.d = bestD;
  }
  return cand;
}

// Each chain's ways in the order laserCandidate tries them (an open chain's start, then its
// end; a closed chain's starts in list order); false when a coordinate is too large for the
// grid.
bool laserStartWays(const LaserOrderState& s, Vec2 start, std::vector<StartGrid::Way>& ways) {
  bool safe = gridSafe(start);
  for (std::size_t i = 0; i < s.chains.size() && safe; ++i) {
    const LaserChain& c = s.chains[i];
    auto way = [&](Vec2 at, int rank) {
      safe = safe && gridSafe(at);
      ways.push_back({at, i, rank});
    };
    if (!s.closed[i]) {
      way(c.start, 0);
      if (s.params.allowReverse) way(chainEnd(c), 1);
    } else if (s.chooseStart) {
      for (std::size_t k = 0; k < s.starts[i].size(); ++k)
        way(segStart(c, s.starts[i][k]), static_cast<int>(k));
    } else {
      way(c.start, 0);
    }
  }
  return safe;
}

// Nearest first through the grid of ways: the same winner as the scan when every coordinate is
// a finite number of moderate size.
std::vector<LaserChain> orderLaserChainsByGrid(LaserOrderState& s,
                                               std::span<const StartGrid::Way> ways, Vec2 start) {
  const std::size_t n = s.chains.size();
  std::vector<LaserChain> out;
  out.reserve(n);
  std::vector<bool> placed(n, false);
  Vec2 cur = start;
  StartGrid grid(ways, n);
  for (std::size_t i = 0; i < n; ++i)
    if (s.waiting[i] == 0) grid.add(i);
  for (std::size_t round = 0; round < n; ++round) {
    StartGrid::Way best;
    double bestD = 0;
    std::size_t chain = 0;
    bool reversed = false;
    int rotation = 0;
    if (grid.nearest(cur, best, bestD)) {
      chain = best.chain;
      reversed = !s.closed[chain] && best.rank == 1;
      rotation = s.closed[chain] && s.chooseStart
                     ? s.starts[chain][static_cast<std::size_t>(best.rank)]
                     : 0;
      grid.remove(chain);
    } else {
      // Only chains inside one another are left, which strict containment rules out.
      while (placed[chain]) ++chain;
      LaserCandidate c = laserCandidate(s, chain, cur);
      reversed = c.reversed;
      rotation = c.rotation;
    }
    const LaserChain& c = s.chains[chain];
    out.push_back(reversed ? reverseChain(c) : rotateChain(c, rotation));
    placed[chain] = true;
    for (std::size_t l : s.containers[chain])
      if (--s.waiting[l] == 0 && !placed[l]) grid.add(l);
    cur = chainEnd(out.back());
  }
  return out;
}

// The free chains scanned each round: the nearest, or the first when travel is not shortened.
std::vector<LaserChain> orderLaserChainsByScan(LaserOrderState& s, Vec2 start) {
  const std::size_t n = s.chains.size();
  std::vector<LaserChain> out;
  out.reserve(n);
  std::vector<bool> placed(n, false);
  Vec2 cur = start;
  for (std::size_t round = 0; round < n; ++round) {
    bool found = false;
    LaserCandidate win;
    for (std::size_t i = 0; i < n; ++i) {
      if (placed[i] || s.waiting[i] != 0) continue;
      LaserCandidate cand = laserCandidate(s, i, cur);
      if (!found || cand.d < win.d) win = cand, found = true;
      if (!s.params.shortestTravel) break;
    }
    // Containment is a strict order of rectangles, so some chain is always free; this only
    // guards against coordinates that compare as no number.
    if (!found)
      for (std::size_t i = 0; i < n && !found; ++i)
        if (!placed[i]) win = laserCandidate(s, i, cur), found = true;
    const LaserChain& c = s.chains[win.chain];
    out.push_back(win.reversed ? reverseChain(c) : rotateChain(c, win.rotation));
    placed[win.chain] = true;
    for (std::size_t l : s.containers[win.chain]) --s.waiting[l];
    cur = chainEnd(out.back());
  }
  return out;
}

}  // namespace

std::vector<LaserChain> orderChains(const std::vector<LaserChain>& chains,
                                    const LaserCutParams& params, Vec2 start) {
  std::size_t n = chains.size();
  LaserOrderState s{chains, params, std::vector<bool>(n), std::vector<std::int64_t>(n, 0),
                    std::vector<std::vector<std::size_t>>(n)};
  for (std::size_t i = 0; i < n; ++i) s.closed[i] = chainIsClosed(chains[i]);
  if (params.innerFirst) findLaserContainment(s);
  s.chooseStart = params.bestStart || params.startAtCorner;
  s.nearestStart = params.bestStart || params.shortestTravel;
  findLaserChainStarts(s);
  if (params.shortestTravel && n > 0) {
    std::vector<StartGrid::Way> ways;
    if (laserStartWays(s, start, ways)) return orderLaserChainsByGrid(s, ways, start);
  }
  return orderLaserChainsByScan(s, start);
}

}  // namespace torlen
