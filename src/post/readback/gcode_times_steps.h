#pragma once

// The steps of the per-line run-time estimate.

#include <string>
#include <string_view>
#include <vector>

#include "post/readback/gcode_times.h"

namespace torlen {

// The line without comments ("(...)" nested, ";" to the end), spaces and tabs, upper case.
std::string compactGcodeLine(std::string_view line);
// The P value of a line with G4 when above 0, seconds; else 0.
double dwellSeconds(std::string_view line);
// G4, or M0 to M5 or M30: the machine stops there.
bool isStopLine(std::string_view line);
// Points along the arc in XY from start to end about the centre, Z even from start to end,
// chords within 0.01 mm (1 to 1000 pieces); the end point last. A start on the end is a full
// turn.
std::vector<Vec3> arcToPoints(Vec3 start, Vec3 end, Vec2 centre, bool clockwise);

// The pending batch of segments of one estimate and the line of each.
struct TimeEstimator {
  std::vector<PlannedSegment> batch;
  MotionLimits limits;
  std::vector<std::size_t> lines;
};

// Plans the batch from rest to rest, adds each segment's seconds to its line and empties it.
void flushPlanBatch(TimeEstimator& estimator, LineTimes& times);

}  // namespace torlen
