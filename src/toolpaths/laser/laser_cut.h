#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "geometry/path/path.h"
#include "toolpaths/laser/laser_params.h"
#include "toolpaths/params/params.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// The Laser Cut toolpath of the vectors: burnt on the line, or offset by half the beam to the
// outside (right of an open vector) or inside (left) through the Profile operation; cut into
// chains, edited (overlaps, tabs, perforation), ordered, and burnt once per pass at the focus
// height (material top + focal length + zOffset) with the tool's power clamped to 0..100, beam-
// off travel as rapids; optionally wobbled. ids[i] is the object id of paths[i]. Errors of the
// Profile operation propagate; ValueError naming the setting when passes, tabs, perforation or
// wobble ask for more than kMaxOperationMoves moves.
ToolpathPtr laserCutToolpath(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                             const LaserCutParams& params, const CutSetup& setup,
                             const std::string& name, std::span<const std::int64_t> ids);

// Every burning move (power above 0) replaced by feeds along it with a circle of diameter size
// turning once per step of travel, sampled every min(step, size) / 16; the phase runs on across
// moves until a rapid or an unpowered move. ValueError when that makes more than kMaxOperationMoves
// moves.
std::vector<Move> wobbleMoves(std::span<const Move> moves, Vec3 start, double step, double size);

// The point at fraction t of the move from start, in the plane (along the arc for arcs).
Vec2 pointAlongMove(Vec3 start, const Move& move, double t);

}  // namespace torlen
