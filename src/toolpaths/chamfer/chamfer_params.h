#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "toolpaths/params/params.h"

namespace torlen {

struct Tool;

enum ChamferKeep : std::uint8_t {
  ckWidth = 0,  // the width was set last; the depth follows
  ckDepth = 1,
};

enum ChamferSlope : std::uint8_t {
  cslDownToVector = 0,  // the face's bottom on the vector
  cslDownAway = 1,      // its top on the vector
};

// The Chamfer parameters: lengths in mm, angles in degrees from vertical. Default member values
// are the defaults.
struct ChamferParams {
  double startDepth = 0;  // the chamfer's top below the material surface
  double width = 3;       // across from the vector
  double depth = 3;       // down from its top
  ChamferKeep keep = ckWidth;
  double angle = 45;  // when the tool does not fix it
  CutSide side = csInside;
  ChamferSlope slope = cslDownToVector;
  CutDirection direction = cdClimb;
  double overcut = 0;    // on past the bottom edge, across
  double allowance = 0;  // left on the face, square to it
  bool sharpCorners = true;
  RampSettings ramp;
  LeadSettings lead;   // its positions are neither used, written nor read
  double overlap = 0;  // on a closed vector, how far each pass runs on past its start
};

// The passes of a chamfer with a tool.
struct ChamferPlan {
  double angle = 45;
  bool fixedAngle = false;
  double width = 0, depth = 0;
  double maxDepth = 0;  // the last pass's tip below the surface; startDepth + depth without one
  std::int64_t passCount = 0;
  double contactMin = 0, contactMax = 0;  // radii of the tool touching the face
  std::vector<double> passOffsets;        // the axis across from the vector, on the chamfer's side
  std::vector<double> tipDepths;          // below the material surface
  bool noContact = false;  // nothing of the cutting length touches a face at this angle
  bool coarse = false;     // the contact band is narrower than the step: ridges are left
};

struct ChamferSize {
  double width = 0, depth = 0;
};

ChamferParams defaultChamferParams();
// The fourteen keys in field order; "ramp" {"kind", "distance"}, "lead" {"kind", "length"}.
nlohmann::ordered_json chamferParamsToJson(const ChamferParams& params);
// The defaults for a node that is not an object; keep, side, slope and direction only from JSON
// integers clamped to 0..1 in 64 bits, ramp and lead kinds to 0..2; "ramp" and "lead" read
// only when present and not null.
ChamferParams chamferParamsFromJson(const nlohmann::ordered_json& node);

// A V-bit or engraving tool whose included angle lies strictly between 0.5 and 179.5.
bool chamferAngleFixed(const Tool* tool);
// Half the included angle when the tool fixes it, else angle held to 1..89 (NaN counts as 45).
double chamferAngle(const Tool* tool, const ChamferParams& params);
// The kept size and the other from the angle; a negative or NaN kept size gives 0 for both.
ChamferSize chamferSize(const ChamferParams& params, double angle);
void setChamferWidth(ChamferParams& params, double width, double angle);
void setChamferDepth(ChamferParams& params, double depth, double angle);
// ValueError "Chamfer width: more than 10000 passes" past kMaxPassLevels.
// Without a tool nothing touches the face. ValueError "Start depth: not a number" for a NaN start
// depth.
ChamferPlan planChamfer(const Tool* tool, const ChamferParams& params);

}  // namespace torlen
