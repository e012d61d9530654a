#pragma once

// The gamepad reader's seam: a pad whose events come through a pipe (or any readable file)
// instead of a kernel device, so tests write the kernel's input_event records themselves.

#include "platform/gamepad/gamepad.h"

namespace torlen {

// A pad described by the caller, read from fd (which it takes and closes). After SYN_DROPPED
// the state is read again from *description's current values, which the caller may change;
// a null description makes that fail.
Gamepad gamepadFromFile(int fd, std::shared_ptr<PadDescription> description);

// The event codes the reader knows (linux/input-event-codes.h).
inline constexpr std::uint16_t kEvSyn = 0, kEvKey = 1, kEvAbs = 3;
inline constexpr std::uint16_t kSynReport = 0, kSynDropped = 3;

}  // namespace torlen
