#pragma once

#include <string_view>

namespace torlen {

// ValueError "<setting> is not a finite number" for NaN and infinite settings, which would
// otherwise reach the moves or a count.
void checkFiniteSetting(double value, std::string_view setting);

}  // namespace torlen
