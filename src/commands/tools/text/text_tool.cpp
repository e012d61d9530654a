#include "commands/tools/text/text.h"
#include "state/app/app.h"

namespace torlen {

void createTextAt(AppState& app, Vec2) { showStatus(app, "Creating text is not available yet"); }

}  // namespace torlen
