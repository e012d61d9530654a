#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "geometry/core/core.h"
#include "relief/relief.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// Whether a tool's shank rubs or hits material that its toolpath leaves standing, where the
// toolpath cuts deeper than the flutes (and neck) reach. ShankCheck is in toolpaths/toolpath.h.

// Turns a length in mm into display text.
using LengthFormatter = std::function<std::string(double mm)>;

// Whether a check is worth queueing: the tool's shank is as wide as its cutter, its reach is
// limited and some cutting move goes below top - reach - 0.05. False without a tool and for a
// laser.
bool cutsBelowReach(const Toolpath& toolpath, double top);

// Replays the toolpath on a copy of the stock grid (none: a flat block at top over the moves) and
// counts the sample positions where a shank ring meets material above the flute top; the key is
// 0. ValueError "Shank check: toolpath "<name>" has a coordinate that is not a usable number"
// for a move or home that is not finite or beyond 1e100 mm.
ShankCheck checkShankClearance(const Toolpath& toolpath, std::shared_ptr<const HeightGrid> stock,
                               double top, const Rect& material);

// The reach fields of a toolpath, as the background check fills them.
using ReachResult = ShankCheck;

// checkShankClearance of the toolpath into result, which starts all zero: the command layer's
// background check. An error passes on with the result as far as it was filled.
void analyseToolReach(const Toolpath& toolpath, std::shared_ptr<const HeightGrid> grid, double topZ,
                      const Rect& stockRect, ReachResult& result);
// cutsBelowReach: the toolpath is worth a reach check.
inline bool needsReachCheck(const Toolpath& toolpath, double top) {
  return cutsBelowReach(toolpath, top);
}

// The warning of the toolpath's stored check, its lengths through format; empty without a tool
// or a counted rub.
std::string shankWarningText(const Toolpath& toolpath, const LengthFormatter& format);

}  // namespace torlen
