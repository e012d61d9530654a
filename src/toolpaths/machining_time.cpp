/*
 * Walks a toolpath's moves from its home position, adding up length over rate, and turns a number
 * of seconds into text. Each move is measured from the end of the one before it, so the order of
 * the moves decides their lengths. A toolpath without a tool gets the 1 mm/min floor for its feed
 * and plunge rates, which keeps the division away from zero.
 */
#include "toolpaths/machining_time.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace torlen {
namespace {

// A rate that is not a number or not above 1 mm/min is timed at 1.
double usableRate(double rate) { return rate > 1 ? rate : 1; }

}  // namespace

double toolpathSeconds(const Toolpath& toolpath, double rapidRate) {
  double feedRate = usableRate(toolpath.tool ? feedRateMmMin(*toolpath.tool) : 0);
  double plungeRate = usableRate(toolpath.tool ? plungeRateMmMin(*toolpath.tool) : 0);
  double rapid = usableRate(rapidRate);
  double total = 0;
  Vec3 previous = toolpathHome(toolpath);
  for (const Move& move : toolpath.moves) {
    double rate = feedRate;
    switch (move.kind) {
      case mkRapid:
        rate = rapid;
        break;
      case mkPlunge:
        rate = move.feed > 0 ? move.feed : plungeRate;
        break;
      default: {
        bool down = move.z < previous.z - 1e-9 && std::abs(move.x - previous.x) <= 1e-9 &&
                    std::abs(move.y - previous.y) <= 1e-9;
        rate = move.feed > 0 ? move.feed : (down ? plungeRate : feedRate);
        break;
      }
    }
    // Rates are per minute and the total is in seconds: 50 mm at 1500 mm/min adds 50 / 1500 * 60 =
    // 2.
    total += moveLength(previous, move) / rate * 60;
    if (move.dwell > 0) total += move.dwell;
    previous = moveEnd(move);
  }
  return total;
}

double updateToolpathSeconds(Toolpath& toolpath, double rapidRate) {
  toolpath.seconds = toolpathSeconds(toolpath, rapidRate);
  return toolpath.seconds;
}

std::string formatDuration(double seconds) {
  // Rounding comes before the split into units, so 59.5 becomes 60 and gives "1m 0s", not "60s".
  double rounded = std::trunc(seconds + 0.5);
  // 2^63 is exact as a double; anything at or above it is held to the largest count.
  constexpr double kLimit = 9223372036854775808.0;
  // Stays 0 for NaN, which fails both comparisons below.
  std::int64_t s = 0;
  if (rounded >= kLimit) {
    s = std::numeric_limits<std::int64_t>::max();
  } else if (rounded > 0) {
    s = static_cast<std::int64_t>(rounded);
  }
  if (s >= 3600) {
    return std::to_string(s / 3600) + "h " + std::to_string(s % 3600 / 60) + "m " +
           std::to_string(s % 60) + "s";
  }
  if (s >= 60) return std::to_string(s / 60) + "m " + std::to_string(s % 60) + "s";
  return std::to_string(s) + "s";
}

}  // namespace torlen
