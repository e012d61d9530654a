#pragma once

#include <vector>

#include "geometry/core/core.h"
#include "toolpaths/params/params.h"

namespace torlen {

// The points of a lead-in ending just before start: tangent is the unit direction of travel,
// normal the unit normal towards the waste side. Straight: one point L back and L / 2 out. Arc: a
// quarter circle of radius L tangent to the cut at start, in 12 steps, start not included.
// Nothing for kind 0.
std::vector<Vec2> leadInPoints(Vec2 start, Vec2 tangent, Vec2 normal, const LeadSettings& lead);
// The points of a lead-out after end, the mirror of the lead-in.
std::vector<Vec2> leadOutPoints(Vec2 end, Vec2 tangent, Vec2 normal, const LeadSettings& lead);

}  // namespace torlen
