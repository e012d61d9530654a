// Calls of the side panel's forms into commands that other parts of the program own, each with
// its owner's signature: a command says "<label> is not available yet" in the status line.

#include "commands/edit/vectors/vectors.h"
#include "state/app/app.h"
#include "state/app_state.h"

namespace torlen {

// Owner: commands (the component size commands).
bool matchComponentSize(AppState& app, const SizeReference&, std::int64_t) {
  showStatus(app, "Scale to the last selected component is not available yet");
  return false;
}

}  // namespace torlen
