#pragma once

#include <string_view>

#include "state/app/state_frame.h"

namespace torlen {

// The sections of a PhaseTimer, on the shell's clock.

// Position 0, last mark now.
void beginPhases(PhaseTimer& timer);
// Closes the running section: its milliseconds since the last mark become the section's at the
// current position (0.9 x old + 0.1 x new while the label there is this one; otherwise the
// sections from here on are dropped and this one appended), then the position advances and the
// last mark is now.
void endPhase(PhaseTimer& timer, std::string_view label);
// The last mark becomes now without closing a section.
void restartPhaseClock(PhaseTimer& timer);

}  // namespace torlen
