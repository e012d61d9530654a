/*
 * Names the centre modes and settles probe options that conflict.
 */
#include "post/output_options.h"

namespace torlen {

std::string_view centreModeName(std::uint8_t mode) {
  switch (mode) {
    case cmNone:
      return "cmNone";
    case cmTwoCorners:
      return "cmTwoCorners";
    case cmMark:
      return "cmMark";
    default:
      return "";
  }
}

ProbeOptions adjustProbeOptions(const ProbeOptions& options) {
  ProbeOptions out = options;
  // X and Y win: their plate hooks over the stock's corner, not flat on the bed.
  if (out.zOnBed && out.probeZ && (out.probeX || out.probeY)) out.probeZ = false;
  return out;
}

}  // namespace torlen
