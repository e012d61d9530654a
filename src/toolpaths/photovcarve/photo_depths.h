#pragma once

#include <array>
#include <utility>

#include "toolpaths/photovcarve/photo_params.h"
#include "tools/tool.h"

namespace torlen {

// Depths below the carved surface, mm, and the groove widths a tool cuts at them.

// Half the width of the groove the tool cuts at the depth: at or above the surface half the tip
// of a cone kind, 0 for a ball, the radius of any other; below it a ball's chord, every other
// kind its cutter radius at that height.
double grooveRadiusAt(const Tool& tool, double depth);

// (shallow, deep): the smaller and larger of the two depths, neither below 0; NaN passed over.
std::pair<double, double> photoDepthRange(const PhotoVCarveParams& params);

// Entry i is the depth whose groove radius lies i / 256 of the way from the shallow depth's to
// the deep depth's, by 40 bisection steps; linear in depth for a tool of one width.
using DepthTable = std::array<double, 257>;
DepthTable buildDepthTable(const Tool& tool, const PhotoVCarveParams& params);
// The table interpolated at darkness t clamped to [0, 1].
double depthFromTable(const DepthTable& table, double t);

// The distance between lines: the spacing (at least 10 %, NaN as 10) of the groove width at the
// deep depth, at least 0.05 mm.
double photoLineSpacing(const Tool& tool, const PhotoVCarveParams& params);
// False when the tool cuts the same width at both depths: the picture then shows only in depth.
bool photoWidthVaries(const Tool& tool, const PhotoVCarveParams& params);

}  // namespace torlen
