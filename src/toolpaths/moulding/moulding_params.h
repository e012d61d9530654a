#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "geometry/core/core.h"

namespace torlen {

struct Tool;
struct Path;

enum MouldingPosition : std::uint8_t {
  mpFromTop = 0,     // by the gap below the material top
  mpFromBottom = 1,  // by the gap above the material bottom
};

// A rail corner the user picked: mitred (sharp) or rolled round.
struct MouldingCorner {
  double x = 0, y = 0;
  bool sharp = false;
};

// The Moulding parameters, lengths in mm. Default member values are the defaults.
struct MouldingParams {
  MouldingPosition position = mpFromTop;
  double gapAbove = 0;        // position 0: material top down to the profile's highest point
  double gapBelow = 0;        // position 1: material bottom up to the profile's lowest point
  bool varyStepover = false;  // finishing passes evenly along the profile's surface
  bool skipFlat = false;      // no finishing pass on flats the clearance tool cut
  bool useClearance = false;
  bool machineFlat = false;   // the clearance tool cuts the profile's flats to their height
  bool rampPlunge = false;    // the clearance tool ramps into each level
  double rampDistance = 10;   // no ramp unless above 1e-6
  double allowance = 0.5;     // left by the clearance tool; 0 or less counts as 0
  bool sharpCorners = false;  // rail corners not in corners are mitred
  double boundaryOffset = 0;  // past each profile end, without autoBoundary
  bool autoBoundary = true;
  std::vector<MouldingCorner> corners;
  std::shared_ptr<Tool> clearanceTool;  // not in JSON; set by the dispatcher
};

MouldingParams defaultMouldingParams();

// The fourteen keys in field order, "corners" an array of {"x", "y", "sharp"}; no clearance tool.
nlohmann::ordered_json mouldingParamsToJson(const MouldingParams& params);
// The defaults for a node that is not an object; "position" only from a JSON integer, clamped to
// 0..1 in 64 bits; flags only from booleans; numbers from floats or integers; "corners" only
// from an array.
MouldingParams mouldingParamsFromJson(const nlohmann::ordered_json& node);

// The sharp flag of the first picked corner within 0.01 of point, else sharpCorners.
bool cornerIsSharp(const MouldingParams& params, Vec2 point);

// A corner of a rail as the views mark it: its point and whether it turns towards the side the
// profile hangs on.
struct RailCornerPoint {
  Vec2 point;
  bool inside = false;
};
// The corners railCorners finds on the path.
std::vector<RailCornerPoint> pathCorners(const Path& rail);

}  // namespace torlen
