#pragma once

#include <cstdint>

namespace torlen {

// How many times so far a window of the program was uncovered, so that the window system no
// longer holds what it showed there. A frame kept on screen is to be drawn again when it grows.
std::int64_t windowExposures();

}  // namespace torlen
