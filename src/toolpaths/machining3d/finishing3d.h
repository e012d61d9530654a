#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "toolpaths/machining3d/surface_grid.h"
#include "toolpaths/params/params.h"
#include "toolpaths/toolpath.h"

namespace torlen {

enum FinishingStrategy : std::uint8_t {
  fsRaster = 0,
  fsOffset = 1,  // rings inwards from the boundary
};

// 3D Finishing: lines over the boundary dropped onto the tool-tip surface.
struct FinishingParams {
  std::uint8_t boundary = mbMaterial;  // MachiningBoundaryKind
  double boundaryOffset = 0;           // mm, positive outwards
  double allowance = 0;                // mm
  FinishingStrategy strategy = fsRaster;
  double rasterAngle = 0;            // degrees
  CutDirection direction = cdClimb;  // Offset: 1 runs every ring the other way
  double pastBase = 0;               // mm cut below the model's background
};

inline FinishingParams defaultFinishingParams() { return {}; }

// All seven keys in field order.
nlohmann::ordered_json finishingParamsToJson(const FinishingParams& params);
// From the defaults: enumerations clamped, the angle brought into [0, 360), a past-base depth
// that is not above 0 read as 0.
FinishingParams finishingParamsFromJson(const nlohmann::ordered_json& node);

// Raster rows (zigzag) or offset rings (innermost first) over the boundary at the tool's
// stepover, dropped onto the tool-tip surface plus the allowance and simplified within 0.005 mm;
// short links inside the boundary follow the surface, others lift to safe Z. No boundary gives a
// toolpath without moves. Raises ValueError for a stepover that is not a number above
// kMinStepover (before any line is laid), the row and level limits of the clearing, and
// OpStopped on a stop request.
ToolpathPtr calcFinishing3d(const SurfaceGrid& surface, const std::shared_ptr<Tool>& tool,
                            const FinishingParams& params, const PolygonSet& boundary,
                            const CutSetup& setup, std::string name);

}  // namespace torlen
