#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"
#include "toolpaths/laser/laser_params.h"
#include "toolpaths/params/params.h"
#include "toolpaths/pocket/clearing_levels.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// The Laser Fill toolpath: the closed vectors (even-odd, so a vector inside another is a hole)
// burnt solid by hatch rows the tool's line interval apart (at least 0.01 mm), crosshatched,
// filled in sections with floodFill, or by rings offset inwards; shape by shape nearest first
// with eachShape, repeated for every pass at the turning angle, the vectors traced afterwards
// with outline, and the power ramped from the edge power near the ramp edges. All at the focus
// height (material top + focal length + zOffset) with the beam off on rapids. Raises
// ValueError "Laser Fill: <setting> asks for more than 20000000 moves" naming "passes", "the
// line interval" or "rampLength"; honours a stop request.
ToolpathPtr laserFillToolpath(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                              const LaserFillParams& params, const CutSetup& setup,
                              const std::string& name);

// What the burns of one fill share.
struct FillBurnContext {
  Toolpath* toolpath = nullptr;
  double z = 0;          // burn height
  double power = 0;      // the tool's power in 0 .. 100
  double edgePower = 0;  // min(power, minPower) in 0 .. 100, a NaN minPower as 0
  LaserFillParams params;
  bool ramping = false;  // rampLength above 0
  SegmentGrid edges;     // the ramp edges, when ramping
  std::int64_t piecesSinceStopTest = 0;
  const char* movesSetting = "the line interval";  // named when the moves pass the bound
};

// One burn from a to b after a rapid to a (none when the beam stands there): one feed at the
// power, or with ramping pieces of max(rampLength / 10, 0.02) whose power rises from the edge
// power at a ramp edge to the full power at rampLength from it, in half percents, equal pieces
// merged.
void burnLine(Vec2 a, Vec2 b, FillBurnContext& context);
// The rows in order, starting forward and turning after each row with bidirectional.
void burnRows(std::span<const RasterRow> rows, FillBurnContext& context);

// The rows split into sections burnt one after another: strips of rows that follow on from one
// another across the hatch (direction (c, s), interval w), one segment a row, each overlapping
// the segment of the row before.
std::vector<std::vector<RasterRow>> floodSections(std::span<const RasterRow> rows, Vec2 direction,
                                                  double interval);

}  // namespace torlen
