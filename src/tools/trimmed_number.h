#pragma once

#include <cstdint>
#include <string>

namespace torlen {

// The value in fixed point with the given count of decimals (held within 0 to 32), then
// trailing zeros and a trailing decimal point removed: 6.0 gives "6", 12.7 gives "12.7".
std::string trimmedNumber(double value, std::int64_t decimals);

}  // namespace torlen
