// Calls of the editing commands into parts that do not exist yet, each with its owner's
// signature and marked with its owner. Each answers "none" until its owner lands.
#include "commands/tools/markers/markers.h"

namespace torlen {

// commands/tools: the cutting direction of the profile form on a vector.
bool cutsAnticlockwise(AppState&, const DocObject&) { return false; }

}  // namespace torlen
