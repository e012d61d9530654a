#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "geometry/core/core.h"
#include "tools/tool.h"

namespace torlen {

// The shape of a tool: heights measured up from its tip, radii from its axis,
// mm. An infinite height means no cutting surface at that radius: the point
// lies outside the cutter. A NaN radius lies outside every tool.

// No real thread mill has this many rows of teeth; the limit keeps a stored
// tooth count or a tiny pitch from sizing the thread profile.
inline constexpr std::int64_t kMaxThreadTeeth = 1000;

// diameter ÷ 2.
double toolRadius(const Tool& tool);
// includedAngle ÷ 2 in radians.
double halfAngle(const Tool& tool);
// Rows of teeth of a thread mill with a pitch: threadTeeth when positive,
// else floor(fluteLength ÷ threadPitch + 1e-6) and at least 1 (1 without a
// flute length); at most kMaxThreadTeeth. 1 for every other tool.
std::int64_t threadMillTeeth(const Tool& tool);

// Height of the cutting surface at distance |r| from the axis.
double toolHeightAt(const Tool& tool, double r);
// The cutter's radius at height z above the tip.
double cutterRadiusAt(const Tool& tool, double z);
// Radius of a profile-based tool's solid at height z, neck and shank
// included; -1 where there is none.
double profileRadiusAt(const Tool& tool, double z);
// shankDiameter ÷ 2 when set, else profileTopRadius.
double shankRadius(const Tool& tool);
// fluteLength + max(neckLength, 0): how deep the tool cuts before more than
// its flutes and neck are in the material; +infinity for a laser or without a
// flute length.
double toolReach(const Tool& tool);
// A cut deeper than the reach would rub the shank on the walls: the shank is
// at least as wide as the cutter. False for a laser or an unlimited reach.
bool shankRubsWalls(const Tool& tool);
// overallLength when it exceeds the cutting part and neck, else an estimate.
double overallLengthEstimate(const Tool& tool);
// The right half of the side view, (radius, height) from the tip up the
// flank to the top of the shank and back to the axis; steps (at least 1)
// samples the cutting end of tools without a profile.
std::vector<Vec2> toolSideOutline(const Tool& tool, std::int64_t steps);

// profileRadiusAt over points already made by toolProfile, for code that
// samples many heights.
struct ProfileSolid {
  std::span<const Vec2> points;
  double height = 0;       // profileHeight
  double neckRadius = 0;   // profileTopRadius
  double neckTop = 0;      // height + neckLength
  double shankRadius = 0;  // shankRadius
};
ProfileSolid profileSolid(const Tool& tool, std::span<const Vec2> points);
double solidRadiusAt(const ProfileSolid& solid, double z);

}  // namespace torlen
