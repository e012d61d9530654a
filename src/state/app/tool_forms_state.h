#pragma once

// The settings of the drawing and modelling tools that their opening commands give first-use
// defaults, and the vectors the Two Rail Sweep, Extrude and Rope panels took for their roles.
// None of it is saved.

#include <cstdint>
#include <string>
#include <vector>

#include "relief/builders/builders.h"

namespace torlen {

// Each tool's settings keep their values for the run once its ready flag is set.
struct ToolFormDefaults {
  bool avoidAreaReady = false;
  double avoidClearance = 0;  // mm beyond the tool's radius
  bool avoidPassOver = false;
  bool smartCutReady = false;
  bool filletReady = false;
  bool traceReady = false;
  bool smoothReady = false;
  double smoothStrength = 0;  // "Smoothing strength"
  bool smoothKeepOutline = false;
  bool reduceReady = false;
  double reduceHeightPercent = 0;  // "New height"
  double reduceKeepDetail = 0;     // "Keep details up to", mm
  bool fadeTiltReady = false;
  double fadeAmount = 0;  // "Amount"
  bool fadeSmoothBlend = false;
  std::uint8_t fadeTiltMode = 0;  // 0 fade, 1 tilt
};

// The rope settings before their defaults are given: width 0.
inline RopeParams unsetRopeParams() {
  RopeParams params;
  params.width = 0;
  return params;
}

// The roles of the sweep picks, as the panels' rows pass them.
enum PickRole : std::int64_t {
  prRail1 = 0,
  prRail2 = 1,
  prCrossSection = 2,  // the single section of an extrusion
  prDriveCurve = 3,
  prCrossSections = 4,  // the sections of a sweep
};

// The vectors of the Two Rail Sweep, Extrude and Rope panels by object id (0 unset), the message
// line of the panel that owns it, and the panels' settings the builders take as they stand.
struct SweepPicks {
  std::int64_t rail1 = 0, rail2 = 0;
  std::int64_t crossSection = 0;
  std::vector<std::int64_t> crossSections;  // in order, each once
  std::vector<std::int64_t> driveCurves;    // each once
  std::string message;
  std::int64_t messageOwner = 0;  // the tool whose panel shows the message
  SweepOptions sweep;
  ExtrudeOptions extrude;
  RopeParams rope = unsetRopeParams();
  std::int64_t linkComponent = 0;  // 0 unset
};

}  // namespace torlen
