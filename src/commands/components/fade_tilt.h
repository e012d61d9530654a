#pragma once

// The Fade and Tilt tools' direction line over the selected components.

namespace torlen {

struct AppState;

// Places the default line: from the centre of the selected components' box straight down past
// its lower edge.
void resetFadeTiltLine(AppState& app);

}  // namespace torlen
