#pragma once

#include <cstdint>
#include <span>

#include "ui/logview/logview.h"

namespace torlen {

// Line metrics at the context's scale: text size, line height and inner margin.
struct LogMetrics {
  double ts = 0, lh = 0, m = 0;
};
LogMetrics logMetrics(const UiContext& ctx);

// The first index whose id is at least id (ids.size() when there is none).
std::size_t lowerBoundId(std::span<const std::int64_t> ids, std::int64_t id);
// The frame's starting scroll: the bottom while following (and not drag-selecting), else the
// place of the top line by id; clamped to 0..maxScroll.
void restoreLogScroll(LogViewState& state, std::span<const std::int64_t> ids, double lh,
                      double maxScroll);
// Clamps the scroll, turns follow on or off after a move by the user, and keeps the top line by
// id for the next frame.
void updateLogAnchor(LogViewState& state, std::span<const std::int64_t> ids, double lh,
                     double maxScroll, bool userMoved);

}  // namespace torlen
