#pragma once

#include <string_view>

namespace torlen {

// Raises ValueError "WebP: " + text; every failure of the container and of
// the lossy and lossless decoders goes through here.
[[noreturn]] void failWebp(std::string_view text);

}  // namespace torlen
