#include "tools/tool_description.h"

#include <cmath>
#include <cstdio>

#include "tools/tool_outline.h"
#include "tools/tool_profile.h"

namespace torlen {
namespace {

// printf's text of a real with the given decimals; "nan" and "inf" as they
// are, -0 as 0. No integer conversion, so any value is safe.
std::string realText(double value, int decimals) {
  char text[512];  // a double has at most 309 integer digits
  std::snprintf(text, sizeof text, "%.*f", decimals, value + 0.0);
  return text;
}

}  // namespace

std::string toolDescription(const Tool& tool) {
  switch (tool.kind) {
    case tkLaser:
      return tool.name + " (" + realText(std::round(tool.power), 0) + "%)";
    case tkVBit:
    case tkEngraving:
      return tool.name + " (" + realText(tool.includedAngle, 1) + "\u00b0)";
    case tkFormTool:
      if (hasFormProfile(tool) && toolUndercuts(tool)) return tool.name + " (undercut)";
      break;
    default:
      break;
  }
  return tool.name;
}

}  // namespace torlen
