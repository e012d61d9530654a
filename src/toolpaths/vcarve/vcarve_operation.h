#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "geometry/path/path.h"
#include "toolpaths/params/params.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// Bounds on what stored settings may ask of a carve: stages (the carve depth over the tool's
// pass depth) and boundary samples of the medial axis (the outline length over the sampling).
inline constexpr std::int64_t kMaxVCarveStages = 10000;
inline constexpr std::int64_t kMaxVCarveSamples = 4'000'000;

// The processor time of one calcVCarve call and of the medial axis within it, in milliseconds of
// the calling thread, for measuring where a carve's time goes.
struct VCarveTimes {
  double totalMs = 0;
  double medialAxisMs = 0;
};

// The V-Carve of the closed vectors with a V-bit or engraving bit: [carve], or [clearance,
// carve] when a clearance end mill fits in the flat floors. The tip follows the medial axis at
// the depth where the flanks touch both edges, down to the flat depth (or the bit's full
// depth), in as many stages as the tool's pass depth asks; wider parts get walls at the limit
// and a flat floor. ValueError "Pass depth: more than 10000 stages" or "Sampling: more than
// 4000000 boundary samples" past the bounds, the clearing's ValueError (a clearance tool
// without a stepover) and OpStopped pass on. times, when given, receives the call's times.
std::vector<ToolpathPtr> calcVCarve(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                                    const VCarveParams& params, const CutSetup& setup,
                                    const std::string& name, VCarveTimes* times = nullptr);

}  // namespace torlen
