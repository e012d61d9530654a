// Calls into the node editing and Smart Cut tools, which are not built yet. Each does nothing
// and answers "none".

#include "commands/tools/nodes/nodes.h"
#include "commands/tools/smartcut/smartcut.h"
#include "state/app_state.h"

namespace torlen {

// commands/tools/smartcut
bool smartCutAt(AppState&, Vec2, double, bool) { return false; }

// commands/tools/smartcut
std::vector<DocObjectPtr> replaceByPieces(AppState& app, const DocObjectPtr&,
                                          const std::vector<Path>&, Vec2, std::string_view) {
  showStatus(app, "Cutting vectors into pieces is not available yet");
  return {};
}

// commands/tools/nodes
DocObjectPtr nodeEditTarget(AppState&) { return nullptr; }

// commands/tools/nodes
bool canEditNodes(AppState&) { return false; }

}  // namespace torlen
