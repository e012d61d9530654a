/*
 * Stops NaN and infinite settings with an exception whose message starts with the setting's name.
 */
#include "toolpaths/lineops/line_checks.h"

#include <cmath>
#include <string>

#include "base/errors.h"

namespace torlen {

void checkFiniteSetting(double value, std::string_view setting) {
  if (!std::isfinite(value)) throw ValueError(std::string(setting) + " is not a finite number");
}

}  // namespace torlen
