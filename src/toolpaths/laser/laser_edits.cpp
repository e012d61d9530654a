#include "toolpaths/laser/laser_edits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "geometry/polygon/polygon.h"

namespace torlen {
namespace {

struct Interval {
  double lo = 0, hi = 0;
};

// Splits the chain at the sorted cut distances and hands each segment whose middle lies strictly
// inside an interval to mark.
template <typename Mark>
void splitAndMark(LaserChain& chain, std::vector<double>& cuts, std::vector<Interval>& intervals,
                  Mark mark) {
  std::sort(cuts.begin(), cuts.end());
  chain = splitChainAt(chain, cuts);
  std::sort(intervals.begin(), intervals.end(),
            [](const Interval& a, const Interval& b) { return a.lo < b.lo; });
  std::vector<double> mids = segMidDistances(chain);
  std::size_t next = 0;
  double reach = -std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k < mids.size(); ++k) {
    while (next < intervals.size() && intervals[next].lo < mids[k])
      reach = std::max(reach, intervals[next++].hi);
    if (mids[k] < reach) mark(chain.segs[k]);
  }
}

std::int64_t segmentTotal(const std::vector<LaserChain>& chains) {
  std::int64_t total = 0;
  for (const LaserChain& c : chains) total += static_cast<std::int64_t>(c.segs.size());
  return total;
}

// The uniform grid of removeOverlaps. A line is registered in the cells that it passes through
// widened by the distance, column by column; a line whose cells cannot be counted in 64 bits or
// would fill more than kMaxCells (huge or non-finite coordinates) goes on a list every search
// walks whole instead. A search keeps the cells it visited, and storeSearched registers each
// searched line in them, so that a line's cells are found once.
class OverlapGrid {
 public:
  OverlapGrid(double dist, double cell, std::size_t lines) : dist_(dist), cell_(cell) {
    lines_.reserve(lines);
    seen_.reserve(lines);
  }

  // Calls look(P1, P2) once for each stored line that may lie within the distance of a-b and
  // that near(P1, P2) accepts. near comes first: most lines fail it, and then their mark, which
  // keeps a line that several cells hold from being looked at twice, is not read.
  template <typename Near, typename Look>
  void search(Vec2 a, Vec2 b, Near near, Look look) {
    ++stamp_;
    auto once = [&](std::int32_t i) {
      const auto& [p1, p2] = lines_[i];
      if (!near(p1, p2) || seen_[i] == stamp_) return;
      seen_[i] = stamp_;
      look(p1, p2);
    };
    const std::size_t first = pendingCells_.size();
    bool inGrid = visitCells(a, b, [&](std::int64_t col, std::int64_t row) {
      std::int32_t cell = cellFor(col, row);
      pendingCells_.push_back(cell);
      for (std::int32_t e = heads_[cell]; e >= 0; e = entries_[e].next) once(entries_[e].line);
    });
    pending_.push_back({a, b, first, inGrid});
    if (!inGrid) {
      for (std::size_t i = 0; i < lines_.size(); ++i) once(static_cast<std::int32_t>(i));
      return;
    }
    for (std::int32_t i : wide_) once(i);
  }

  // Stores the lines searched since the last call, in the order searched.
  void storeSearched() {
    for (std::size_t k = 0; k < pending_.size(); ++k) {
      const Pending& p = pending_[k];
      auto index = static_cast<std::int32_t>(lines_.size());
      lines_.push_back({p.a, p.b});
      seen_.push_back(0);
      if (!p.inGrid) {
        wide_.push_back(index);
        continue;
      }
      std::size_t last = k + 1 < pending_.size() ? pending_[k + 1].firstCell : pendingCells_.size();
      for (std::size_t c = p.firstCell; c < last; ++c) {
        std::int32_t& head = heads_[pendingCells_[c]];
        entries_.push_back({index, head});
        head = static_cast<std::int32_t>(entries_.size() - 1);
      }
    }
    pending_.clear();
    pendingCells_.clear();
  }

 private:
  static constexpr double kMaxCells = 1 << 22;

  // The cells in tiles of kTile x kTile, made when a search first visits one: an open-addressing
  // table of tile to its first cell, each cell the head of its list of stored lines, the lists
  // threaded through one array. Neighbouring cells share a tile and its cache lines.
  static constexpr int kTileShift = 3;
  static constexpr std::int64_t kTile = 1 << kTileShift;
  static constexpr std::int32_t kEmpty = -1;
  struct Slot {
    std::int64_t col = 0, row = 0;
    std::int32_t first = kEmpty;
  };
  struct Entry {
    std::int32_t line = 0, next = -1;
  };
  struct Pending {
    Vec2 a, b;
    std::size_t firstCell = 0;
    bool inGrid = false;
  };
  static std::size_t hashOf(std::int64_t col, std::int64_t row) {
    auto h = static_cast<std::uint64_t>(col) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(row) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::size_t>(h ^ (h >> 31));
  }
  std::int32_t cellFor(std::int64_t col, std::int64_t row) {
    const std::int64_t tileCol = col >> kTileShift, tileRow = row >> kTileShift;
    const auto within = static_cast<std::int32_t>((col - (tileCol << kTileShift)) +
                                                  kTile * (row - (tileRow << kTileShift)));
    if (tileCol != lastCol_ || tileRow != lastRow_ || lastFirst_ == kEmpty) {
      lastCol_ = tileCol;
      lastRow_ = tileRow;
      lastFirst_ = tileFor(tileCol, tileRow);
    }
    return lastFirst_ + within;
  }
  std::int32_t tileFor(std::int64_t col, std::int64_t row) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    for (std::size_t k = hashOf(col, row) & mask_;; k = (k + 1) & mask_) {
      Slot& slot = slots_[k];
      if (slot.first == kEmpty) {
        slot = {col, row, static_cast<std::int32_t>(heads_.size())};
        heads_.resize(heads_.size() + kTile * kTile, -1);
        ++used_;
        return slot.first;
      }
      if (slot.col == col && slot.row == row) return slot.first;
    }
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(1024, old.size() * 2), Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.first == kEmpty) continue;
      std::size_t k = hashOf(slot.col, slot.row) & mask_;
      while (slots_[k].first != kEmpty) k = (k + 1) & mask_;
      slots_[k] = slot;
    }
  }

  // The cell index of a coordinate after the range check of visitCells: floor for |v| < kRange,
  // without a library call.
  std::int64_t index(double v) const {
    double q = v / cell_;
    auto i = static_cast<std::int64_t>(q);
    return i - (static_cast<double>(i) > q);
  }

  // Visits the cells within dist of segment a-b (a column's slab widened by dist, then the
  // segment's rows over it widened by dist); false, visiting nothing, when they are too many.
  template <typename Visit>
  bool visitCells(Vec2 a, Vec2 b, Visit visit) const {
    double x0 = std::min(a.x, b.x) - dist_, x1 = std::max(a.x, b.x) + dist_;
    double y0 = std::min(a.y, b.y) - dist_, y1 = std::max(a.y, b.y) + dist_;
    constexpr double kRange = 4e15;  // cell indices exact in a double and far from int64's end
    for (double v : {x0 / cell_, x1 / cell_, y0 / cell_, y1 / cell_})
      if (!(std::abs(v) < kRange)) return false;
    std::int64_t c0 = index(x0), c1 = index(x1);
    double cols = static_cast<double>(c1 - c0 + 1);
    double rows = static_cast<double>(index(y1) - index(y0) + 1);
    if (cols + rows > kMaxCells) return false;
    double dx = b.x - a.x;
    for (std::int64_t c = c0; c <= c1; ++c) {
      double lo = std::max(static_cast<double>(c) * cell_ - dist_, x0 + dist_);
      double hi = std::min(static_cast<double>(c + 1) * cell_ + dist_, x1 - dist_);
      double ylo = y0 + dist_, yhi = y1 - dist_;
      if (std::abs(dx) > 1e-12 && lo <= hi) {
        double ta = std::clamp((lo - a.x) / dx, 0.0, 1.0),
               tb = std::clamp((hi - a.x) / dx, 0.0, 1.0);
        double ya = a.y + ta * (b.y - a.y), yb = a.y + tb * (b.y - a.y);
        ylo = std::min(ya, yb);
        yhi = std::max(ya, yb);
      }
      std::int64_t r0 = index(ylo - dist_), r1 = index(yhi + dist_);
      for (std::int64_t r = r0; r <= r1; ++r) visit(c, r);
    }
    return true;
  }

  double dist_, cell_;
  std::vector<std::pair<Vec2, Vec2>> lines_;
  std::vector<std::uint32_t> seen_;
  std::uint32_t stamp_ = 0;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0, used_ = 0;
  std::int64_t lastCol_ = 0, lastRow_ = 0;
  std::int32_t lastFirst_ = kEmpty;
  std::vector<std::int32_t> heads_;
  std::vector<Entry> entries_;
  std::vector<std::int32_t> wide_;
  std::vector<Pending> pending_;
  std::vector<std::int32_t> pendingCells_;
};

// True when the point lies inside the polygon, its bounding box first.
bool insidePolygon(const std::vector<Vec2>& polygon, const Rect& box, Vec2 p) {
  if (p.x < box.minX || p.x > box.maxX || p.y < box.minY || p.y > box.maxY) return false;
  return pointInPolygon(polygon, p);
}

Rect boxOf(const std::vector<Vec2>& points) {
  Rect r;
  for (Vec2 p : points) r = includePoint(r, p);
  return r;
}

}  // namespace

void removeOverlaps(std::vector<LaserChain>& chains, double dist) {
  double cell = std::max(8 * dist, 2.0);
  if (!(cell < std::numeric_limits<double>::infinity())) cell = std::numeric_limits<double>::max();
  std::int64_t total = segmentTotal(chains);
  OverlapGrid grid(dist, cell, static_cast<std::size_t>(total));
  for (LaserChain& chain : chains) {
    std::vector<Interval> intervals;
    std::vector<double> cuts;
    double before = 0;
    Vec2 m = chain.start;
    for (const LaserSeg& seg : chain.segs) {
      double len = segLength(m, seg);
      if (seg.kind == mkFeed && !seg.off && len > 1e-9) {
        Vec2 s = seg.end;
        Vec2 u = (s - m) / len;
        auto near = [&](Vec2 p1, Vec2 p2) {
          return std::abs(cross(u, p1 - m)) <= dist && std::abs(cross(u, p2 - m)) <= dist;
        };
        grid.search(m, s, near, [&](Vec2 p1, Vec2 p2) {
          double t1 = dot(u, p1 - m), t2 = dot(u, p2 - m);
          double lo = std::clamp(std::min(t1, t2), 0.0, len);
          double hi = std::clamp(std::max(t1, t2), 0.0, len);
          if (hi - lo > dist) {
            intervals.push_back({before + lo, before + hi});
            cuts.push_back(before + lo);
            cuts.push_back(before + hi);
          }
        });
      }
      before += len;
      m = seg.end;
    }
    grid.storeSearched();
    if (intervals.empty()) continue;
    total += static_cast<std::int64_t>(cuts.size());
    checkLaserMoveCount(static_cast<double>(total), "removeOverlaps");
    splitAndMark(chain, cuts, intervals, [](LaserSeg& seg) { seg.off = true; });
  }
}

std::vector<Vec2> manualTabPoints(std::span<const Path> paths, std::span<const std::int64_t> ids,
                                  std::span<const TabPosition> positions) {
  std::vector<Vec2> points;
  std::size_t count = std::min(paths.size(), ids.size());
  for (const TabPosition& pos : positions) {
    std::size_t i = 0;
    while (i < count && !(ids[i] == pos.id && paths[i].closed && paths[i].verts.size() > 2)) ++i;
    if (i == count) continue;
    Polyline ring = flattenPath(paths[i], 0.05);
    if (ring.empty()) continue;
    double total = polylineLength(ring, true);
    double remaining = (pos.t - std::floor(pos.t)) * total;
    std::size_t n = ring.size();
    for (std::size_t k = 0; k < n; ++k) {
      Vec2 a = ring[k], b = ring[(k + 1) % n];
      double len = length(b - a);
      if (len >= remaining || k + 1 == n) {
        double f = len <= 1e-12 ? 0 : std::clamp(remaining / len, 0.0, 1.0);
        points.push_back(a + f * (b - a));
        break;
      }
      remaining -= len;
    }
  }
  return points;
}

void applyTabs(std::vector<LaserChain>& chains, const LaserCutParams& params,
               std::span<const Vec2> manualPoints, double radius) {
  std::size_t n = chains.size();
  std::vector<std::vector<Vec2>> polygons(n);
  std::vector<Rect> boxes(n);
  std::vector<double> areas(n);
  std::vector<bool> closed(n);
  for (std::size_t i = 0; i < n; ++i) {
    polygons[i] = chainPolygon(chains[i]);
    boxes[i] = boxOf(polygons[i]);
    areas[i] = std::abs(polygonArea(polygons[i]));
    closed[i] = chainIsClosed(chains[i]);
  }
  std::vector<std::vector<double>> tabLists(n);
  for (Vec2 p : manualPoints) {
    std::size_t best = n;
    double bestDist = radius;
    double bestAlong = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (!closed[i]) continue;
      auto [along, d] = nearestOnChain(chains[i], p);
      if (d < bestDist) best = i, bestDist = d, bestAlong = along;
    }
    if (best < n) tabLists[best].push_back(bestAlong);
  }
  double tabPower = std::clamp(params.tabPower, 0.0, 100.0);
  bool powered = params.tabPower > 0;
  std::int64_t total = segmentTotal(chains);
  for (std::size_t i = 0; i < n; ++i) {
    if (!closed[i]) continue;
    double len = chainLength(chains[i]);
    std::vector<Interval> intervals;
    std::vector<double> cuts;
    auto keep = [&](double lo, double hi) {
      if (!(lo < hi)) return;
      intervals.push_back({lo, hi});
      cuts.push_back(lo);
      cuts.push_back(hi);
    };
    if (params.manualTabs) {
      if (tabLists[i].empty() || !(params.tabSize > 0)) continue;
      std::sort(tabLists[i].begin(), tabLists[i].end());
      double h = params.tabSize / 2;
      for (double m : tabLists[i]) {
        keep(std::max(m - h, 0.0), std::min(len, m + h));
        keep(std::max(len + m - h, 0.0), std::min(len, len + m + h));
        keep(std::max(m - h - len, 0.0), std::min(len, m + h - len));
      }
    } else {
      if (params.skipInnerTabs) {
        bool inner = false;
        for (std::size_t k = 0; k < n && !inner; ++k)
          inner = k != i && closed[k] && areas[k] > areas[i] &&
                  insidePolygon(polygons[k], boxes[k], chains[i].start);
        if (inner) continue;
      }
      double count = static_cast<double>(std::max<std::int64_t>(1, params.tabCount));
      if (params.tabsBySpacing && params.tabSpacing > 0) {
        double most = std::max(count, static_cast<double>(params.tabCountMax));
        double wanted = std::round(len / params.tabSpacing);
        count = wanted >= count ? std::min(wanted, most) : count;
      }
      // Each tab adds two segment ends: a count past the move bound fits on no chain.
      checkLaserMoveCount(static_cast<double>(total) + 2 * count,
                          params.tabsBySpacing ? "the tab spacing" : "tabCount");
      double tabLength = std::min(params.tabSize, len / count / 2);
      if (!(tabLength > 0)) continue;
      auto tabs = static_cast<std::int64_t>(count);
      double h = tabLength / 2;
      for (std::int64_t j = 0; j < tabs; ++j) {
        double centre = (static_cast<double>(j) + 0.5) * len / count;
        keep(centre - h, centre + h);
      }
    }
    if (intervals.empty()) continue;
    total += static_cast<std::int64_t>(cuts.size());
    checkLaserMoveCount(static_cast<double>(total), "tabCount");
    splitAndMark(chains[i], cuts, intervals, [&](LaserSeg& seg) {
      if (seg.off) return;
      if (powered)
        seg.power = tabPower;
      else
        seg.off = true;
    });
  }
}

void perforateChains(std::vector<LaserChain>& chains, double cut, double skip) {
  if (!(cut > 0) || !(skip > 0)) return;
  double period = cut + skip;
  std::int64_t total = segmentTotal(chains);
  for (LaserChain& chain : chains) {
    double len = chainLength(chain);
    if (!(len / period <= 1'000'000)) continue;
    std::vector<double> cuts;
    for (double s = 0; s < len;) {
      cuts.push_back(s + cut);
      s += period;
      cuts.push_back(s);
    }
    total += static_cast<std::int64_t>(cuts.size());
    checkLaserMoveCount(static_cast<double>(total), "the perforation");
    std::sort(cuts.begin(), cuts.end());
    chain = splitChainAt(chain, cuts);
    std::vector<double> mids = segMidDistances(chain);
    for (std::size_t k = 0; k < mids.size(); ++k) {
      double m = mids[k];
      if (m - std::floor(m / period) * period > cut) chain.segs[k].off = true;
    }
  }
}

}  // namespace torlen
