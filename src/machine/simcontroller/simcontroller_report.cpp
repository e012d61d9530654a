/*
 * Builds the text of the status report from the controller's state, without changing it.
 * formatSimNumber writes the positions, feed and spindle speed, so they share one way of rounding,
 * while counts and overrides are written as plain integers.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "machine/simcontroller/simcontroller.h"
#include "machine/simcontroller/simcontroller_steps.h"

namespace torlen {
namespace {

void appendPoint(std::string& out, const SimPoint& p) {
  for (int i = 0; i < 3; ++i) {
    if (i) out += ',';
    out += formatSimNumber(p[i], 3);
  }
}

}  // namespace

std::string formatSimNumber(double x, int decimals) {
  // Keeps the index within kPowers.
  decimals = std::clamp(decimals, 0, 4);
  static constexpr double kPowers[] = {1, 10, 100, 1000, 10000};
  // Below 2^53 the scaled value rounds to an exact integer whose digits are
  // the text; beyond it every double is already whole.
  const double scaled = x * kPowers[decimals];
  if (std::isfinite(scaled) && std::fabs(scaled) < 9007199254740992.0) {
    const auto whole = static_cast<std::int64_t>(std::round(scaled));
    // Works without the sign, so the zeros go in front of the digits only. A small negative value
    // that rounds to 0 gets no minus.
    std::string digits = std::to_string(whole < 0 ? -whole : whole);
    if (decimals > 0) {
      if (digits.size() <= static_cast<std::size_t>(decimals)) {
        // For 0.05 with 3 decimals the digits "50" become "0050", and the point then makes
        // "0.050".
        digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
      }
      digits.insert(digits.size() - static_cast<std::size_t>(decimals), ".");
    }
    return whole < 0 ? "-" + digits : digits;
  }
  // Large enough for the 309 digits of the largest double with sign, point and 4 decimals.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, x);
  return buffer;
}

std::string simStatusReport(const SimulatedController& c) {
  const bool held = c.stateText.starts_with("Hold") || c.stateText.starts_with("Door");
  std::string out = "<" + c.stateText + "|MPos:";
  SimPoint machine;
  for (int i = 0; i < 3; ++i) machine[i] = c.workPos[i] + c.workOffset[i];
  appendPoint(out, machine);
  out += "|FS:";
  // The speed is kept in mm/s and reported in mm/min; a held machine reports 0 although its
  // segment is still open.
  out += formatSimNumber(c.moving && !held ? 60 * c.speed : 0, 0);
  out += ',';
  out += formatSimNumber(c.spindleDir ? c.spindleSpeed * c.overrideSpindle / 100 : 0, 0);
  out += "|WCO:";
  appendPoint(out, c.workOffset);
  out += "|Ov:" + std::to_string(c.overrideFeed) + "," + std::to_string(c.overrideRapid) + "," +
         std::to_string(c.overrideSpindle);
  const std::size_t queued = c.queue.size();
  // An arc can queue far more segments than there are planner blocks, and the unsigned difference
  // would then wrap around.
  out += "|Bf:" + std::to_string(queued < kSimPlannerBlocks ? kSimPlannerBlocks - queued : 0) +
         "," + std::to_string(std::max<std::int64_t>(c.rxSize - c.rxUsed, 0));
  // spindleDir is both flag and text: zero means the spindle is off.
  if (c.spindleDir) {
    out += "|A:";
    out += c.spindleDir;
  }
  out += '>';
  return out;
}

}  // namespace torlen
