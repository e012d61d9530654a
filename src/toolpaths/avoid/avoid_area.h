#pragma once

#include <vector>

#include "geometry/path/path.h"

namespace torlen {

// One keep-out area of the job: closed outlines (more than 2 points each), the gap wanted
// between the tool's edge and them, and whether rapids may pass over it at the safe height.
struct AvoidArea {
  std::vector<Polyline> polygons;
  double clearance = 0;
  bool passOver = false;
};

}  // namespace torlen
