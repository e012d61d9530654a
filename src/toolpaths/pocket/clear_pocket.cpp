#include "toolpaths/pocket/clear_pocket.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <vector>

#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"
#include "toolpaths/adaptive/adaptive.h"
#include "toolpaths/generators/generators.h"
#include "toolpaths/pocket/clearing_levels.h"
#include "toolpaths/pocket/ramp_entry.h"
#include "toolpaths/pocket/ring_start.h"
#include "toolpaths/progress.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {

namespace {

// Where the toolpath has already cut, as the lowest height the tool's centre has cut at within
// the tool's radius of each cell centre, over the region and its reach. The toolpath's moves are
// taken in as they are appended, so a link sees everything cut before it, the level above too;
// cuts higher than `highest`, where no link of the level runs, are passed over.
class ClearedMap {
 public:
  void init(const PolygonSet& region, double radius, double tol, double highest) {
    radius_ = radius;
    highest_ = highest + 1e-6;
    if (!(radius > 1e-6)) return;
    Rect b = polylinesBounds(region);
    double margin = radius + 2 * tol + 1;
    x0_ = b.minX - margin, y0_ = b.minY - margin;
    double w = b.maxX - b.minX + 2 * margin, h = b.maxY - b.minY + 2 * margin;
    cell_ = std::max(radius / 4, 0.02);
    while ((w / cell_ + 1) * (h / cell_ + 1) > 4e6) cell_ *= 1.5;
    nx_ = static_cast<std::int64_t>(std::ceil(w / cell_)) + 1;
    ny_ = static_cast<std::int64_t>(std::ceil(h / cell_)) + 1;
    low_.assign(static_cast<std::size_t>(nx_ * ny_), std::numeric_limits<float>::infinity());
  }

  // Takes in the toolpath's moves from the last one taken in to its end.
  void update(const Toolpath& tp) {
    if (low_.empty()) return;
    for (; taken_ < tp.moves.size(); ++taken_) {
      const Move& m = tp.moves[taken_];
      Vec3 from = taken_ == 0 ? toolpathHome(tp) : moveEnd(tp.moves[taken_ - 1]);
      if (m.kind == mkRapid) continue;
      if (m.kind != mkArcCW && m.kind != mkArcCCW) {
        stamp(from, moveEnd(m));
        continue;
      }
      double sweep = arcSweep(from, m);
      double r = std::hypot(from.x - m.cx, from.y - m.cy);
      double a0 = std::atan2(from.y - m.cy, from.x - m.cx);
      int n = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) * r / cell_)));
      Vec3 prev = from;
      for (int k = 1; k <= n; ++k) {
        double t = static_cast<double>(k) / n, a = a0 + sweep * t;
        Vec3 p{m.cx + r * std::cos(a), m.cy + r * std::sin(a), from.z + (m.z - from.z) * t};
        if (k == n) p = moveEnd(m);
        stamp(prev, p);
        prev = p;
      }
    }
  }

  // True when the tool's centre, going straight from a to b at height z, runs on material the
  // toolpath has cut at z or deeper, except for the last `free` of the way: the step over from
  // the cut onto the next pass.
  bool clearedAlong(Vec2 a, Vec2 b, double z, double free) const {
    double len = length(b - a);
    int n = std::max(1, static_cast<int>(std::ceil(len / (cell_ / 2))));
    for (int k = 0; k <= n; ++k) {
      double t = static_cast<double>(k) / n;
      if ((1 - t) * len <= free) break;
      if (low_.empty()) return false;
      Vec2 p = a + (b - a) * t;
      auto i = static_cast<std::int64_t>(std::lround((p.x - x0_) / cell_));
      auto j = static_cast<std::int64_t>(std::lround((p.y - y0_) / cell_));
      if (i < 0 || j < 0 || i >= nx_ || j >= ny_) return false;
      if (!(low_[static_cast<std::size_t>(j * nx_ + i)] <= z + 1e-6)) return false;
    }
    return true;
  }

 private:
  void stamp(Vec3 a, Vec3 b) {
    if (std::min(a.z, b.z) > highest_) return;
    double r = radius_;
    auto lo = [&](double v, double o) {
      return std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor((v - r - o) / cell_)));
    };
    auto hi = [&](double v, double o, std::int64_t count) {
      return std::min<std::int64_t>(count - 1,
                                    static_cast<std::int64_t>(std::ceil((v + r - o) / cell_)));
    };
    std::int64_t i0 = lo(std::min(a.x, b.x), x0_), i1 = hi(std::max(a.x, b.x), x0_, nx_);
    std::int64_t j0 = lo(std::min(a.y, b.y), y0_), j1 = hi(std::max(a.y, b.y), y0_, ny_);
    Vec2 d{b.x - a.x, b.y - a.y};
    double dd = d.x * d.x + d.y * d.y;
    for (std::int64_t j = j0; j <= j1; ++j)
      for (std::int64_t i = i0; i <= i1; ++i) {
        Vec2 c{x0_ + static_cast<double>(i) * cell_, y0_ + static_cast<double>(j) * cell_};
        double t =
            dd > 1e-18 ? std::clamp(((c.x - a.x) * d.x + (c.y - a.y) * d.y) / dd, 0.0, 1.0) : 0.0;
        double ex = a.x + d.x * t - c.x, ey = a.y + d.y * t - c.y;
        if (ex * ex + ey * ey > r * r) continue;
        float z = static_cast<float>(a.z + (b.z - a.z) * t);
        float& cellLow = low_[static_cast<std::size_t>(j * nx_ + i)];
        cellLow = std::min(cellLow, z);
      }
  }

  double radius_ = 0, highest_ = 0, cell_ = 1, x0_ = 0, y0_ = 0;
  std::int64_t nx_ = 0, ny_ = 0;
  std::vector<float> low_;
  std::size_t taken_ = 0;
};

struct PocketCutState {
  CutDirection direction = cdClimb;
  Vec2 lastPos;
  double lastZ = 0;
  double cutZ = 0;
  PolygonSet linkRegion;
  Toolpath* toolpath = nullptr;
  double safeZ = 0;
  double rampStartZ = 0;
  RampSettings ramp;
  double tolerance = 0;
  double stepover = 0;
  ClearedMap cleared;
};

void updateLast(PocketCutState& st) {
  Vec3 p = lastToolpathPoint(*st.toolpath);
  st.lastPos = {p.x, p.y};
  st.lastZ = p.z;
}

// A link from the last cut to p0 may stay at height z when it runs inside the region on
// material already cut at z or deeper, but for a last stretch no longer than a diagonal step
// over onto the next pass. Otherwise the tool would feed through standing stock at depth.
bool linkStaysDown(PocketCutState& st, Vec2 p0, double z) {
  if (!segmentInsideRegion(st.linkRegion, st.lastPos, p0)) return false;
  st.cleared.update(*st.toolpath);
  return st.cleared.clearedAlong(st.lastPos, p0, z,
                                 st.stepover * std::numbers::sqrt2 + 2 * st.tolerance);
}

int enterPass(const Polyline& pass, bool closed, PocketCutState& st) {
  Toolpath& tp = *st.toolpath;
  Vec2 p0 = pass[0];
  if (st.lastZ <= st.cutZ + 1e-9 && linkStaysDown(st, p0, st.cutZ)) {
    addFeed(tp, {p0.x, p0.y, st.cutZ}, 0);
    updateLast(st);
    return 0;
  }
  double zStart = 0;
  if (st.cutZ < st.lastZ && st.lastZ < st.safeZ - 1e-9 && linkStaysDown(st, p0, st.lastZ)) {
    addFeed(tp, {p0.x, p0.y, st.lastZ}, 0);
    zStart = st.lastZ;
  } else {
    travelAtSafeZ(tp, p0.x, p0.y);
    zStart = std::min(st.safeZ, st.rampStartZ);
  }
  int result = 0;
  if (st.ramp.kind == rkNone || st.ramp.distance <= 1e-6 || zStart <= st.cutZ + 1e-9 ||
      pass.size() == 1) {
    addPlunge(tp, {p0.x, p0.y, st.cutZ}, 0);
  } else {
    if (lastToolpathPoint(tp).z > zStart + 1e-9) addRapid(tp, {p0.x, p0.y, zStart});
    result = rampInto(tp, pass, closed, zStart, st.cutZ, st.ramp, 0);
  }
  updateLast(st);
  return result;
}

void cutRing(Polyline ring, PocketCutState& st) {
  if (ring.empty()) return;
  if (st.direction == cdConventional) std::reverse(ring.begin(), ring.end());
  ring = startRingNear(ring, st.lastPos);
  int a = enterPass(ring, true, st);
  if (a > 0) std::rotate(ring.begin(), ring.begin() + a, ring.end());
  emitPathAtZ(*st.toolpath, pathFromPolyline(ring, 1.1 * st.tolerance, true), st.cutZ,
              st.tolerance);
  updateLast(st);
}

void cutLevel(const PolygonSet& level, PocketCutState& st) {
  checkOpStopRequest();
  std::vector<Vec2> firsts;
  for (const Polyline& ring : level) firsts.push_back(ring.empty() ? Vec2{} : ring[0]);
  for (int i : nearestOrder(firsts, st.lastPos)) cutRing(level[i], st);
}

// The rings half a step inside each outer ring of the innermost level, and a dot at the centre
// of a ring no wider than two steps, so that the tool passes over it.
PolygonSet centreLevel(const PolygonSet& innermost, double step, double tol) {
  PolygonSet extra;
  for (const Polyline& ring : innermost) {
    if (polygonArea(ring) <= 0) continue;
    for (Polyline& r : offsetPolygons({ring}, -0.5 * step, tol, jkRound, {}))
      extra.push_back(std::move(r));
    Rect b = polylinesBounds(std::span<const Polyline>(&ring, 1));
    if (b.maxX - b.minX <= 2 * step + tol && b.maxY - b.minY <= 2 * step + tol) {
      Vec2 c{};
      for (Vec2 p : ring) c = c + p;
      c = c / static_cast<double>(ring.size());
      extra.push_back({c, c + Vec2{tol, 0}, c + Vec2{tol, tol}});
    }
  }
  return extra;
}

}  // namespace

void clearPocket(Toolpath& toolpath, const PolygonSet& region, ClearStrategy strategy,
                 double stepover, double rasterAngle, CutDirection direction,
                 ProfilePassOrder profileOrder, double cutZ, double safeZ, double tol,
                 const RampSettings& ramp, double rampStartZ, const ClearingContext& ctx) {
  if (region.empty()) return;
  checkStepover(stepover);
  if (strategy == clAdaptive) {
    clearPocketAdaptive(toolpath, region, stepover, direction, cutZ, safeZ, tol, rampStartZ, ctx);
    return;
  }
  double radius = toolFlatRadius(toolpath.tool.get(), stepover);
  PocketCutState st;
  st.direction = direction;
  st.cutZ = cutZ;
  st.linkRegion = offsetPolygons(region, 2 * tol, tol, jkRound, {});
  st.toolpath = &toolpath;
  st.safeZ = safeZ;
  st.rampStartZ = rampStartZ;
  st.ramp = ramp;
  st.tolerance = tol;
  st.stepover = stepover;
  updateLast(st);
  st.cleared.init(region, radius, tol, st.lastZ < safeZ - 1e-9 ? std::max(cutZ, st.lastZ) : cutZ);

  if (strategy == clRaster) {
    std::vector<RasterRow> rows = rasterRows(region, stepover, rasterAngle);
    if (profileOrder == ppFirst)
      for (const Polyline& ring : region) cutRing(ring, st);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      checkOpStopRequest();
      RasterRow row = rows[i];
      if (i % 2 == 1) {
        std::reverse(row.begin(), row.end());
        for (LineSegment& s : row) std::swap(s.a, s.b);
      }
      for (const LineSegment& s : row) {
        enterPass({s.a, s.b}, false, st);
        addFeed(toolpath, {s.b.x, s.b.y, cutZ}, 0);
        updateLast(st);
      }
    }
    if (profileOrder == ppLast)
      for (const Polyline& ring : region) cutRing(ring, st);
    return;
  }

  std::vector<PolygonSet> levels = offsetLevels(region, stepover, tol, kMaxOffsetLevels);
  if (radius < 0.999 * stepover && !levels.empty()) {
    PolygonSet extra = centreLevel(levels.back(), stepover, tol);
    if (!extra.empty()) levels.push_back(std::move(extra));
  }
  int lowest = profileOrder == ppNone ? 0 : 1;
  if (profileOrder == ppFirst)
    for (const Polyline& ring : levels[0]) cutRing(ring, st);
  for (int k = static_cast<int>(levels.size()) - 1; k >= lowest; --k) cutLevel(levels[k], st);
  if (profileOrder == ppLast)
    for (const Polyline& ring : levels[0]) cutRing(ring, st);
}

}  // namespace torlen
