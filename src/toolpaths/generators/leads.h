#pragma once

#include <span>
#include <vector>

#include "geometry/core/core.h"
#include "toolpaths/modeltabs/tab_placement.h"
#include "toolpaths/params/params.h"

namespace torlen {

// The points of a lead-in ending just before start: tangent is the unit direction of travel,
// normal the unit normal towards the waste side. Straight: one point L back and L / 2 out. Arc: a
// quarter circle of radius L tangent to the cut at start, in 12 steps, start not included.
// Nothing for kind 0.
std::vector<Vec2> leadInPoints(Vec2 start, Vec2 tangent, Vec2 normal, const LeadSettings& lead);
// The points of a lead-out after end, the mirror of the lead-in.
std::vector<Vec2> leadOutPoints(Vec2 end, Vec2 tangent, Vec2 normal, const LeadSettings& lead);

// The profile's cut runs the sense this gives: for a cut on the line, true when the direction
// is climb; otherwise true when (inside) differs from (conventional). Reverse inverts it.
bool cutDirectionSense(const ProfileParams& params);
// The normal of the travel direction on the lead's side: the left normal when (side is not
// outside) equals sense, else the right normal.
Vec2 leadSideNormal(Vec2 direction, CutSide side, bool sense);
// The nearest point on any ring of more than two points, the outward unit normal of its edge
// and the distance (orientedRect beside it gives a tab's rectangle).
inline OutlineHit nearestOutlineEdge(std::span<const Polyline> rings, Vec2 point) {
  return nearestOutlinePoint(rings, point);
}

}  // namespace torlen
