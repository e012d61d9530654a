/*
 * Prefixes a WebP failure message and throws it as ValueError.
 */
#include "imaging/webp/webp_fail.h"

#include <string>

#include "base/errors.h"

namespace torlen {

void failWebp(std::string_view text) { throw ValueError("WebP: " + std::string(text)); }

}  // namespace torlen
