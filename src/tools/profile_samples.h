#pragma once

#include <vector>

#include "tools/tool.h"

namespace torlen {

// What an undercutting tool looks like at 512 heights i × height ÷ 511, for
// the mesh of the material it removes under an overhang.
struct ProfileSamples {
  double height = 0;              // profileHeight
  std::vector<double> outer;      // widest radius of solid at the height
  std::vector<double> inner;      // widest solid at the height that reaches up into the shank
  double maxDepth = 0;            // largest outer − inner: the reach under an overhang
  std::vector<double> toothTips;  // thread mill: heights of the tooth tips, in profile order
  double toothRadius = 0;         // thread mill: half the diameter
};

// All zero and empty for a missing tool or one that does not undercut.
ProfileSamples profileSamples(const Tool* tool);

}  // namespace torlen
