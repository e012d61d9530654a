#pragma once

#include <string_view>

namespace torlen {

// A program error no caller can mend (an object of the wrong kind reached an interface): writes
// "Torlen: fatal program error: " + message on standard error and aborts.
[[noreturn]] void fatalProgramError(std::string_view message);

}  // namespace torlen
