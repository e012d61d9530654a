#pragma once

#include <span>
#include <string>
#include <vector>

#include "geometry/path/path.h"
#include "toolpaths/moulding/moulding_params.h"
#include "toolpaths/moulding/moulding_rails.h"
#include "toolpaths/params/params.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// The profile swept along the rails: the clearance toolpath (name + " [Clear]") when the
// clearance tool leaves moves, then the finishing toolpath, both labelled "Moulding". Nothing
// for an invalid profile or no usable rail. Raises "Safe Z must lie above the material surface";
// ValueError "Moulding: the profile is not finite" (or the tool radius, clearance tool radius,
// allowance) before any table is built; "Stepover: more than 10000 passes" and "Moulding:
// Stepover asks for more than 20000000 moves" past the bounds.
std::vector<ToolpathPtr> generateMoulding(std::span<const Path> rails, const Path& profile,
                                          const std::shared_ptr<Tool>& tool,
                                          const MouldingParams& params, const CutSetup& cut,
                                          const std::string& name);

// Passes along one rail, pass m at distance us[m] and height zs[m]. Between neighbouring passes
// whose ends lie close the tool rises to links[m] (held to the previous height and the safe Z)
// and crosses there, or feeds straight across when links[m] is minus infinity; otherwise it
// travels at the safe Z and plunges, or ramps down from startZ, above which the material is gone.
void cutRailPasses(Toolpath& tp, const MouldingRail& rail, std::span<const double> us,
                   std::span<const double> zs, std::span<const double> links, const CutSetup& cut,
                   double tolerance, const RampSettings& ramp, double startZ);

}  // namespace torlen
