/*
 * Rewrites the rapid links of a toolpath in one forward walk. The environment is built first: a
 * height grid that starts at topZ, and a clearance map taken from the cuts of the whole job.
 * LinkPass then goes through the moves, replaying each cut into the heights as it passes, so a
 * link is judged against the material left at that moment. The order matters: a cut has to be
 * replayed before the link after it is handled. New moves gather in a separate list that replaces
 * the old one only when the walk has finished.
 */
#include "toolpaths/cutorder/link_optimisation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/constants.h"
#include "geometry/polygon/polygon.h"
#include "toolpaths/cutorder/link_optimisation_steps.h"
#include "toolpaths/progress.h"
#include "toolpaths/toolpath_grid.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

// Shared by the clearance map and the replay, so both break the moves into the same chords.
constexpr double kFlattenTolerance = 0.05;
constexpr std::size_t kProgressMoves = 4096;

Vec2 xyOf(Vec3 p) { return {p.x, p.y}; }

Vec2 gridPoint(const FloatGrid& grid, std::int64_t c, std::int64_t k) {
  return {grid.origin.x + static_cast<double>(c) * grid.cell,
          grid.origin.y + static_cast<double>(k) * grid.cell};
}

// Calls visit(c, k, point) for the grid points within reach of the segment a-b in XY: the
// points whose distance to the segment's box passes first, then the exact distance.
template <typename Visit>
void visitNearSegment(std::int64_t nx, std::int64_t ny, Vec2 origin, double cell, Vec2 a, Vec2 b,
                      double reach, Visit&& visit) {
  Rect box = rectFromCorners(a, b);
  std::int64_t c0 = cellFloor(box.minX - reach, origin.x, cell, nx);
  std::int64_t c1 = cellCeil(box.maxX + reach, origin.x, cell, nx);
  std::int64_t k0 = cellFloor(box.minY - reach, origin.y, cell, ny);
  std::int64_t k1 = cellCeil(box.maxY + reach, origin.y, cell, ny);
  // The slack keeps rounding in the quick box test from rejecting a point that the exact test
  // would accept.
  double reach2 = reach * reach * 1.000000001 + 1e-18;
  for (std::int64_t k = k0; k <= k1; ++k) {
    for (std::int64_t c = c0; c <= c1; ++c) {
      Vec2 p{origin.x + static_cast<double>(c) * cell, origin.y + static_cast<double>(k) * cell};
      double dx = std::max({box.minX - p.x, 0.0, p.x - box.maxX});
      double dy = std::max({box.minY - p.y, 0.0, p.y - box.maxY});
      if (dx * dx + dy * dy > reach2 || distToSegment(a, b, p) > reach) continue;
      visit(c, k, p);
    }
  }
}

// One walk over one toolpath. It reads the moves by reference while out_ grows, so they may be
// replaced only after run() has returned, and run() can be used once because it moves out_ away.
class LinkPass {
 public:
  LinkPass(Toolpath& toolpath, const CutOrderOptions& options, double topZ)
      : toolpath_(toolpath),
        moves_(toolpath.moves),
        options_(options),
        chords_(toolpath, kFlattenTolerance) {
    // A negative or NaN gap counts as 0.
    gap_ = options.gap > 0 ? options.gap : 0;
    env_ = buildLinkEnvironment(toolpath, topZ, gap_);
    cutStart_ = toolpathHome(toolpath);
    haveChord_ = chords_.next(chord_);
  }

  std::vector<Move> run() {
    std::size_t n = moves_.size();
    out_.reserve(n);
    position_ = toolpathHome(toolpath_);
    std::size_t reported = 0;
    std::size_t i = 0;
    while (i < n) {
      if (i >= reported) {
        checkOpStop(static_cast<double>(i) / static_cast<double>(n));
        // The next report is due at the following multiple of 4096, even when a link jumps over
        // one: from i = 4100 it is due at 8192. Between reports only the stop request is checked.
        reported = (i / kProgressMoves + 1) * kProgressMoves;
      } else {
        checkOpStopRequest();
      }
      i = step(i);
    }
    return std::move(out_);
  }

 private:
  // Replays the cutting chords of the moves up to upTo into the heights.
  void advanceCuts(std::size_t upTo) {
    // One move may give several chords with the same index, and all of them are taken. Rapid
    // chords lower nothing, but still have to move cutStart_, or the next cut would be replayed
    // from the wrong place.
    while (haveChord_ && chord_.index <= static_cast<std::int64_t>(upTo)) {
      Vec3 end = moveEnd(chord_.move);
      if (chord_.move.kind != mkRapid) lowerHeights(env_, cutStart_, end);
      cutStart_ = end;
      haveChord_ = chords_.next(chord_);
    }
  }

  Vec3 lastOutput() const { return out_.empty() ? toolpathHome(toolpath_) : moveEnd(out_.back()); }

  void emit(MoveKind kind, Vec3 p) {
    Move move;
    move.kind = kind;
    move.x = p.x;
    move.y = p.y;
    move.z = p.z;
    out_.push_back(move);
  }

  void copyRapids(std::size_t i, std::size_t j) {
    out_.insert(out_.end(), moves_.begin() + static_cast<std::ptrdiff_t>(i),
                moves_.begin() + static_cast<std::ptrdiff_t>(j));
    position_ = lastOutput();
  }

  // Takes the cut N (move j) as done from the position the link left the tool at.
  std::size_t cutDone(std::size_t j) {
    // The heights and the position follow the original cut even when a rapid took its place or
    // nothing was output for it. Returning j + 1 keeps step from copying the cut again.
    advanceCuts(j);
    position_ = moveEnd(moves_[j]);
    cutMade_ = true;
    return j + 1;
  }

  // One move or one link from move i; returns the index to go on at.
  std::size_t step(std::size_t i) {
    // A cut is copied as it is. A run of rapids is taken whole, from i up to the next cut at j,
    // and is either copied or replaced; returning j leaves that cut to the next call, while
    // cutDone(j) has dealt with it already.
    const Move& move = moves_[i];
    if (move.kind != mkRapid) {
      out_.push_back(move);
      position_ = moveEnd(move);
      advanceCuts(i);
      cutMade_ = true;
      return i + 1;
    }
    std::size_t j = i;
    while (j < moves_.size() && moves_[j].kind == mkRapid) ++j;
    // Rapids with no cut after them, such as the final retract, are kept.
    if (j == moves_.size()) {
      copyRapids(i, j);
      return j;
    }
    Vec3 p0 = position_;
    Vec3 p1 = moveEnd(moves_[j - 1]);
    double liftZ = -kInf;
    for (std::size_t k = i; k < j; ++k) liftZ = std::max(liftZ, moves_[k].z);
    double h = toolpath_.safeZ - 1e-6;
    // A link that never reaches safe height, such as the retract between two pecks, is left alone.
    if (liftZ < h) {
      copyRapids(i, j);
      return j;
    }
    // The link must climb at P0, travel at safe height and come down at P1.
    std::vector<Vec2>& path = path_;
    path.assign(1, xyOf(p0));
    bool reached = false;
    for (std::size_t k = i; k < j; ++k) {
      Vec2 e{moves_[k].x, moves_[k].y};
      // Below safe height a rapid may only stand over P0 before the climb or end at P1 after it.
      // Any other low sideways move means the link has another shape, and it is copied.
      if (moves_[k].z >= h) {
        if (length(e - path.back()) > 1e-9) path.push_back(e);
        reached = true;
      } else if (length(e - (reached ? xyOf(p1) : xyOf(p0))) > 1e-6) {
        copyRapids(i, j);
        return j;
      }
    }
    // A descent that also moves sideways ends away from the last travel point, so P1 has to be
    // added.
    if (length(xyOf(p1) - path.back()) > 1e-9) path.push_back(xyOf(p1));

    const Move& next = moves_[j];
    // True when the next cut goes straight down from P1. Only then may the link end at another
    // height than P1, since the plunge covers the rest.
    bool plungeHere = (next.kind == mkFeed || next.kind == mkPlunge) &&
                      std::abs(next.x - p1.x) <= 1e-6 && std::abs(next.y - p1.y) <= 1e-6 &&
                      next.z < p1.z - 1e-9;
    bool mayStayDown = options_.stayDown && cutMade_;
    double d = length(xyOf(p1) - xyOf(p0));
    bool vertical = d < 1e-6;

    // The link ends over the point where it began, so the climb can go. After a cut ending at -2,
    // a plunge to -4 is output alone and runs from -2; a plunge to -1 becomes a rapid up, and one
    // to -2 vanishes.
    if (!toolpath_.keepReversals && mayStayDown && vertical) {
      if (plungeHere) {
        if (next.z > p0.z + 1e-9) {
          emit(mkRapid, moveEnd(next));
        } else if (next.z < p0.z - 1e-9) {
          out_.push_back(next);
        }
        return cutDone(j);
      }
      // The next cut starts at P1 itself, so the tool must be brought to exactly that height.
      // Downwards this is a plunge and not a rapid, because the heights are not consulted here.
      if (p1.z > p0.z + 1e-9) {
        emit(mkRapid, p1);
      } else if (p1.z < p0.z - 1e-9) {
        emit(mkPlunge, p1);
      }
      position_ = lastOutput();
      return j;
    }

    double newLift = liftZ;
    if (options_.lowLifts && cutMade_ && !(toolpath_.keepReversals && vertical)) {
      newLift = lowLift(path, p0, p1, plungeHere, liftZ);
    }
    double downZ = std::min(newLift, p1.z);
    double approachZ = p1.z;
    if (plungeHere) {
      approachZ = downZ;
      if (options_.rapidDown) {
        // With the tool touching at -3, a gap of 2 and a plunge to -6, the rapid stops at -1 and
        // the plunge feeds the last 5 mm. With the touch at -10 the limit is next.z, so the rapid
        // goes to -6 and no further.
        approachZ = std::min(std::max(dropHeight(env_, xyOf(p1)) + gap_, next.z), downZ);
      }
    }
    // Without a gain in height, or before the first cut, the link is copied move for move.
    if (!((newLift < liftZ - 1e-9 || approachZ < p1.z - 1e-9) && cutMade_)) {
      copyRapids(i, j);
      return j;
    }
    // No climb is output when the tool already stands at the new height. path[0] is P0, so the
    // travel begins at index 1.
    if (newLift - 1e-9 > p0.z) emit(mkRapid, {p0.x, p0.y, newLift});
    for (std::size_t k = 1; k < path.size(); ++k) emit(mkRapid, {path[k].x, path[k].y, newLift});
    if (approachZ < lastOutput().z - 1e-9) emit(mkRapid, {p1.x, p1.y, approachZ});
    // The approach has reached the bottom of the plunge, so the plunge is not output and the cut
    // counts as done.
    if (plungeHere && approachZ <= next.z + 1e-9) {
      if (length(lastOutput() - moveEnd(next)) > 1e-9) emit(mkRapid, moveEnd(next));
      return cutDone(j);
    }
    position_ = lastOutput();
    return j;
  }

  // The travel height a link needs over the material left under it, kept between the height of
  // the cut it leaves and its old height.
  double lowLift(std::span<const Vec2> path, Vec3 p0, Vec3 p1, bool plungeHere, double liftZ) {
    // Walks the path at half-cell steps and takes the highest drop height on it plus the gap. The
    // result is never below P0, nor below P1 unless a plunge follows; whenever the test for long
    // links fails, the old height is returned.
    const FloatGrid& clearance = env_.clearance;
    double r = env_.toolRadius;
    double spacing = clearance.cell / 2;
    // A link longer than the tool's diameter must also stay inside linkRegion or, failing that,
    // over points at least one tool radius inside the swept area. With a radius of 3, a point 2 mm
    // from uncut ground fails.
    if (polylineLength(path, false) > 2 * r) {
      bool inside =
          pathInsideRegion(toolpath_.linkRegion, path) || walkPath(path, spacing, [&](Vec2 p) {
            std::int64_t c = nearestCell(p.x, clearance.origin.x, clearance.cell, clearance.nx);
            std::int64_t k = nearestCell(p.y, clearance.origin.y, clearance.cell, clearance.ny);
            if (c < 0 || k < 0) return false;
            return clearance.cells[static_cast<std::size_t>(k * clearance.nx + c)] >= r;
          });
      if (!inside) return liftZ;
    }
    double highest = -kInf;
    walkPath(path, spacing, [&](Vec2 p) {
      highest = std::max(highest, dropHeight(env_, p));
      return true;
    });
    // A cut that is no plunge starts at P1, so its height is a lower limit as well. With a highest
    // drop of -3 and a gap of 2 the lift is -1; if P0 lies at 1, the link travels at 1.
    double base = std::max(p0.z, plungeHere ? -kInf : p1.z);
    double lift = highest + gap_;
    if (base <= lift) return std::min(lift, liftZ);
    if (base < liftZ) return base;
    return liftZ;
  }

  Toolpath& toolpath_;
  const std::vector<Move>& moves_;
  const CutOrderOptions& options_;
  double gap_ = 0;
  LinkEnvironment env_;
  // The chords not yet replayed: chord_ is the next when haveChord_; cutStart_ is where it
  // starts.
  LinearizedMoveCursor chords_;
  IndexedMove chord_;
  bool haveChord_ = false;
  Vec3 cutStart_;
  std::vector<Vec2> path_;  // the current link's travel, kept between links
  std::vector<Move> out_;
  // Where the tool stands after the moves handled so far; the next link takes it as P0.
  Vec3 position_;
  // Set at the first cut and never cleared; no link is changed while it is false.
  bool cutMade_ = false;
};

}  // namespace

CutOrderOptions defaultCutOrderOptions() { return CutOrderOptions{}; }

// The clearance counts every cut of the job, also those still to come, while the heights begin
// uncut and are lowered only through lowerHeights.
LinkEnvironment buildLinkEnvironment(const Toolpath& toolpath, double topZ, double gap) {
  LinkEnvironment env;
  env.tool = toolpath.tool;
  env.topZ = topZ;
  double r = std::max(toolRadius(*toolpath.tool), 0.05);
  // The negated test also catches a NaN radius.
  if (!(r <= kFarthestCoordinate)) r = 0.05;
  env.toolRadius = r;
  Rect bounds = includePoint(emptyRect(), {toolpath.homeX, toolpath.homeY});
  for (const Move& move : toolpath.moves) bounds = includePoint(bounds, {move.x, move.y});
  // Wider than the radius, so a border that no cut sweeps remains around the outermost moves. A
  // radius of 3 gives 8 mm.
  double margin = 2 * r + 2;
  double width = bounds.maxX - bounds.minX + 2 * margin;
  double height = bounds.maxY - bounds.minY + 2 * margin;
  double cell = coarsenedCell(std::clamp(r / 3, 0.2, 2.0), width, height);
  // These are grid points, not cells: 20 mm at a cell of 1 needs 21 points to reach both ends.
  auto nx = static_cast<std::int64_t>(std::ceil(width / cell)) + 1;
  auto ny = static_cast<std::int64_t>(std::ceil(height / cell)) + 1;
  Vec2 origin{bounds.minX - margin, bounds.minY - margin};
  env.heights = newFloatGrid(nx, ny, origin, cell);
  std::fill(env.heights.cells.begin(), env.heights.cells.end(), static_cast<float>(topZ));
  // lowerHeights reaches 0.75 cell from the axis. Taking the tool's surface at 1.5 cells makes the
  // stored height err upwards for a tool that rises away from its tip.
  env.tipLift = toolHeightAt(*toolpath.tool, std::min(1.5 * cell, r));

  ByteGrid swept = newByteGrid(nx, ny, origin, cell);
  Vec3 previous = toolpathHome(toolpath);
  LinearizedMoveCursor chords(toolpath, kFlattenTolerance);
  for (IndexedMove chord; chords.next(chord);) {
    const Move& move = chord.move;
    Vec3 end = moveEnd(move);
    // Chords that stay at or above topZ + gap do not count as cutting.
    if (move.kind != mkRapid && std::min(previous.z, end.z) < topZ + gap) {
      visitNearSegment(nx, ny, origin, cell, xyOf(previous), xyOf(end), r,
                       [&](std::int64_t c, std::int64_t k, Vec2) {
                         swept.cells[static_cast<std::size_t>(k * nx + c)] = 1;
                       });
    }
    previous = end;
  }
  env.clearance = distanceTransform(swept, 1);
  return env;
}

void lowerHeights(LinkEnvironment& env, Vec3 start, Vec3 end) {
  // With an infinite tipLift the heights stay at topZ, and a chord that never goes below topZ
  // removes nothing.
  if (!std::isfinite(env.tipLift) || !(std::min(start.z, end.z) < env.topZ)) return;
  FloatGrid& grid = env.heights;
  // Slightly more than half a cell's diagonal (0.707), so no chord slips between the grid points.
  // Only points this near the centre line are lowered; material further out keeps its height until
  // a cut passes closer.
  double reach = 0.75 * grid.cell;
  Vec2 a = xyOf(start);
  Vec2 b = xyOf(end);
  Rect box = rectFromCorners(a, b);
  std::int64_t c0 = cellCeil(box.minX - reach, grid.origin.x, grid.cell, grid.nx);
  std::int64_t c1 = cellFloor(box.maxX + reach, grid.origin.x, grid.cell, grid.nx);
  std::int64_t k0 = cellCeil(box.minY - reach, grid.origin.y, grid.cell, grid.ny);
  std::int64_t k1 = cellFloor(box.maxY + reach, grid.origin.y, grid.cell, grid.ny);
  for (std::int64_t k = k0; k <= k1; ++k) {
    for (std::int64_t c = c0; c <= c1; ++c) {
      Vec2 p = gridPoint(grid, c, k);
      SegmentParam near = closestOnSegment(a, b, p);
      if (length(p - near.point) > reach) continue;
      // Height at the nearest point of the chord: halfway from 0 to -4 with a tipLift of 0.1 gives
      // -1.9. Heights only ever go down, so a later, higher cut changes nothing.
      double candidate = start.z + (end.z - start.z) * near.t + env.tipLift;
      float& height = grid.cells[static_cast<std::size_t>(k * grid.nx + c)];
      if (candidate < height) height = static_cast<float>(candidate);
    }
  }
}

double dropHeight(const LinkEnvironment& env, Vec2 point) {
  const FloatGrid& grid = env.heights;
  double r = env.toolRadius;
  double reach = r + grid.cell;
  std::int64_t c0 = cellCeil(point.x - reach, grid.origin.x, grid.cell, grid.nx);
  std::int64_t c1 = cellFloor(point.x + reach, grid.origin.x, grid.cell, grid.nx);
  std::int64_t k0 = cellCeil(point.y - reach, grid.origin.y, grid.cell, grid.ny);
  std::int64_t k1 = cellFloor(point.y + reach, grid.origin.y, grid.cell, grid.ny);
  double best = -kInf;
  for (std::int64_t k = k0; k <= k1; ++k) {
    for (std::int64_t c = c0; c <= c1; ++c) {
      double w = length(gridPoint(grid, c, k) - point);
      if (!(w <= reach)) continue;
      // Each grid point counts as one cell nearer to the axis than it is, which covers material
      // between the points. With a radius of 3 and a cell of 1, a point at 3.5 is checked at 2.5.
      double surface = toolHeightAt(*env.tool, std::clamp(w - grid.cell, 0.0, r));
      double height = grid.cells[static_cast<std::size_t>(k * grid.nx + c)];
      // Material at 0 under a surface 1.5 above the tip lets the tip down to -1.5. Where the
      // surface height is infinite, the material height is used as it is.
      best = std::max(best, std::isinf(surface) ? height : height - surface);
    }
  }
  return best == -kInf ? env.topZ : best;
}

bool pathInsideRegion(std::span<const Polyline> region, std::span<const Vec2> path) {
  if (region.empty() || path.size() < 2) return false;
  for (std::size_t s = 1; s < path.size(); ++s) {
    Vec2 a = path[s - 1];
    Vec2 b = path[s];
    for (const Polyline& ring : region) {
      for (std::size_t e = 0; e < ring.size(); ++e) {
        SegmentCrossing x = segmentsCross(a, b, ring[e], ring[(e + 1) % ring.size()]);
        // Crossings at the very ends of a segment are ignored, so a path may start or end on an
        // edge.
        if (x.found && x.t > 1e-6 && x.t < 0.999999) return false;
      }
    }
    // With no edge crossed in between, the midpoint decides for the whole segment.
    if (!pointInPolygons(region, (a + b) * 0.5)) return false;
  }
  return true;
}

bool walkPath(std::span<const Vec2> path, double spacing, const std::function<bool(Vec2)>& test) {
  if (path.empty()) return true;
  if (!test(path[0])) return false;
  for (std::size_t s = 1; s < path.size(); ++s) {
    Vec2 a = path[s - 1];
    Vec2 b = path[s];
    // A length of 2.5 at a spacing of 1 gives 3 equal pieces. A segment of no length still counts
    // as one piece, so its end is tested.
    double pieces = std::ceil(length(b - a) / spacing);
    // Paths lie on the environment's grid, so the count stays near its size.
    auto n = static_cast<std::int64_t>(pieces >= 1 && pieces < 1e9 ? pieces : 1);
    for (std::int64_t k = 1; k <= n; ++k) {
      double f = static_cast<double>(k) / static_cast<double>(n);
      if (!test(a + (b - a) * f)) return false;
    }
  }
  return true;
}

void optimizeLinks(Toolpath& toolpath, const CutOrderOptions& options, double topZ) {
  // These checks come first because the environment dereferences the tool and sizes its grid from
  // the coordinates.
  if (!toolpath.tool || !toolpathCoordinatesUsable(toolpath) || !std::isfinite(topZ)) return;
  std::vector<Move> moves = LinkPass(toolpath, options, topZ).run();
  toolpath.moves = std::move(moves);
}

}  // namespace torlen
