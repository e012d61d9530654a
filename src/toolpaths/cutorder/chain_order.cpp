/*
 * Cuts a toolpath into chains that each leave safe height and return to it, then looks for an
 * order with less travel that keeps the relative order of chains that touch or nest. The moves are
 * split into chains, and each chain gets a flattened outline and bounds. The grouping and nesting
 * steps then add pairs to one shared rules record and join chains into parts, and a greedy
 * placement reads that record. The parent array must start with each chain as its own root. The
 * moves are replaced in the last statement, so an early return leaves them as they were.
 */
#include "toolpaths/cutorder/chain_order.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>

#include "geometry/polygon/polygon.h"
#include "toolpaths/cutorder/chain_order_steps.h"
#include "toolpaths/progress.h"
#include "toolpaths/toolpath_grid.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

constexpr double kOutlineTolerance = 0.05;
// A point further than this many cells from a point grid is searched by a scan instead.
constexpr double kFarCells = 1099511627776.0;  // 2^40

double squaredDistance(Vec2 a, Vec2 b) { return lengthSquared(b - a); }

// Shared edges count as inside, so a rectangle contains an equal one; callers that need a strictly
// larger outer one also test sameRect.
bool contains(const Rect& outer, const Rect& inner) {
  return outer.minX <= inner.minX && outer.minY <= inner.minY && inner.maxX <= outer.maxX &&
         inner.maxY <= outer.maxY;
}

bool sameRect(const Rect& a, const Rect& b) {
  return a.minX == b.minX && a.minY == b.minY && a.maxX == b.maxX && a.maxY == b.maxY;
}

// A uniform bucket grid over a set of points (one per chain), about one bucket per point.
class PointGrid {
 public:
  PointGrid(std::span<const Vec2> points) {
    Rect box = emptyRect();
    for (Vec2 p : points) box = includePoint(box, p);
    // Without points this zero box gives a single bucket.
    if (points.empty()) box = {0, 0, 0, 0};
    origin_ = {box.minX, box.minY};
    double width = box.maxX - box.minX;
    double height = box.maxY - box.minY;
    auto n = static_cast<double>(std::max<std::size_t>(points.size(), 1));
    // The two terms divided by n keep the bucket count low when the points lie almost on a line.
    // For 100 points along 200 mm with no height the area term is 0, but width / n makes the cell
    // 2 mm, so there are 101 columns and 1 row.
    cell_ = std::max({std::sqrt(width * height / n), width / n, height / n, 1e-9});
    // At most n + 1 buckets per axis and about 3 n + 1 in all.
    cols_ = static_cast<std::int64_t>(std::floor(width / cell_)) + 1;
    rows_ = static_cast<std::int64_t>(std::floor(height / cell_)) + 1;
    buckets_.resize(static_cast<std::size_t>(cols_ * rows_));
  }

  std::int64_t bucketOf(Vec2 p) const {
    return cellFloor(p.y, origin_.y, cell_, rows_) * cols_ +
           cellFloor(p.x, origin_.x, cell_, cols_);
  }
  void insert(Vec2 p, std::int64_t id) {
    buckets_[static_cast<std::size_t>(bucketOf(p))].push_back(id);
  }
  // The id must be in the grid under exactly this point: erase may not be given the end iterator
  // that find returns for a missing id.
  void remove(Vec2 p, std::int64_t id) {
    std::vector<std::int64_t>& b = buckets_[static_cast<std::size_t>(bucketOf(p))];
    b.erase(std::find(b.begin(), b.end(), id));
  }

  // Calls visit(id) for every id in the buckets that overlap the box.
  template <typename Visit>
  void visitBox(const Rect& box, Visit&& visit) const {
    // Whole buckets are visited, so visit can also get ids whose points lie outside the box and
    // has to test them itself.
    std::int64_t c0 = cellFloor(box.minX, origin_.x, cell_, cols_);
    std::int64_t c1 = cellFloor(box.maxX, origin_.x, cell_, cols_);
    std::int64_t r0 = cellFloor(box.minY, origin_.y, cell_, rows_);
    std::int64_t r1 = cellFloor(box.maxY, origin_.y, cell_, rows_);
    for (std::int64_t r = r0; r <= r1; ++r) {
      for (std::int64_t c = c0; c <= c1; ++c) {
        for (std::int64_t id : buckets_[static_cast<std::size_t>(r * cols_ + c)]) visit(id);
      }
    }
  }

  // The id whose point is nearest to p by squared distance, the lowest id of equally near ones;
  // -1 when the grid is empty. False when p is too far for the ring search.
  bool nearest(Vec2 p, std::span<const Vec2> points, std::int64_t& bestId) const {
    bestId = -1;
    double qx = std::floor((p.x - origin_.x) / cell_);
    double qy = std::floor((p.y - origin_.y) / cell_);
    // The negated test also turns away NaN, and the limit keeps the casts to 64-bit integers in
    // range.
    if (!(std::abs(qx) <= kFarCells && std::abs(qy) <= kFarCells)) return false;
    auto cx = static_cast<std::int64_t>(qx);
    auto cy = static_cast<std::int64_t>(qy);
    // Rings are squares of buckets around p's own bucket, which may lie off the grid. The first
    // ring that can meet the grid is the largest miss on either axis. With 10 columns and p in
    // column -4, level with the rows, rings 0 to 3 hold nothing; the search starts at 4 and goes
    // on to at least 13, the distance to column 9.
    std::int64_t first = std::max({std::int64_t{0}, -cx, cx - (cols_ - 1), -cy, cy - (rows_ - 1)});
    std::int64_t last = std::max(
        {std::abs(cx), std::abs(cx - (cols_ - 1)), std::abs(cy), std::abs(cy - (rows_ - 1))});
    double best = 0;
    auto visitBucket = [&](std::int64_t c, std::int64_t r) {
      if (c < 0 || c >= cols_ || r < 0 || r >= rows_) return;
      for (std::int64_t id : buckets_[static_cast<std::size_t>(r * cols_ + c)]) {
        double d = squaredDistance(p, points[static_cast<std::size_t>(id)]);
        if (bestId < 0 || d < best || (d == best && id < bestId)) {
          best = d;
          bestId = id;
        }
      }
    };
    // A hit does not end the search at once, because a corner of a near ring can be farther than
    // the side of the next. With 1 mm cells and p in the middle of its cell, a point in a corner
    // of ring 1 can be 2.1 mm away and one in ring 2 only 1.5 mm. Ring 2 is still searched, since
    // 1 is not above 2.1; ring 3 is not, since 2 is above 1.5.
    for (std::int64_t m = first; m <= last; ++m) {
      // Buckets of ring m lie at least (m - 1) cells from p: stop once no tie can follow.
      if (bestId >= 0 && static_cast<double>(m - 1) * cell_ > std::sqrt(best) * (1 + 1e-12)) break;
      for (std::int64_t r = std::max(cy - m, std::int64_t{0}); r <= std::min(cy + m, rows_ - 1);
           ++r) {
        // The top and bottom rows of a ring are walked in full, the rows between only at their two
        // ends, so no bucket of the ring is visited twice.
        if (r == cy - m || r == cy + m) {
          for (std::int64_t c = std::max(cx - m, std::int64_t{0}); c <= std::min(cx + m, cols_ - 1);
               ++c) {
            visitBucket(c, r);
          }
        } else {
          visitBucket(cx - m, r);
          if (m > 0) visitBucket(cx + m, r);
        }
      }
    }
    return true;
  }

 private:
  Vec2 origin_;
  double cell_ = 1;
  std::int64_t cols_ = 1;
  std::int64_t rows_ = 1;
  std::vector<std::vector<std::int64_t>> buckets_;
};

// The chain that last claimed each point of the grouping grid, in square tiles made when a
// point of theirs is first claimed.
constexpr std::int64_t kOwnerTileSide = 16;

class OwnerGrid {
 public:
  OwnerGrid(std::int64_t cols, std::int64_t rows)
      : tileCols_((cols + kOwnerTileSide - 1) / kOwnerTileSide),
        tiles_(
            static_cast<std::size_t>(tileCols_ * ((rows + kOwnerTileSide - 1) / kOwnerTileSide))) {}

  // Gives -1 for a point no chain has claimed. Reading makes no tile, so memory grows only with
  // the claimed area.
  std::int32_t get(std::int64_t c, std::int64_t k) const {
    const Tile& tile = tiles_[tileOf(c, k)];
    return tile ? (*tile)[pointOf(c, k)] : -1;
  }
  void set(std::int64_t c, std::int64_t k, std::int32_t chain) {
    Tile& tile = tiles_[tileOf(c, k)];
    if (!tile) {
      tile = std::make_unique<std::array<std::int32_t, kOwnerTileSide * kOwnerTileSide>>();
      tile->fill(-1);
    }
    (*tile)[pointOf(c, k)] = chain;
  }

 private:
  using Tile = std::unique_ptr<std::array<std::int32_t, kOwnerTileSide * kOwnerTileSide>>;
  std::size_t tileOf(std::int64_t c, std::int64_t k) const {
    return static_cast<std::size_t>((k / kOwnerTileSide) * tileCols_ + c / kOwnerTileSide);
  }
  // Column 18, row 5 lies in tile 1 of the first tile row, at place 5 * 16 + 2 = 82. Both indices
  // must not be negative.
  static std::size_t pointOf(std::int64_t c, std::int64_t k) {
    return static_cast<std::size_t>((k % kOwnerTileSide) * kOwnerTileSide + c % kOwnerTileSide);
  }
  std::int64_t tileCols_;
  std::vector<Tile> tiles_;
};

// Walks the flattened moves once and gives each cutting move to the chain that holds its original
// index. Rapids add no point, so a chain made of rapids alone keeps an empty outline.
void addChainOutlines(const Toolpath& toolpath, std::vector<CutChain>& chains) {
  std::vector<std::int64_t> chainOf(toolpath.moves.size(), -1);
  for (std::size_t c = 0; c < chains.size(); ++c) {
    for (std::int64_t i = chains[c].first; i <= chains[c].last; ++i) {
      chainOf[static_cast<std::size_t>(i)] = static_cast<std::int64_t>(c);
    }
  }
  Vec3 previous = toolpathHome(toolpath);
  for (const IndexedMove& m : linearizedMovesIndexed(toolpath, kOutlineTolerance)) {
    std::int64_t c = chainOf[static_cast<std::size_t>(m.index)];
    if (m.move.kind != mkRapid && c >= 0) {
      CutChain& chain = chains[static_cast<std::size_t>(c)];
      // A move carries only its end, so the outline's first point is where the tool stood before
      // the chain's first cutting move.
      if (chain.outline.empty()) {
        chain.outline.push_back({previous.x, previous.y});
        chain.bounds = includePoint(chain.bounds, chain.outline.back());
      }
      chain.outline.push_back({m.move.x, m.move.y});
      chain.bounds = includePoint(chain.bounds, chain.outline.back());
    }
    // Updated for rapids and for moves outside the chains too, since a cut may start where one of
    // them ended.
    previous = moveEnd(m.move);
  }
}

}  // namespace

// A root is its own parent. The walk ends because joinParts links a root only to a lower one.
std::int64_t findPart(std::span<const std::int64_t> parent, std::int64_t chain) {
  while (parent[static_cast<std::size_t>(chain)] != chain) {
    chain = parent[static_cast<std::size_t>(chain)];
  }
  return chain;
}

void joinParts(std::span<std::int64_t> parent, std::int64_t a, std::int64_t b) {
  std::int64_t ra = findPart(parent, a);
  std::int64_t rb = findPart(parent, b);
  if (ra == rb) return;
  // The lower root stays the root. Joining 5 with 2 and then 5 with 1 gives the links 5 to 2 and 2
  // to 1, so all three have root 1.
  if (ra < rb) {
    parent[static_cast<std::size_t>(rb)] = ra;
  } else {
    parent[static_cast<std::size_t>(ra)] = rb;
  }
}

double chainTravel(std::span<const CutChain> chains, std::span<const std::int64_t> order,
                   Vec2 start) {
  double total = 0;
  Vec2 at = start;
  for (std::int64_t c : order) {
    const CutChain& chain = chains[static_cast<std::size_t>(c)];
    total += length(chain.entry - at);
    at = chain.exit;
  }
  return total;
}

ChainSplit splitCutChains(const Toolpath& toolpath) {
  ChainSplit split;
  const std::vector<Move>& moves = toolpath.moves;
  // The small slack lets a height that is off by rounding still count as safe height.
  double h = toolpath.safeZ - 1e-6;
  Vec3 at = toolpathHome(toolpath);
  std::size_t i = 0;
  auto n = moves.size();
  while (i < n) {
    // With safe height 5 and moves ending at heights 5, -1, -1 and 5, the chain runs from move 1
    // to move 3, its entry is the end of move 0, and the tail is 4.
    if (at.z >= h && moves[i].z < h) {
      std::size_t last = i;
      while (last < n && !(moves[last].z >= h)) ++last;
      // The moves end below safe height, so the last chain never closes; clean stays false and the
      // caller changes nothing.
      if (last == n) return split;
      CutChain chain;
      chain.first = static_cast<std::int64_t>(i);
      chain.last = static_cast<std::int64_t>(last);
      chain.entry = {at.x, at.y};
      chain.entryZ = at.z;
      chain.exit = {moves[last].x, moves[last].y};
      split.chains.push_back(std::move(chain));
      at = moveEnd(moves[last]);
      i = last + 1;
      split.tail = static_cast<std::int64_t>(i);
      continue;
    }
    // Between chains only rapids are accepted, because the reordering drops those moves and makes
    // its own links. A cutting move there would be lost, so it leaves clean false.
    if (moves[i].kind != mkRapid) return split;
    at = moveEnd(moves[i]);
    ++i;
  }
  split.clean = !split.chains.empty();
  return split;
}

// Each chain in turn claims the grid points within reach of its outline. A point already held by
// an earlier chain shows that the two come close, which records the pair and joins their parts.
void groupTouchingChains(std::span<const CutChain> chains, double toolRadius,
                         ChainOrderRules& rules) {
  double r = std::max(toolRadius, 0.05);
  // Written as a negation to catch NaN as well as infinity, since std::max passes on a NaN given
  // as its first argument.
  if (!(r < std::numeric_limits<double>::infinity())) r = 0.05;
  double margin = std::max(r, 0.5) + r;
  Rect all = emptyRect();
  for (const CutChain& chain : chains) all = unionRects(all, chain.bounds);
  Vec2 origin{all.minX - margin, all.minY - margin};
  double width = all.maxX - all.minX + 2 * margin;
  double height = all.maxY - all.minY + 2 * margin;
  // The reach grows with the cell, so a coarser cell groups parts that do not touch: the cell
  // stays fine up to 64 kMaxGridPoints points (kMaxGridPoints / 4 tiles), and only the tiles the
  // outlines reach are made.
  double cell =
      coarsenedCell(std::max(r / 2, 0.25) * kOwnerTileSide / 2, width, height) * 2 / kOwnerTileSide;
  // The cell is asked for as half a tile, 8 points a side, and then divided by 8. A radius of 3 mm
  // gives 1.5 mm unless coarsenedCell enlarges it.
  auto cols = static_cast<std::int64_t>(std::ceil(width / cell)) + 1;
  auto rows = static_cast<std::int64_t>(std::ceil(height / cell)) + 1;
  // Two cuts up to 2 r apart have a spot within r of both, and the grid point nearest to it is at
  // most 0.7071 cell away, so both chains claim that point. With r = 3 and a 1.5 mm cell the reach
  // is 4.065 mm.
  double reach = 0.71 * cell + r;
  // Slightly enlarged so that rounding in the quick squared test does not reject a point the exact
  // distance would accept.
  double reach2 = reach * reach * 1.000000001 + 1e-18;
  OwnerGrid owner(cols, rows);
  // The last chain that recorded a pair with each earlier chain, so that a pair sharing many grid
  // points is recorded once.
  std::vector<std::int64_t> notedBy(chains.size(), -1);
  for (std::size_t mi = 0; mi < chains.size(); ++mi) {
    auto m = static_cast<std::int64_t>(mi);
    const Polyline& outline = chains[mi].outline;
    for (std::size_t s = 1; s < outline.size(); ++s) {
      Vec2 a = outline[s - 1];
      Vec2 b = outline[s];
      Rect box = rectFromCorners(a, b);
      std::int64_t c0 = cellFloor(box.minX - reach, origin.x, cell, cols);
      std::int64_t c1 = cellCeil(box.maxX + reach, origin.x, cell, cols);
      std::int64_t k0 = cellFloor(box.minY - reach, origin.y, cell, rows);
      std::int64_t k1 = cellCeil(box.maxY + reach, origin.y, cell, rows);
      for (std::int64_t k = k0; k <= k1; ++k) {
        for (std::int64_t c = c0; c <= c1; ++c) {
          std::int32_t own = owner.get(c, k);
          if (own == m) continue;
          Vec2 p{origin.x + static_cast<double>(c) * cell,
                 origin.y + static_cast<double>(k) * cell};
          // The distance to the edge's box is never more than that to the edge itself, so it rules
          // out far points cheaply.
          double dx = std::max({box.minX - p.x, 0.0, p.x - box.maxX});
          double dy = std::max({box.minY - p.y, 0.0, p.y - box.maxY});
          if (dx * dx + dy * dy > reach2 || distToSegment(a, b, p) > reach) continue;
          if (own >= 0 && notedBy[static_cast<std::size_t>(own)] != m) {
            notedBy[static_cast<std::size_t>(own)] = m;
            rules.before.emplace_back(own, m);
            joinParts(rules.parent, own, m);
          }
          // The later chain takes the point over. When chains 0, 1 and 2 all reach it, the pairs
          // are (0, 1) and (1, 2), and 0 before 2 follows from them.
          owner.set(c, k, static_cast<std::int32_t>(m));
        }
      }
    }
  }
}

void groupNestedChains(std::span<const CutChain> chains, ChainOrderRules& rules) {
  // Bounds that lie inside m's have their lowest corner inside m's bounds: a grid of those
  // corners finds them without comparing every pair.
  std::vector<Vec2> corners;
  corners.reserve(chains.size());
  for (const CutChain& chain : chains) corners.push_back({chain.bounds.minX, chain.bounds.minY});
  PointGrid grid(corners);
  for (std::size_t i = 0; i < chains.size(); ++i)
    grid.insert(corners[i], static_cast<std::int64_t>(i));
  for (std::size_t mi = 0; mi < chains.size(); ++mi) {
    checkOpStopRequest();
    const CutChain& m = chains[mi];
    auto mIndex = static_cast<std::int64_t>(mi);
    grid.visitBox(m.bounds, [&](std::int64_t a) {
      if (a == mIndex) return;
      const CutChain& inner = chains[static_cast<std::size_t>(a)];
      // Equal bounds are skipped, since neither chain could then be called the outer one.
      if (!contains(m.bounds, inner.bounds) || sameRect(m.bounds, inner.bounds)) return;
      if (!pointInPolygon(m.outline, inner.outline.front())) return;
      // The pair follows the chain numbers, not the nesting: outer 5 around inner 2 gives (2, 5),
      // and so does outer 2 around inner 5. As pairs run from lower to higher, they cannot form a
      // cycle.
      rules.before.emplace_back(std::min(mIndex, a), std::max(mIndex, a));
      joinParts(rules.parent, mIndex, a);
    });
  }
}

// A topological order with a greedy choice: a chain becomes ready once all chains recorded before
// it are placed, and the nearest ready one is taken.
std::vector<std::int64_t> placeChains(std::span<const CutChain> chains,
                                      const ChainOrderRules& rules, Vec2 home) {
  std::size_t n = chains.size();
  // How many records still hold each chain back. A pair recorded by both grouping and nesting
  // counts twice here and stands twice in after, so it is also released twice.
  std::vector<std::int64_t> count(n, 0);
  std::vector<std::vector<std::int64_t>> after(n);
  for (auto [a, b] : rules.before) {
    ++count[static_cast<std::size_t>(b)];
    after[static_cast<std::size_t>(a)].push_back(b);
  }
  std::vector<Vec2> entries;
  entries.reserve(n);
  for (const CutChain& chain : chains) entries.push_back(chain.entry);
  std::vector<std::int64_t> part(n);
  for (std::size_t c = 0; c < n; ++c) {
    part[c] = findPart(rules.parent, static_cast<std::int64_t>(c));
  }
  // Ready chains (count 0, not placed): in the grid and in their part's list.
  PointGrid ready(entries);
  std::vector<std::vector<std::int64_t>> partReady(n);
  std::vector<bool> isReady(n, false);
  auto makeReady = [&](std::int64_t c) {
    auto i = static_cast<std::size_t>(c);
    isReady[i] = true;
    ready.insert(entries[i], c);
    partReady[static_cast<std::size_t>(part[i])].push_back(c);
  };
  for (std::size_t c = 0; c < n; ++c) {
    if (count[c] == 0) makeReady(static_cast<std::int64_t>(c));
  }
  std::vector<std::int64_t> order;
  order.reserve(n);
  Vec2 at = home;
  std::int64_t currentPart = -1;
  auto nearestOf = [&](std::span<const std::int64_t> ids) {
    std::int64_t best = -1;
    double bestD = 0;
    for (std::int64_t id : ids) {
      double d = squaredDistance(at, entries[static_cast<std::size_t>(id)]);
      if (best < 0 || d < bestD || (d == bestD && id < best)) {
        best = id;
        bestD = d;
      }
    }
    return best;
  };
  while (order.size() < n) {
    std::int64_t pick = -1;
    // The current part goes first even when another part's chain is nearer. Each record lies
    // within one part, so a part with unplaced chains has a ready one and is finished before the
    // next begins. With 0 before 2 in one part and 1 alone, starting at 0 gives 0, 2, 1.
    if (currentPart >= 0) pick = nearestOf(partReady[static_cast<std::size_t>(currentPart)]);
    // The grid search sets pick to -1 and returns false when the tool is too far from the grid;
    // all ready chains are then compared directly.
    if (pick < 0 && !ready.nearest(at, entries, pick)) {
      std::vector<std::int64_t> all;
      for (std::size_t c = 0; c < n; ++c) {
        if (isReady[c]) all.push_back(static_cast<std::int64_t>(c));
      }
      pick = nearestOf(all);
    }
    if (pick < 0) break;  // a cycle of records cannot arise, but never loop on one
    auto i = static_cast<std::size_t>(pick);
    isReady[i] = false;
    ready.remove(entries[i], pick);
    std::vector<std::int64_t>& list = partReady[static_cast<std::size_t>(part[i])];
    list.erase(std::find(list.begin(), list.end(), pick));
    order.push_back(pick);
    for (std::int64_t b : after[i]) {
      if (--count[static_cast<std::size_t>(b)] == 0) makeReady(b);
    }
    currentPart = part[i];
    at = chains[i].exit;
  }
  return order;
}

void reorderCutChains(Toolpath& toolpath) {
  if (!toolpathCoordinatesUsable(toolpath)) return;
  ChainSplit split = splitCutChains(toolpath);
  if (!split.clean || split.chains.size() < 3) return;
  std::vector<CutChain>& chains = split.chains;
  addChainOutlines(toolpath, chains);
  // Without an outline a chain has no bounds to group by and no first point for the nesting test.
  for (const CutChain& chain : chains) {
    if (chain.outline.empty()) return;
  }
  ChainOrderRules rules;
  rules.parent.resize(chains.size());
  for (std::size_t c = 0; c < chains.size(); ++c) rules.parent[c] = static_cast<std::int64_t>(c);
  groupTouchingChains(chains, toolpath.tool ? toolRadius(*toolpath.tool) : 0, rules);
  checkOpStop(0.5);
  groupNestedChains(chains, rules);

  Vec2 home{toolpath.homeX, toolpath.homeY};
  std::vector<std::int64_t> order = placeChains(chains, rules, home);
  // An order that lacks a chain would drop its cuts from the toolpath.
  if (order.size() != chains.size()) return;
  std::vector<std::int64_t> original(chains.size());
  for (std::size_t c = 0; c < chains.size(); ++c) original[c] = static_cast<std::int64_t>(c);
  // Needs a real gain, not a rounding difference; a NaN total also keeps the old order.
  if (!(chainTravel(chains, order, home) < chainTravel(chains, original, home) - 1e-6)) return;

  std::vector<Move> out;
  out.reserve(toolpath.moves.size());
  Vec3 at = toolpathHome(toolpath);
  for (std::int64_t c : order) {
    const CutChain& chain = chains[static_cast<std::size_t>(c)];
    Vec3 entry{chain.entry.x, chain.entry.y, chain.entryZ};
    // Chains can start from different heights. After an exit at 5 and before an entry at 20, the
    // tool first goes straight up to 20 and then across.
    if (at.z < chain.entryZ - 1e-9) {
      at.z = chain.entryZ;
      Move up;
      up.x = at.x;
      up.y = at.y;
      up.z = at.z;
      out.push_back(up);
    }
    if (length(entry - at) > 1e-9) {
      Move to;
      to.x = entry.x;
      to.y = entry.y;
      to.z = entry.z;
      out.push_back(to);
    }
    // The chain's own moves are copied unchanged, including the climb, so the next link starts at
    // safe height.
    out.insert(out.end(), toolpath.moves.begin() + chain.first,
               toolpath.moves.begin() + chain.last + 1);
    at = moveEnd(toolpath.moves[static_cast<std::size_t>(chain.last)]);
  }
  // Moves after the last original chain stay last, whichever chain now comes before them.
  out.insert(out.end(), toolpath.moves.begin() + split.tail, toolpath.moves.end());
  toolpath.moves = std::move(out);
}

}  // namespace torlen
