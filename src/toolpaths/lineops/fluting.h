#pragma once

#include <memory>
#include <span>
#include <string>

#include "geometry/path/path.h"
#include "toolpaths/generators/generators.h"
#include "toolpaths/params/params.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// The share of the pass depth a flute reaches at distance x along it (flutingDepthFactor).
double flutingRampFactor(double x, const FluteRamp& flute);

// Grooves along the vectors of two or more vertices (a closed one once round back to its first
// point; Reverse runs them backwards), nearest first from home by their first points, each at
// every pass depth, shallowest first, before the next. Along a flute the depth ramps between
// startDepth at a ramped end and the pass depth, over rampLength at the start, the end or both
// (half the flute each at most) or the whole length, straight or S-shaped; ramps are sampled
// every max(ramp / 24, 0.5) mm, an end ramp alone every 0.5 mm. ValueError for a start or cut
// depth that is not finite, "Safe Z must lie above the material surface", the pass planner's
// errors, and "Fluting: Ramp length asks for more than 20000000 moves" (or Pass depth) past
// kMaxOperationMoves.
ToolpathPtr calcFluting(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                        const FlutingParams& params, const CutSetup& setup,
                        const std::string& name);

}  // namespace torlen
