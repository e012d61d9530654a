// The move queue of the stock simulation: toolpaths into straight segments grouped by tool,
// with the path lengths, dwells and source moves that playback reads.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/errors.h"
#include "simulation/stock/checkpoints.h"
#include "simulation/stock/stock_sim.h"
#include "simulation/stock/stock_steps.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool_outline.h"
#include "tools/tool_shape.h"

namespace torlen {

namespace {

// A point the queue can hold: every coordinate a number within kSimMaxCoordinate, so that it
// stays finite, and meaningful, as float32.
bool drawable(const Vec3& p) {
  auto within = [](double v) { return std::abs(v) <= kSimMaxCoordinate; };  // false for NaN
  return within(p.x) && within(p.y) && within(p.z);
}

SimSegment segmentOf(const Vec3& a, const Vec3& b, const std::array<float, 3>& c, float alpha) {
  return {static_cast<float>(a.x),
          static_cast<float>(a.y),
          static_cast<float>(a.z),
          static_cast<float>(b.x),
          static_cast<float>(b.y),
          static_cast<float>(b.z),
          c[0],
          c[1],
          c[2],
          alpha};
}

// mm/min at which a dwell is turned into path length.
double dwellRate(const Move& move, const Vec3& from, const Tool* tool) {
  if (move.feed > 0) return std::max(move.feed, 1.0);
  if (!tool) return 1000;
  bool noTravel = std::abs(move.x - from.x) <= 1e-9 && std::abs(move.y - from.y) <= 1e-9;
  bool plunge = move.kind == mkPlunge || (noTravel && move.z < from.z);
  double rate = plunge ? plungeRateMmMin(*tool) : feedRateMmMin(*tool);
  return rate > 1 ? rate : 1;
}

bool validIndex(const StockSimObject& sim, std::int64_t i) {
  return i >= 0 && i < simMoveCount(sim);
}

// Room for more values, growing geometrically so that many small toolpaths stay linear.
template <class T>
void growFor(std::vector<T>& v, std::size_t more) {
  std::size_t needed = v.size() + more;
  if (v.capacity() < needed) v.reserve(std::max(needed, 2 * v.capacity()));
}

// Refuses a travel segment that meets an avoid area as G-code output would: with the approach
// message when no way round exists, else as a toolpath calculated before its areas changed.
void checkTravel(AvoidModel& model, const Toolpath& tp, const Vec3& from, const Vec3& to) {
  if (!rapidMeetsAvoidAreas(model, tp.safeZ, from, to)) return;
  std::vector<Vec3> way;
  if (!planRapid(model, tp.safeZ, from, to, way)) throw ValueError(avoidApproachMessage(tp.name));
  throw ValueError(avoidCrossingMessage(tp.name));
}

// Queues the toolpath; the moves' records go to queued when it is given. With connected travel
// and avoid areas in reach of its tool, the leading approach rapids give way to a planned one
// from the current position (home for the first toolpath, where output starts too), rapids up
// to the first cut are routed, and every travel segment is tested against the areas.
void queueMoves(StockSimObject& sim, const Toolpath& toolpath, const std::array<float, 3>& colour,
                std::vector<QueuedMove>* queued) {
  // Checked before anything is queued, so that the error leaves the queue as it was.
  if (toolpath.moves.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw OverflowError("A toolpath of " + std::to_string(toolpath.moves.size()) +
                        " moves is more than the simulation can hold");
  auto first = static_cast<std::int64_t>(sim.segments.size());
  Vec3 current = toolpathHome(toolpath);
  if (sim.connectTravel && sim.hasLastEnd) current = sim.lastEnd;
  const Tool* tool = toolpath.tool.get();
  bool laser = tool && tool->kind == tkLaser;
  AvoidModel model;
  bool guarded = false;
  if (sim.connectTravel && tool && !sim.avoidAreas.empty()) {
    model = buildAvoidModel(sim.avoidAreas, toolRadius(*tool));
    guarded = !avoidModelIsEmpty(model);
  }
  std::int64_t leadIn =
      guarded ? firstKeptApproachMove(toolpath.moves, current.z, toolpath.safeZ) : 0;
  bool routing = guarded;
  std::vector<Vec3> way;
  std::vector<std::int32_t> sourceMoves;
  // Arcs become chords; a toolpath without arcs is read where it is, not copied.
  const std::vector<Move>& moves = toolpath.moves;
  bool arcs = std::any_of(moves.begin(), moves.end(),
                          [](const Move& m) { return m.kind == mkArcCW || m.kind == mkArcCCW; });
  std::vector<IndexedMove> chords;
  if (arcs) chords = linearizedMovesIndexed(toolpath, simFlattenTolerance(sim.cell));
  std::size_t count = arcs ? chords.size() : moves.size();
  if (queued) queued->reserve(count);
  sourceMoves.reserve(count);
  growFor(sim.segments, count);
  growFor(sim.zOffsets, count);
  auto travel = [&](const Vec3& from, const Vec3& to, std::int64_t source) {
    if (guarded) checkTravel(model, toolpath, from, to);
    sourceMoves.push_back(static_cast<std::int32_t>(source));
    sim.zOffsets.push_back(0);
    sim.segments.push_back(segmentOf(from, to, colour, 0));
  };
  auto queueMove = [&](const Move& m, std::int64_t moveIndex) {
    if (routing && moveIndex < leadIn) {
      if (queued) queued->push_back({current, current, moveIndex, -1, m.kind == mkRapid});
      return;
    }
    Vec3 end = moveEnd(m);
    if (m.kind != mkRapid) routing = false;
    if (routing && drawable(current) && drawable(end)) {
      if (!planRapid(model, toolpath.safeZ, current, end, way))
        throw ValueError(avoidApproachMessage(toolpath.name));
      for (const Vec3& p : way) {
        travel(current, p, moveIndex);
        current = p;
      }
    }
    QueuedMove q{current, end, moveIndex, -1, m.kind == mkRapid};
    if (m.kind != mkRapid) {
      double lower = 0;
      if (laser) {
        double s = m.power > 0 ? std::clamp(m.power / 100, 0.05, 1.0) : 1.0;
        lower = s * std::max(toolpath.burnDepth, 0.0) + tool->focalLength;
      }
      Vec3 a{current.x, current.y, current.z - lower}, b{end.x, end.y, end.z - lower};
      if (drawable(a) && drawable(b)) {
        auto index = static_cast<std::int64_t>(sim.segments.size());
        if (m.dwell > 0) sim.dwellLengths[index] = m.dwell * dwellRate(m, current, tool) / 60;
        sourceMoves.push_back(static_cast<std::int32_t>(moveIndex));
        sim.zOffsets.push_back(static_cast<float>(lower));
        sim.segments.push_back(segmentOf(a, b, colour, 1));
        q.segment = index;
      }
    } else if (sim.connectTravel && drawable(current) && drawable(end)) {
      q.segment = static_cast<std::int64_t>(sim.segments.size());
      travel(current, end, moveIndex);
    }
    if (queued) queued->push_back(q);
    // A move that cannot be drawn leaves the tool where it was.
    if (drawable(end)) current = end;
  };
  try {
    if (arcs) {
      for (const IndexedMove& im : chords) queueMove(im.move, im.index);
    } else {
      for (std::size_t i = 0; i < moves.size(); ++i)
        queueMove(moves[i], static_cast<std::int64_t>(i));
    }
  } catch (...) {
    // A refused toolpath leaves the queue as it was.
    sim.segments.resize(static_cast<std::size_t>(first));
    sim.zOffsets.resize(static_cast<std::size_t>(first));
    sim.dwellLengths.erase(sim.dwellLengths.lower_bound(first), sim.dwellLengths.end());
    if (queued) queued->clear();
    throw;
  }
  ++sim.generation;
  sim.groups.push_back({toolpath.tool, first,
                        static_cast<std::int64_t>(sim.segments.size()) - first,
                        std::move(sourceMoves)});
  sim.uploaded = false;
  dropCheckpoints(sim);
  sim.hasLastEnd = true;
  sim.lastEnd = current;
  sim.home = toolpathHome(toolpath);
  sim.lastToolRadius = tool ? toolRadius(*tool) : 0;
  sim.lastSafeZ = toolpath.safeZ;
}

}  // namespace

std::vector<QueuedMove> queueToolpathMoves(StockSimObject& sim, const Toolpath& toolpath,
                                           const std::array<float, 3>& colour) {
  std::vector<QueuedMove> queued;
  queueMoves(sim, toolpath, colour, &queued);
  return queued;
}

void queueToolpath(StockSimObject& sim, const Toolpath& toolpath,
                   const std::array<float, 3>& colour) {
  queueMoves(sim, toolpath, colour, nullptr);
}

void finishSimTravel(StockSimObject& sim) {
  if (!sim.connectTravel || !sim.hasLastEnd || sim.groups.empty() || sim.segments.empty()) return;
  std::vector<Vec3> points;
  if (sim.home.z > sim.lastEnd.z + 1e-9)
    points.push_back({sim.lastEnd.x, sim.lastEnd.y, sim.home.z});
  if (!sim.avoidAreas.empty()) {
    // Round the areas for the last tool, tested leg by leg as G-code output tests its way home.
    AvoidModel model = buildAvoidModel(sim.avoidAreas, sim.lastToolRadius);
    if (!avoidModelIsEmpty(model)) {
      double z = std::max(sim.lastEnd.z, sim.home.z);
      Vec3 from{sim.lastEnd.x, sim.lastEnd.y, z}, above{sim.home.x, sim.home.y, z};
      std::vector<Vec3> way;
      if (!planRapid(model, sim.lastSafeZ, from, above, way)) throw ValueError(avoidHomeMessage());
      points.insert(points.end(), way.begin(), way.end());
      // The last leg down to home is the footer's own, as in G-code output.
      Vec3 at = sim.lastEnd;
      points.push_back(above);
      for (const Vec3& p : points) {
        if (rapidMeetsAvoidAreas(model, sim.lastSafeZ, at, p)) throw ValueError(avoidHomeMessage());
        at = p;
      }
      points.pop_back();
    }
  }
  points.push_back(sim.home);
  const SimSegment& last = sim.segments.back();
  std::array<float, 3> colour{last.r, last.g, last.b};
  Vec3 from = sim.lastEnd;
  for (const Vec3& p : points) {
    if (std::hypot(p.x - from.x, p.y - from.y, p.z - from.z) < 1e-9) continue;
    sim.segments.push_back(segmentOf(from, p, colour, 0));
    sim.zOffsets.push_back(0);
    ++sim.groups.back().count;
    from = p;
  }
  sim.hasLastEnd = false;
  sim.uploaded = false;
  dropCheckpoints(sim);
}

Vec3 segmentStart(const StockSimObject& sim, std::int64_t i) {
  if (!validIndex(sim, i)) return {};
  const SimSegment& s = sim.segments[static_cast<std::size_t>(i)];
  double q = sim.zOffsets[static_cast<std::size_t>(i)];
  return {s.x0, s.y0, s.z0 + q};
}

Vec3 segmentEnd(const StockSimObject& sim, std::int64_t i) {
  if (!validIndex(sim, i)) return {};
  const SimSegment& s = sim.segments[static_cast<std::size_t>(i)];
  double q = sim.zOffsets[static_cast<std::size_t>(i)];
  return {s.x1, s.y1, s.z1 + q};
}

double segmentLength(const StockSimObject& sim, std::int64_t i) {
  if (!validIndex(sim, i)) return 0;
  const SimSegment& s = sim.segments[static_cast<std::size_t>(i)];
  return std::hypot(double{s.x1} - s.x0, double{s.y1} - s.y0, double{s.z1} - s.z0);
}

void ensureCumulativeLengths(StockSimObject& sim) {
  std::size_t n = sim.segments.size();
  if (sim.cumulativeLengths.size() == n + 1) return;
  sim.cumulativeLengths.assign(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i)
    sim.cumulativeLengths[i + 1] =
        sim.cumulativeLengths[i] + segmentLength(sim, static_cast<std::int64_t>(i));
}

double totalPathLength(StockSimObject& sim) {
  ensureCumulativeLengths(sim);
  return sim.cumulativeLengths.back();
}

double pathLengthAt(StockSimObject& sim, std::int64_t i, double fraction) {
  ensureCumulativeLengths(sim);
  std::int64_t count = simMoveCount(sim);
  i = std::clamp<std::int64_t>(i, 0, count);
  const std::vector<double>& c = sim.cumulativeLengths;
  auto k = static_cast<std::size_t>(i);
  double length = c[k];
  if (i < count && fraction > 0) length += (c[k + 1] - c[k]) * std::min(fraction, 1.0);
  return length;
}

SegmentPosition segmentAtLength(StockSimObject& sim, double length) {
  ensureCumulativeLengths(sim);
  std::int64_t count = simMoveCount(sim);
  if (count == 0 || !(length > 0)) return {0, 0};
  const std::vector<double>& c = sim.cumulativeLengths;
  if (length >= c.back()) return {count, 0};
  auto it = std::upper_bound(c.begin(), c.end(), length);
  auto k = static_cast<std::size_t>(it - c.begin()) - 1;
  double span = c[k + 1] - c[k];
  return {static_cast<std::int64_t>(k), span > 0 ? (length - c[k]) / span : 0};
}

double segmentDwellLength(const StockSimObject& sim, std::int64_t i) {
  auto it = sim.dwellLengths.find(i);
  return it == sim.dwellLengths.end() ? 0 : it->second;
}

bool isTravelSegment(const StockSimObject& sim, std::int64_t i) {
  return validIndex(sim, i) && sim.segments[static_cast<std::size_t>(i)].a < 0.5f;
}

std::int64_t groupOfSegment(const StockSimObject& sim, std::int64_t i) {
  for (std::size_t g = 0; g < sim.groups.size(); ++g)
    if (sim.groups[g].start <= i && i < sim.groups[g].start + sim.groups[g].count)
      return static_cast<std::int64_t>(g);
  return -1;
}

std::int64_t groupStart(const StockSimObject& sim, std::int64_t g) {
  if (g < 0 || g >= static_cast<std::int64_t>(sim.groups.size())) return -1;
  return sim.groups[static_cast<std::size_t>(g)].start;
}

std::shared_ptr<Tool> toolOfSegment(const StockSimObject& sim, std::int64_t i) {
  std::int64_t g = groupOfSegment(sim, i);
  return g < 0 ? nullptr : sim.groups[static_cast<std::size_t>(g)].tool;
}

bool groupToolUndercuts(const StockSimObject& sim, std::int64_t g) {
  if (g < 0 || g >= static_cast<std::int64_t>(sim.groups.size())) return false;
  const std::shared_ptr<Tool>& tool = sim.groups[static_cast<std::size_t>(g)].tool;
  return tool && toolUndercuts(*tool);
}

std::int64_t groupMovesDone(const StockSimObject& sim, std::int64_t g) {
  if (g < 0 || g >= static_cast<std::int64_t>(sim.groups.size())) return 0;
  const SimToolGroup& group = sim.groups[static_cast<std::size_t>(g)];
  if (sim.drawnCount <= group.start || group.sourceMoves.empty()) return 0;
  auto len = static_cast<std::int64_t>(group.sourceMoves.size());
  std::int64_t k = std::min(len - 1, sim.drawnCount - group.start - 1);
  return group.sourceMoves[static_cast<std::size_t>(k)] + 1;
}

std::int64_t sourceMoveOfSegment(const StockSimObject& sim, std::int64_t g, std::int64_t i) {
  if (g < 0 || g >= static_cast<std::int64_t>(sim.groups.size())) return -1;
  const SimToolGroup& group = sim.groups[static_cast<std::size_t>(g)];
  std::int64_t k = i - group.start;
  if (k < 0 || k >= static_cast<std::int64_t>(group.sourceMoves.size())) return -1;
  return group.sourceMoves[static_cast<std::size_t>(k)];
}

}  // namespace torlen
