#pragma once

// The machine motion model of a GRBL-family controller: straight segments with trapezoidal speed
// profiles, junction speeds limited by the junction deviation, the program starting and ending
// at rest. Pure functions, safe on any thread.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "geometry/core/core.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// The controller's limits: rates mm/min ($110-$112), accelerations mm/s² ($120-$122) and the
// junction deviation mm ($11).
struct MotionLimits {
  double maxRateX = 0, maxRateY = 0, maxRateZ = 0;
  double accelX = 0, accelY = 0, accelZ = 0;
  double junctionDeviation = 0;
};

// One straight segment for the planner: length mm (above 1e-9), cruise speed mm/s (at least
// 0.001), acceleration mm/s² (at least 1) and the unit direction.
struct PlannedSegment {
  double length = 0;
  double cruiseSpeed = 0;
  double accel = 0;
  double dirX = 0, dirY = 0, dirZ = 0;
};

// A controller's settings: the setting number to its value text as reported.
using GrblSettings = std::map<std::int64_t, std::string>;

// The setting's text, trimmed of white space, read as one decimal number (no locale); `fallback`
// when the setting is missing or the whole text is not one number.
double grblSettingFloat(const GrblSettings& settings, std::int64_t number, double fallback);
// $110-$112 and $120-$122 (0 when missing) and $11 (0.01 when missing).
MotionLimits motionLimitsFromGrbl(const GrblSettings& settings);
// The six rates and accelerations finite and above 0, the junction deviation finite and not
// negative.
bool motionLimitsValid(const MotionLimits& limits);

// The largest speed along (dx, dy, dz) of the given length that keeps every moving axis (its
// share of the direction above 1e-9) within its own limit; +infinity when no axis moves.
double directionRateLimit(Vec3 delta, double length, Vec3 axisLimits);
// One straight segment; feed mm/min, +infinity for a rapid.
PlannedSegment planSegment(Vec3 delta, double length, double feed, const MotionLimits& limits);
// Seconds of each segment of a program that starts and ends at rest, in order.
std::vector<double> segmentTimes(const std::vector<PlannedSegment>& segments,
                                 const MotionLimits& limits);
// The run time of the toolpath's moves from its home, arcs as chords within 0.01 mm, dwells
// included; 0 when no move leaves the home position.
double plannedToolpathSeconds(const Toolpath& toolpath, const MotionLimits& limits);

}  // namespace torlen
