// Calls of the component panel and forms into commands that other parts of the program own,
// each with its owner's signature: a command says "<label> is not available yet" in the status
// line and changes nothing, a query answers none.
#include <string>

#include "commands/tools/relief3d/model_measures.h"
#include "panels/page_tiles.h"
#include "state/app_state.h"

namespace torlen {

// Owner: commands/tools/relief3d (model measures).
std::string modelFitWarning(AppState&) { return {}; }
void beginFitModel(AppState& app) { notAvailableYet(app, "Fit Model to Material"); }

}  // namespace torlen
