#pragma once

#include <string_view>

namespace torlen {

// Raises ValueError "JPEG: " + text; every failure of the JPEG decoder goes
// through here.
[[noreturn]] void jpegFail(std::string_view text);

}  // namespace torlen
