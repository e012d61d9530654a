#pragma once

namespace torlen {

// Gives the calling thread an alternate signal stack of 64 KiB, once, so that a fault handler
// still runs when the thread's own stack overflowed. The stack lives as long as the program.
void useAlternateSignalStack();

}  // namespace torlen
