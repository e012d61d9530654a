/*
 * Turns the simulation's queue of segments into a running clock and converts between queue
 * positions and seconds. simTimeTable walks the segments once, adding up cutting, travel and dwell
 * time, and the other time functions read nothing but that table, so it must be rebuilt when the
 * queue, the toolpaths or the rapid rate change. Its entries do not decrease, which the binary
 * search in simSegmentAtTime relies on. The last two functions map between segments and tool
 * groups from the group list alone.
 */
#include "simulation/stock/sim_time.h"

#include <algorithm>
#include <cmath>

#include "tools/tool.h"

namespace torlen {

namespace {

// A plunge, or a feed straight down: at the tool's plunge rate when it names no feed, as the
// G-code is written.
bool plungesDown(const StockSimObject& sim, std::int64_t i, const Move* move) {
  // A plunge move counts even when it also shifts in x or y; with no source move, the segment's
  // geometry alone decides.
  if (move && move->kind == mkPlunge) return true;
  if (move && move->kind != mkFeed) return false;
  const SimSegment& s = sim.segments[static_cast<std::size_t>(i)];
  return s.z1 < s.z0 && s.x1 == s.x0 && s.y1 == s.y0;
}

}  // namespace

std::vector<double> simTimeTable(const StockSimObject& sim,
                                 std::span<const std::shared_ptr<Toolpath>> toolpaths,
                                 double rapidRate) {
  std::vector<double> table(sim.segments.size(), 0.0);
  double t = 0;
  // Groups are taken to lie in segment order, so g only moves forward, and the last group keeps
  // any segments past its end.
  std::size_t g = 0;
  // The tool's own rates, read once per toolpath.
  const Toolpath* ratesOf = nullptr;
  double feedRate = 0, plungeRate = 0;
  for (std::size_t i = 0; i < sim.segments.size(); ++i) {
    const auto at = static_cast<std::int64_t>(i);
    while (g + 1 < sim.groups.size() && at >= sim.groups[g].start + sim.groups[g].count) ++g;
    const Toolpath* tp = g < toolpaths.size() ? toolpaths[g].get() : nullptr;
    if (tp != ratesOf) {
      ratesOf = tp;
      feedRate = tp && tp->tool ? feedRateMmMin(*tp->tool) : 0;
      plungeRate = tp && tp->tool ? plungeRateMmMin(*tp->tool) : 0;
    }
    const Move* move = nullptr;
    if (tp && g < sim.groups.size()) {
      // An index outside the toolpath's moves leaves move null: the segment then runs at the
      // tool's rates and gets no dwell.
      const std::int64_t source = sourceMoveOfSegment(sim, static_cast<std::int64_t>(g), at);
      if (source >= 0 && source < static_cast<std::int64_t>(tp->moves.size()))
        move = &tp->moves[static_cast<std::size_t>(source)];
    }
    const bool travel = isTravelSegment(sim, at);
    double rate = rapidRate;
    if (!travel) {
      rate = move && move->feed > 0 ? move->feed : 0;
      if (rate <= 0) rate = plungesDown(sim, at, move) ? plungeRate : feedRate;
    }
    // Rates are per minute, hence the 60: 100 mm at 600 mm/min adds 10 s. Dividing by a zero rate
    // would spoil this entry and all later ones.
    if (rate > 0 && std::isfinite(rate)) t += segmentLength(sim, at) / rate * 60;
    // The queue marks where a move's dwell falls: after its last chord, once.
    if (move && move->dwell > 0 && !travel && sim.dwellLengths.contains(at)) t += move->dwell;
    table[i] = t;
  }
  return table;
}

double simTotalTime(std::span<const double> table) { return table.empty() ? 0 : table.back(); }

double simTimeAt(std::span<const double> table, std::int64_t i, double fraction) {
  if (table.empty() || i < 0) return 0;
  if (i >= static_cast<std::int64_t>(table.size())) return table.back();
  const auto k = static_cast<std::size_t>(i);
  const double start = k == 0 ? 0 : table[k - 1];
  // With a table of {2, 5}, segment 1 at fraction 0.5 gives 2 + 3 × 0.5 = 3.5 s.
  return start + (table[k] - start) * std::clamp(fraction, 0.0, 1.0);
}

SegmentPosition simSegmentAtTime(std::span<const double> table, double seconds) {
  if (table.empty()) return {};
  // The negated test also sends a NaN time to the end of the queue.
  if (!(seconds < table.back())) return {static_cast<std::int64_t>(table.size()), 0};
  // The first segment that ends after the time.
  const auto it = std::upper_bound(table.begin(), table.end(), std::max(seconds, 0.0));
  const auto k = static_cast<std::size_t>(it - table.begin());
  // Segments that take no time are stepped over: with {2, 2, 5}, 2 s gives segment 2 at fraction 0
  // and 3.5 s gives it at 0.5.
  const double start = k == 0 ? 0 : table[k - 1];
  const double own = table[k] - start;
  return {static_cast<std::int64_t>(k), own > 0 ? (std::max(seconds, 0.0) - start) / own : 0};
}

std::int64_t toolpathIndexAtSegment(const StockSimObject& sim, std::int64_t i) {
  if (sim.groups.empty()) return -1;
  for (std::size_t g = 0; g < sim.groups.size(); ++g)
    if (i < sim.groups[g].start + sim.groups[g].count) return static_cast<std::int64_t>(g);
  return static_cast<std::int64_t>(sim.groups.size()) - 1;
}

std::int64_t firstSegmentOfToolpath(const StockSimObject& sim, std::int64_t index) {
  // An index outside the groups, such as the -1 from toolpathIndexAtSegment, gives the segment
  // count, one past the last segment.
  if (index < 0 || index >= static_cast<std::int64_t>(sim.groups.size()))
    return static_cast<std::int64_t>(sim.segments.size());
  return sim.groups[static_cast<std::size_t>(index)].start;
}

}  // namespace torlen
