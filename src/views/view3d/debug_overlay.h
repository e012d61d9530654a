#pragma once

// The 3D debug overlay: a translucent panel of text in a corner of the centre view reporting the
// graphics device, sizes, frame timing, GPU times, batches, surfaces and the simulation. It reads
// figures kept elsewhere and changes nothing.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/core/core.h"

namespace torlen {

struct AppState;
struct PhaseTimer;

// "9999", "10k" (whole thousands), "2.50M".
std::string compactCount(std::int64_t n);
// "a-b" when a < b, else "a".
std::string rangeText(std::int64_t a, std::int64_t b);
// The k parts with the largest times, largest first; equal times keep their order.
std::vector<std::pair<std::string, double>> topPartTimes(const PhaseTimer& times, std::size_t k);

struct DebugRow {
  std::string text;
  bool title = false;
};
struct DebugOverlayLayout {
  std::vector<DebugRow> rows;
  double size = 0;  // text pixels
  UiRect panel;
};

// The overlay's lines for this frame, the title first.
std::vector<std::string> debugOverlayLines(AppState& app, const UiRect& view);
// Lines wider than width are cut at "  |  " and packed into rows, each continuation row
// starting with four blanks; a piece wider than width stays whole.
std::vector<DebugRow> wrapDebugLines(const std::vector<std::string>& lines, double width,
                                     const std::function<double(std::string_view)>& measure);
// The rows, the text size fitted to the view (never below half the small text size) and the
// panel: top-left of the view, top-right in the machine view.
DebugOverlayLayout layoutDebugOverlay(AppState& app, const UiRect& view);
// Draws the panel over the view while the 3D Debug Info flag is set; else nothing.
void drawDebugOverlay(AppState& app, const UiRect& view);

}  // namespace torlen
