// Calls of the relief tools into parts that do not exist yet, each with its owner's signature
// and marked with its owner; each does nothing until its owner lands.
#include "commands/components/fit_model.h"

namespace torlen {

// commands/components: the Fit Model to Material dialog's live preview.
void revertFitPreview(AppState&) {}

}  // namespace torlen
