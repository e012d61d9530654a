#pragma once

// The machining time of the simulation's queue, for scrubbing and for progress in time: a table
// of the time at the end of each segment, and the toolpath each segment belongs to.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "simulation/stock/stock_sim.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// Seconds at the end of each segment: its length over its feed (the source move's, else its
// tool's plunge rate for a plunge or a feed straight down and its feed rate for the rest; travel
// at rapidRate, mm/min), plus the source move's dwell after the move's last segment. toolpaths are
// the queued toolpaths in queue order, one per tool group; a segment without a usable feed takes no
// time.
std::vector<double> simTimeTable(const StockSimObject& sim,
                                 std::span<const std::shared_ptr<Toolpath>> toolpaths,
                                 double rapidRate);
// The last entry; 0 for an empty table.
double simTotalTime(std::span<const double> table);
// The time when segment i is drawn up to fraction of its own time; the end past the last.
double simTimeAt(std::span<const double> table, std::int64_t i, double fraction);
// The segment being drawn at that time and the fraction of its own time (binary search); the
// end of the queue past the total.
SegmentPosition simSegmentAtTime(std::span<const double> table, double seconds);
// The queued toolpath (tool group) holding segment i; the last one at or past the end; -1 when
// nothing is queued.
std::int64_t toolpathIndexAtSegment(const StockSimObject& sim, std::int64_t i);
std::int64_t firstSegmentOfToolpath(const StockSimObject& sim, std::int64_t index);

}  // namespace torlen
