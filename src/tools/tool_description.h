#pragma once

#include <string>

#include "tools/tool.h"

namespace torlen {

// The name with a note: a laser's power rounded to an integer ("Laser 0.1mm
// (100%)"), a V-bit's or engraving tool's included angle with one decimal
// ("V-Bit 90deg 12.7mm (90.0°)"), " (undercut)" for a form tool whose
// outline undercuts; the name alone for other tools.
std::string toolDescription(const Tool& tool);

}  // namespace torlen
