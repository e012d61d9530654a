#include "base/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace torlen {

void fatalProgramError(std::string_view message) {
  std::fprintf(stderr, "Torlen: fatal program error: %.*s\n", static_cast<int>(message.size()),
               message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace torlen
