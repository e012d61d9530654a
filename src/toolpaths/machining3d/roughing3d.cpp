/*
 * Clears the stock above a surface in horizontal levels, and converts the parameters to and from
 * JSON. calcRoughing3d builds a tool-tip surface, plans depths down to its lowest cell and, at
 * each level, takes the parts standing above that level out of the boundary; clearPocket appends
 * the moves for what remains. The levels are tied together by the entry height, which each one
 * hands to the next, so they have to run from the top down.
 */
#include "toolpaths/machining3d/roughing3d.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/json_fields.h"
#include "geometry/core/core.h"
#include "geometry/polygon/polygon.h"
#include "relief/height_sampling.h"
#include "toolpaths/generators/generators.h"
#include "toolpaths/machining3d/tool_tip_surface.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/pocket/pocket.h"
#include "toolpaths/progress.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// The cut levels clear at this much above the lowest tip cell at least, never into it.
constexpr double kLevelLift = 0.0001;

}  // namespace

// The adaptive settings come from their own function, the rest from the struct's initialisers. The
// JSON reader starts from this record, so keys that are absent keep these values.
RoughingParams defaultRoughingParams() {
  RoughingParams p;
  p.adaptive = defaultAdaptiveSettings();
  return p;
}

Json roughingParamsToJson(const RoughingParams& p) {
  Json j = Json::object();
  j["boundary"] = static_cast<int>(p.boundary);
  j["boundaryOffset"] = realToJson(p.boundaryOffset);
  j["allowance"] = realToJson(p.allowance);
  j["strategy"] = static_cast<int>(p.strategy);
  j["rasterAngle"] = realToJson(p.rasterAngle);
  j["direction"] = static_cast<int>(p.direction);
  j["profilePass"] = static_cast<int>(p.profilePass);
  j["pastBase"] = realToJson(p.pastBase);
  j["ramp"] = rampToJson(p.ramp);
  if (p.passes.mode != pmFromPassDepth || p.passes.lastPass > 0)
    j["passes"] = passPlanToJson(p.passes);
  // Settings left over from another strategy are not kept: after saving and loading they are back
  // at the defaults.
  if (p.strategy == clAdaptive) j["adaptive"] = adaptiveToJson(p.adaptive);
  return j;
}

RoughingParams roughingParamsFromJson(const Json& node) {
  RoughingParams p = defaultRoughingParams();
  if (!node.is_object()) return p;
  p.boundary = jsonClampedEnum<std::uint8_t>(node, "boundary", p.boundary, 2);
  p.boundaryOffset = jsonReal(node, "boundaryOffset", p.boundaryOffset);
  p.allowance = jsonReal(node, "allowance", p.allowance);
  p.strategy = jsonClampedEnum(node, "strategy", p.strategy, 2);
  if (auto it = node.find("adaptive"); it != node.end()) p.adaptive = adaptiveFromJson(*it);
  p.rasterAngle = wrapDegrees(jsonReal(node, "rasterAngle", p.rasterAngle));
  p.direction = jsonClampedEnum(node, "direction", p.direction, 1);
  p.profilePass = jsonClampedEnum(node, "profilePass", p.profilePass, 2);
  double past = jsonReal(node, "pastBase", 0);
  p.pastBase = past > 0 ? past : 0;
  if (auto it = node.find("ramp"); it != node.end()) p.ramp = rampFromJson(*it);
  if (auto it = node.find("passes"); it != node.end()) p.passes = passPlanFromJson(*it);
  return p;
}

ToolpathPtr calcRoughing3d(const SurfaceGrid& surface, const std::shared_ptr<Tool>& tool,
                           const RoughingParams& params, const PolygonSet& boundary,
                           const CutSetup& setup, std::string name) {
  ToolpathPtr tp = newOperationToolpath(std::move(name), "3D Roughing", tool, setup);
  if (boundary.empty() || !surface.grid || !tool) return tp;
  checkStepover(tool->stepover);
  tp->linkRegion = boundary;

  // The allowance is built into the tip surface here, so the levels below need no correction for
  // it.
  HeightGridRef tip = toolTipSurface(*surface.grid, *tool, params.allowance, 0, 0.35);
  // An empty grid leaves this at the surface's bottom, since an empty range has no smallest
  // element to read. Otherwise the lowest tip cell sets it, held to the bottom: a cell at -12 with
  // bottom -10 gives -10.
  double lowest = surface.bottom;
  if (!tip->data.empty())
    lowest = std::max(static_cast<double>(*std::min_element(tip->data.begin(), tip->data.end())),
                      surface.bottom);
  const std::vector<double> depths =
      passDepths(0, surface.top - lowest, tool->passDepth, params.passes);

  ClearStrategy strategy = params.strategy;
  // A value outside the three strategies is cleared as offset. The profile pass order and the
  // angle apply to raster alone; the others get ppLast and 0.
  if (strategy != clRaster && strategy != clAdaptive) strategy = clOffset;
  const ProfilePassOrder order = strategy == clRaster ? params.profilePass : ppLast;
  const double angle = strategy == clRaster ? params.rasterAngle : 0;
  // The first level is entered from 0.5 above the material top.
  double entry = surface.top + 0.5;
  const auto levels = static_cast<double>(depths.size());
  for (std::size_t k = 0; k < depths.size(); ++k) {
    progressLerp(0.35, 1.0, static_cast<double>(k) / levels);
    // A depth that reaches lowest is raised slightly: top 0 and lowest -10 give -9.9999, so the
    // lowest cells stay under the level when the outline is taken.
    const double z = std::max(surface.top - depths[k], lowest + kLevelLift);
    // Where the tip surface stands above z the tool would cut into the allowance, so those areas
    // are removed as islands. Without islands the whole boundary is cleared.
    PolygonSet islands = gridOutline(*tip, z, setup.tolerance);
    PolygonSet region = islands.empty() ? boundary : differencePolygons(boundary, islands);
    if (!region.empty()) {
      ClearingContext ctx;
      if (strategy == clAdaptive) ctx = clearingContextFor(params.adaptive, setup, {});
      // Gives the clearing this level's share of the progress: the second of four levels runs from
      // 0.5125 to 0.675.
      OpSubRange range(0.35 + 0.65 * static_cast<double>(k) / levels,
                       0.35 + 0.65 * static_cast<double>(k + 1) / levels);
      clearPocket(*tp, region, strategy, tool->stepover, angle, params.direction, order, z,
                  setup.safeZ, setup.tolerance, params.ramp, entry, ctx);
      // With stayDown the tool remains down between levels, and the lift after the loop is the one
      // that raises it.
      if (!setup.cutOrder.stayDown && !tp->moves.empty()) {
        Vec3 at = lastToolpathPoint(*tp);
        if (at.z < setup.safeZ - 1e-9) addRapid(*tp, at.x, at.y, setup.safeZ);
      }
    }
    // Islands only grow as z falls, so the next region lies within this one and can be entered
    // from the height just cleared.
    entry = z;
  }
  if (!tp->moves.empty()) {
    Vec3 at = lastToolpathPoint(*tp);
    if (at.z < setup.safeZ - 1e-9) addRapid(*tp, at.x, at.y, setup.safeZ);
  }
  updateToolpathSeconds(*tp, kDefaultRapidRate);
  return tp;
}

}  // namespace torlen
