#pragma once

// How G-code text is fed to the reader, by its fuzz target and by the test that reads every file
// under tests/fixtures/gcode/: read into moves, its header analysed and a stock fitted to the
// moves, and the run time of every line estimated with and without the controller's limits.

#include <cmath>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "post/readback/readback.h"

namespace torlen::fuzz {

inline void readGcode(std::span<const std::uint8_t> data) {
  std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  ParsedGcode parsed = parseGcode(text, {0, 0, 20});
  if (parsed.errors.size() > kMaxGcodeMessages) throw std::logic_error("too many messages");
  Box3 bounds;
  double top = -INFINITY;
  for (const GcodeMove& m : parsed.moves) {
    for (double v : {m.x, m.y, m.z, m.centreX, m.centreY, m.feed})
      if (!std::isfinite(v)) throw std::logic_error("a value that is not finite");
    bounds.minX = std::min(bounds.minX, m.x), bounds.maxX = std::max(bounds.maxX, m.x);
    bounds.minY = std::min(bounds.minY, m.y), bounds.maxY = std::max(bounds.maxY, m.y);
    bounds.minZ = std::min(bounds.minZ, m.z), bounds.maxZ = std::max(bounds.maxZ, m.z);
    if (m.kind != 0) top = std::max(top, m.z);
  }
  GcodeHeaderInfo header = readGcodeHeader(text, parsed.inches, 200);
  fitStockToGcode(header, bounds, top, parsed.inches, 18);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  MotionLimits limits{5000, 5000, 1000, 500, 500, 100, 0.02};
  for (const MotionLimits& l : {limits, MotionLimits{}}) {
    std::vector<double> sums = cumulativeLineTimes(lines, 1000, l);
    if (!sums.empty() && !std::isfinite(sums.back())) throw std::logic_error("a time not finite");
    remainingSeconds(sums, static_cast<std::int64_t>(sums.size() / 2), 1, 10, false);
  }
}

}  // namespace torlen::fuzz
