#pragma once

// The steps of the Profile operation that its tests call.

#include <cstdint>
#include <span>
#include <vector>

#include "toolpaths/profile/lead_placement.h"
#include "toolpaths/profile/profile_operation.h"

namespace torlen {

// One cut between planning and emission.
struct ProfileCut {
  Path path;        // the tool-centre route with arcs
  Polyline points;  // the same as points, from the cut's start
  bool closed = false;
  bool leadOnRight = false;  // lead normals to the right of travel
  std::int64_t sourceId = 0;
  bool againstSource = false;  // runs opposite to its vector
  double overlap = 0;
  double startFraction = 0;
  LeadSettings lead;  // the lead actually used
  bool tabsFit = true;
};

// One run without the finishing pass.
ToolpathPtr generateProfile(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                            const ProfileParams& params, const CutSetup& setup,
                            const std::string& name, std::span<const std::int64_t> sourceIds);

bool hasFinishPass(const ProfileParams& params);
// The hand-placed tab fractions of the vector, when tabs are placed by hand.
std::vector<double> handTabPositions(const TabSettings& tabs, std::int64_t id);
bool tabsFit(const TabSettings& tabs, std::int64_t handCount, double loopLength);

}  // namespace torlen
