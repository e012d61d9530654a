#pragma once

// The block of material as a box in its skin colour with darker edges, and the work axes from
// the work origin, built into the scene cache; and the screen direction of an axis for the
// view's axis triad.

#include <array>

#include "geometry/core/core.h"

namespace torlen {

struct AppState;

// The block key: stock rectangle min x, min y, max x, max y, bottom z, and top z plus the
// skin number times 1e-7, so that a change of skin alone changes it.
std::array<double, 6> materialBlockKey(const AppState& app);

// Rebuilds the block mesh, its 12 edge lines and the three axis lines of the scene cache when
// the key changed or the mesh is empty.
void materialBlockPass(const AppState& app);

// The screen offset (y down) of the world direction (x, y, z) under the rotation of the view
// matrix (column-major), 26 pixels for a unit axis seen side-on.
Vec2 axisGizmoOffset(double x, double y, double z, const Mat4& view);

}  // namespace torlen
