#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "geometry/core/core.h"
#include "toolpaths/params/params.h"

namespace torlen {

// At most this many pass levels: ValueError "<setting>: more than 10000 passes" beyond it.
inline constexpr std::int64_t kMaxPassLevels = 10000;

// A count computed from stored settings, checked before it becomes an integer: ValueError
// "<what>: not a number" for NaN, "<what>: more than <limit> <unit>" above the limit; below 0
// gives 0.
std::int64_t checkedCount(double value, std::int64_t limit, std::string_view what,
                          std::string_view unit);

// The item indices visited nearest first from start (squared distance; the lowest index of
// equally near items).
std::vector<int> nearestOrder(std::span<const Vec2> points, Vec2 start);

// As few equal passes from top down to bottom as keep each within step (none above 0: one).
std::vector<double> depthLevels(double top, double bottom, double step);
// count equal passes; [bottom] below 2.
std::vector<double> evenLevels(double top, double bottom, std::int64_t count);
// The bottom of every pass, top to bottom, by the plan; the last is always cutDepth. Raises
// ValueError for NaN depths or steps and for more than kMaxPassLevels passes.
std::vector<double> passDepths(double startDepth, double cutDepth, double passDepth,
                               const PassPlan& plan);

}  // namespace torlen
