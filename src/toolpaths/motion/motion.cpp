/*
 * Estimates how long a machine takes to run a toolpath, and reads the limits this needs from
 * controller settings. plannedToolpathSeconds gives each move a feed, planSegment caps it by the
 * axis limits, and segmentTimes works out the speeds at the joints before timing the segments.
 * Feeds and rates are in mm/min until planSegment turns them into mm/s. The planner does not call
 * motionLimitsValid itself: zero limits fall to small floors and give very long times, so callers
 * should check first.
 */
#include "toolpaths/motion/motion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "base/constants.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace torlen {
namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Raised to `floor` when smaller or not a number.
double atLeast(double value, double floor) { return value >= floor ? value : floor; }

bool finitePositive(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

double grblSettingFloat(const GrblSettings& settings, std::int64_t number, double fallback) {
  auto found = settings.find(number);
  if (found == settings.end()) return fallback;
  std::string_view text = found->second;
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Trailing text such as "500 mm" fails the end test, and an empty text or a leading plus sign
  // fails to parse. "inf" and "nan" do parse, which is why motionLimitsValid tests for finite
  // values.
  if (ec != std::errc() || ptr != end) return fallback;
  return value;
}

MotionLimits motionLimitsFromGrbl(const GrblSettings& settings) {
  MotionLimits limits;
  double* rates[] = {&limits.maxRateX, &limits.maxRateY, &limits.maxRateZ};
  double* accels[] = {&limits.accelX, &limits.accelY, &limits.accelZ};
  // Setting numbers follow the axis order: axis 1 reads 111 and 121 into Y. A missing one becomes
  // 0, which motionLimitsValid refuses.
  for (int axis = 0; axis < 3; ++axis) {
    *rates[axis] = grblSettingFloat(settings, 110 + axis, 0.0);
    *accels[axis] = grblSettingFloat(settings, 120 + axis, 0.0);
  }
  limits.junctionDeviation = grblSettingFloat(settings, 11, 0.01);
  return limits;
}

bool motionLimitsValid(const MotionLimits& l) {
  return finitePositive(l.maxRateX) && finitePositive(l.maxRateY) && finitePositive(l.maxRateZ) &&
         finitePositive(l.accelX) && finitePositive(l.accelY) && finitePositive(l.accelZ) &&
         std::isfinite(l.junctionDeviation) && l.junctionDeviation >= 0;
}

// Example: delta (30, 40, 0), length 50, limits 3000 and 2000. X allows 3000 / 0.6 = 5000 and Y
// 2000 / 0.8 = 2500, so the result is 2500, at which Y runs at its limit and X at 1500.
double directionRateLimit(Vec3 delta, double length, Vec3 axisLimits) {
  const double d[] = {delta.x, delta.y, delta.z};
  const double limit[] = {axisLimits.x, axisLimits.y, axisLimits.z};
  double r = kInf;
  for (int i = 0; i < 3; ++i) {
    double share = std::abs(d[i]) / length;
    if (!(share > 1e-9)) continue;
    double candidate = limit[i] / share;
    if (candidate < r) r = candidate;  // false for NaN
  }
  return r;
}

PlannedSegment planSegment(Vec3 delta, double length, double feed, const MotionLimits& limits) {
  double vmax =
      directionRateLimit(delta, length, {limits.maxRateX, limits.maxRateY, limits.maxRateZ});
  double v = std::isnan(vmax) ? feed : std::min(feed, vmax);
  double a = directionRateLimit(delta, length, {limits.accelX, limits.accelY, limits.accelZ});
  PlannedSegment s;
  s.length = length;
  // The floors here and on the acceleration keep segmentTimes from dividing by zero.
  s.cruiseSpeed = atLeast(v / 60, 0.001);
  s.accel = atLeast(a, 1.0);
  s.dirX = delta.x / length, s.dirY = delta.y / length, s.dirZ = delta.z / length;
  return s;
}

// vj[i] is the speed entering segment i. It is first capped by the corner and both cruise speeds,
// then lowered by a backward pass for braking and a forward pass for speeding up; only then are
// the times final.
std::vector<double> segmentTimes(const std::vector<PlannedSegment>& segments,
                                 const MotionLimits& limits) {
  std::size_t n = segments.size();
  std::vector<double> vj(n, 0.0), times(n, 0.0);
  for (std::size_t i = 1; i < n; ++i) {
    const PlannedSegment& p = segments[i - 1];
    const PlannedSegment& q = segments[i];
    double c = p.dirX * q.dirX + p.dirY * q.dirY + p.dirZ * q.dirZ;
    double junction = 0;
    // Nearly straight on, s comes close to 1 and the formula below would divide by almost 0. A
    // near reversal, below -0.9999, keeps 0 and stops.
    if (c > 0.9999) {
      junction = kInf;
    } else if (c >= -0.9999) {
      double s = std::sqrt((c + 1) * 0.5);
      double amin = std::min(p.accel, q.accel);
      // Example: a right angle has c = 0 and s = 0.707, so with acceleration 500 and deviation
      // 0.01 the corner passes at sqrt(500 * 0.01 * 2.414), about 3.5 mm/s.
      junction = std::sqrt(amin * limits.junctionDeviation * s / (1 - s));
      if (std::isnan(junction)) junction = 0;  // a negative or undefined deviation stops
    }
    vj[i] = std::min({junction, p.cruiseSpeed, q.cruiseSpeed});
  }
  double next = 0;
  for (std::size_t i = n; i-- > 0;) {
    const PlannedSegment& s = segments[i];
    // The entry speed must be one from which the segment can brake to the next entry. next starts
    // at 0 for the stop at the end; with acceleration 500, a last segment of 1 mm may be entered
    // at no more than 31.6 mm/s.
    vj[i] = std::min(vj[i], std::sqrt(next * next + 2 * s.accel * s.length));
    next = vj[i];
  }
  if (n > 0) vj[0] = 0;
  // Runs in order, since each entry depends on the one before as already lowered.
  for (std::size_t i = 1; i < n; ++i) {
    const PlannedSegment& s = segments[i - 1];
    vj[i] = std::min(vj[i], std::sqrt(vj[i - 1] * vj[i - 1] + 2 * s.accel * s.length));
  }
  for (std::size_t i = 0; i < n; ++i) {
    const PlannedSegment& s = segments[i];
    double u = vj[i], w = i + 1 < n ? vj[i + 1] : 0.0, a = s.accel, L = s.length;
    // peak is where speeding up from u meets braking to w. Example: L = 10, a = 500, from rest to
    // rest, has peak 70.7. At cruise 50 each ramp takes 2.5 mm and 0.1 s and the 5 mm between
    // another 0.1 s, 0.3 s in all.
    double peak = std::sqrt((2 * a * L + u * u + w * w) * 0.5);
    double top = std::max(std::max(u, w), std::min(s.cruiseSpeed, peak));
    double up = (top * top - u * u) / (2 * a);
    double down = (top * top - w * w) / (2 * a);
    double cruise = atLeast(L - up - down, 0.0);
    times[i] = cruise / top + (top - u) / a + (top - w) / a;
  }
  return times;
}

double plannedToolpathSeconds(const Toolpath& toolpath, const MotionLimits& limits) {
  double feedRate = atLeast(toolpath.tool ? feedRateMmMin(*toolpath.tool) : 0, 1.0);
  double plungeRate = atLeast(toolpath.tool ? plungeRateMmMin(*toolpath.tool) : 0, 1.0);
  std::vector<Move> moves = linearizedMoves(toolpath, 0.01);
  std::vector<PlannedSegment> segments;
  segments.reserve(moves.size());
  // The way from home to the first move is timed too.
  Vec3 previous = toolpathHome(toolpath);
  for (const Move& m : moves) {
    Vec3 delta{m.x - previous.x, m.y - previous.y, m.z - previous.z};
    double dist = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
    if (!std::isfinite(dist)) dist = std::hypot(delta.x, delta.y, delta.z);  // squares past float64
    // A move of no length has no direction to divide out.
    if (dist > 1e-9) {
      double feed = 0;
      if (m.kind == mkRapid) {
        feed = kInf;
      } else if (m.kind == mkPlunge) {
        feed = m.feed > 0 ? m.feed : plungeRate;
      } else if (m.feed > 0) {
        feed = m.feed;
      } else {
        // A move without its own feed counts as a plunge only when it goes straight down; a
        // sloping descent takes the cutting feed.
        bool down = m.z < previous.z - 1e-9 && std::abs(delta.x) < 1e-9 && std::abs(delta.y) < 1e-9;
        feed = down ? plungeRate : feedRate;
      }
      segments.push_back(planSegment(delta, dist, feed, limits));
    }
    previous = {m.x, m.y, m.z};
  }
  if (segments.empty()) return 0;
  double total = 0;
  for (double t : segmentTimes(segments, limits)) total += t;
  // Dwells come from the original moves, so splitting arcs into chords cannot affect their sum.
  for (const Move& m : toolpath.moves)
    if (m.dwell > 0 && std::isfinite(m.dwell)) total += m.dwell;
  return total;
}

}  // namespace torlen
