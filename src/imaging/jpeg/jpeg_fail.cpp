/*
 * Throws the ValueError that reports a JPEG failure, prefixing its text.
 */
#include "imaging/jpeg/jpeg_fail.h"

#include <string>

#include "base/errors.h"

namespace torlen {

void jpegFail(std::string_view text) { throw ValueError("JPEG: " + std::string(text)); }

}  // namespace torlen
