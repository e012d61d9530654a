#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "geometry/path/path.h"
#include "toolpaths/params/params.h"
#include "toolpaths/threadmill/thread_params.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// One hole (or stud) to thread: its centre and major diameter, mm.
struct ThreadHole {
  double x = 0, y = 0;
  double diameter = 0;
};

// One helix: the Z of its lower end and its full turns.
struct ThreadLevel {
  double z = 0;
  std::int64_t turns = 0;
};

// A hole per path with vertices, in order: centred on a closed path's bounds or an open path's
// first vertex, of pathDiameter (closed paths only) with useVectorSize, else of diameter; holes
// whose diameter is not above 0 are left out.
std::vector<ThreadHole> threadHoles(std::span<const Path> paths, const ThreadMillParams& params);

// The helices from zb up to zt: n = ceil((zt - zb) / pitch - 1e-6) turns (at least 1), in one
// level for a single-point tool, else one turn per level stepping up by the tool's teeth, the
// last pulled down to end at the top. "Thread Mill: Pitch asks for more than 20000000 moves"
// when the turns' arcs would pass kMaxOperationMoves (a NaN count too).
std::vector<ThreadLevel> threadLevels(const ThreadMillParams& params, const Tool& tool, double zb,
                                      double zt);

// The thread of each hole, nearest first from home: radial passes from the start radius to full
// depth (and once more with springPass), each a helix of quarter-turn arcs per level, entered and
// left by semicircular leads from the hole centre (internal) or from beside the stud (external),
// rising or falling as threadCutsBottomUp says, at the tool's feed scaled to the cutting edge. No
// moves for a pitch, start or cut depth that is not finite, a pitch of 1e-6 or less, a thread
// shorter than 1e-6 or no holes; an internal hole the tool does not fit (toolFitsThread) is
// left out. "Safe Z must lie above the material surface", and "Thread Mill: Pitch (or Passes)
// asks for more than 20000000 moves" past kMaxOperationMoves.
ToolpathPtr calcThreadMill(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                           const ThreadMillParams& params, const CutSetup& setup,
                           const std::string& name);

}  // namespace torlen
