#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "toolpaths/machining3d/surface_grid.h"
#include "toolpaths/params/params.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// 3D Roughing: the material above a surface cleared in horizontal levels, leaving an allowance.
struct RoughingParams {
  std::uint8_t boundary = mbMaterial;  // MachiningBoundaryKind
  double boundaryOffset = 0;           // mm, positive outwards
  double allowance = 0.5;              // left on the surface, mm
  ClearStrategy strategy = clOffset;
  double rasterAngle = 0;  // degrees
  ProfilePassOrder profilePass = ppLast;
  CutDirection direction = cdClimb;
  double pastBase = 0;  // mm cut below the model's background
  RampSettings ramp;
  PassPlan passes;
  AdaptiveSettings adaptive;
};

RoughingParams defaultRoughingParams();
inline RoughingParams copyRoughingParams(const RoughingParams& params) { return params; }

// boundary, boundaryOffset, allowance, strategy, rasterAngle, direction, profilePass, pastBase,
// ramp; then passes unless the plan is the plain one, and adaptive with the Adaptive strategy.
nlohmann::ordered_json roughingParamsToJson(const RoughingParams& params);
// From the defaults: enumerations clamped, the angle brought into [0, 360), a past-base depth
// that is not above 0 read as 0, a ramp that is not an object ignored.
RoughingParams roughingParamsFromJson(const nlohmann::ordered_json& node);

// Clears the boundary level by level from the material top down to the tool-tip surface plus the
// allowance, with the tool's pass depth and stepover. No boundary gives a toolpath without moves.
// Raises ValueError for a stepover that is not a number above kMinStepover and for more than
// kMaxPassLevels levels, the clearing's errors, and OpStopped on a stop request.
ToolpathPtr calcRoughing3d(const SurfaceGrid& surface, const std::shared_ptr<Tool>& tool,
                           const RoughingParams& params, const PolygonSet& boundary,
                           const CutSetup& setup, std::string name);

}  // namespace torlen
