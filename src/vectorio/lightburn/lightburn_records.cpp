/*
 * Supplies default cut names, layer kind names and optimize settings, each built without shared
 * state.
 */
#include <array>
#include <cstdio>

#include "vectorio/lightburn/lightburn.h"

namespace torlen {

// Index 5 gives "C05", 29 gives "C29" and 30 gives "T1".
std::string defaultCutName(std::int64_t index) {
  char text[32];
  if (index < 30) {
    std::snprintf(text, sizeof text, "C%02lld", static_cast<long long>(index));
  } else {
    std::snprintf(text, sizeof text, "T%lld", static_cast<long long>(index - 29));
  }
  return text;
}

std::string lbrnKindName(LbrnLayerKind kind) {
  // The order must follow LbrnLayerKind's values; one past the table gives an empty string.
  static constexpr std::array<const char*, 6> kNames = {"Cut",    "Scan",  "Scan+Cut",
                                                        "Offset", "Image", "Tool"};
  return kind < kNames.size() ? kNames[kind] : "";
}

LbrnOptimize defaultLbrnOptimize() {
  LbrnOptimize o;
  o.byPriority = true;
  o.innerToOuter = true;
  o.reduceTravel = true;
  o.allowReverse = true;
  o.overlapDist = 0.025;
  return o;
}

}  // namespace torlen
