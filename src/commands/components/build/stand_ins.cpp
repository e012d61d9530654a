#include "commands/components/fade_tilt.h"

namespace torlen {

// Owner: commands/components (the Fade and Tilt preview). The line stays unplaced.
void resetFadeTiltLine(AppState&) {}

}  // namespace torlen
