// Calls into parts of the program that do not exist yet, with their owners' signatures; each
// does nothing until its owner lands.
#include "commands/tools/tool_forms.h"

namespace torlen {

// commands/tools: the first-use defaults of the tool forms.
void smartCutDefaults(AppState&) {}
void filletDefaults(AppState&) {}

}  // namespace torlen
