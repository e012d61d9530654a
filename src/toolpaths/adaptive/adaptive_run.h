#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "geometry/path/path.h"
#include "toolpaths/adaptive/adaptive_grid.h"

namespace torlen {

// How a clearing pass is reached.
enum PassKind : std::uint8_t {
  pkLinked = 0,   // along its link without lifting
  pkRetract = 1,  // no link: lift and enter again at the first point
  pkHelix = 2,    // opens a new area: helix or plunge about the entry centre, then the link
};

struct AdaptivePass {
  PassKind kind = pkRetract;
  Vec2 entryCentre;        // pkHelix only
  double entryRadius = 0;  // 0: plunge (pkHelix only)
  Polyline link;           // from the previous position to the first point
  Polyline points;
};

struct WallPass {
  Polyline points;
  bool closed = false;
};

// The geometry of one adaptive clearing run.
struct AdaptiveResult {
  std::vector<AdaptivePass> passes;  // in cutting order
  std::vector<WallPass> walls;       // in boundary order
};

// Passes of the run at most; a run that needs more raises ValueError naming the stepover.
inline constexpr std::int64_t kMaxAdaptiveIterations = 200000;

// Clears the tool-centre region from the tool position pos: wall passes and clearing passes
// keeping the width of cut near the stepover. Raises OpStopped on a stop request, ValueError
// when the iteration limit ends the run with material left.
AdaptiveResult adaptiveClear(const PolygonSet& region, const AdaptiveOptions& options, Vec2 pos);

// One pass from p at heading (radians), steps up to maxStep; cuts the grid as it goes.
void traceAdaptivePass(AdaptiveGrid& grid, const AdaptiveOptions& options, Vec2 p, double heading,
                       double maxStep, Polyline& points);

// The finishing passes along those parts of the region's rings that had material.
std::vector<WallPass> wallPasses(const AdaptiveGrid& grid, const PolygonSet& region, double radius);

// The maximal runs (start, length) of value around the ring of flags; none when all are equal.
std::vector<std::pair<std::int64_t, std::int64_t>> cyclicRuns(const std::vector<bool>& flags,
                                                              bool value);

}  // namespace torlen
