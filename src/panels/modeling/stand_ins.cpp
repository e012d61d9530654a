// Calls of the modeling forms into commands that are not in the program yet, each with its
// owner's signature: it says "<label> is not available yet" in the status line.
#include "commands/components/components.h"
#include "panels/page_tiles.h"

namespace torlen {

// Owner: commands (placing tabs on 3D parts).
void placeModelTabs(AppState& app, std::int64_t) { notAvailableYet(app, "Place tabs"); }

}  // namespace torlen
