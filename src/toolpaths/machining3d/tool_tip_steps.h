#pragma once

#include <cstddef>

#include "toolpaths/machining3d/tool_tip_surface.h"

namespace torlen {

// toolTipSurface with the ring of row maxima held to ringBytes; 0 never keeps a ring. The result
// does not depend on the bound.
HeightGridRef toolTipSurfaceBounded(const HeightGrid& surface, const Tool& tool, double allowance,
                                    double progressStart, double progressEnd,
                                    std::size_t ringBytes);

}  // namespace torlen
