#pragma once

// The run time of each line of a G-code program: moves through the motion planner when the
// controller's limits are valid, else at their feeds; dwells added.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolpaths/motion/motion.h"

namespace torlen {

// Seconds per line: of the moves ending on it and of its dwell.
struct LineTimes {
  std::vector<double> moveTime;
  std::vector<double> dwellTime;
};

// `defaultFeed` mm/min for moves without a feed (and rapids without the planner).
LineTimes estimateLineTimes(const std::vector<std::string>& lines, double defaultFeed,
                            const MotionLimits& limits);
// For each line the seconds from the start of the program to its end.
std::vector<double> cumulativeLineTimes(const std::vector<std::string>& lines, double defaultFeed,
                                        const MotionLimits& limits);
std::vector<double> cumulativeLineTimes(std::span<const std::string_view> lines, double defaultFeed,
                                        const MotionLimits& limits);
// Seconds left with the current line `index` run for `lineSeconds`, `elapsed` seconds since the
// job started (negative before it has a start); `skipPartial` leaves the current line's time
// out. A machine slower than the estimate stretches what is left, at most fourfold. -1 for an
// empty program.
double remainingSeconds(const std::vector<double>& cumulative, std::int64_t index,
                        double lineSeconds, double elapsed, bool skipPartial);

}  // namespace torlen
