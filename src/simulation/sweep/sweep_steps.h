#pragma once

// The building steps of the undercut sweep, each on the sweep under construction (its outline
// set). Indices are vertex indices of the sweep.

#include <cstdint>

#include "simulation/sweep/sweep.h"

namespace torlen {

// The outline placed in the vertical half-plane leaving point in the unit direction, stretched
// radially by scale; side +1 on the cutter's left, -1 on its right. Returns its first vertex.
std::int64_t addOutlineRing(UndercutSweep& sweep, const Vec3& point, Vec2 direction, double scale,
                            double side, float step);
// Strips between two rings of the outline.
void connectRings(UndercutSweep& sweep, std::int64_t ringA, std::int64_t ringB);
// Appends the triangle facing the side reference points to; drops it when two of its positions
// are equal.
void addOrientedTriangle(UndercutSweep& sweep, std::int64_t i, std::int64_t j, std::int64_t k,
                         const Vec3& reference);
// Rings turned about the vertical through point from ringA (in direction) by angle to ringB,
// 15° or less a step.
void revolveRings(UndercutSweep& sweep, const Vec3& point, std::int64_t ringA, std::int64_t ringB,
                  Vec2 direction, double angle);
// A flat wall with zero normals from the ring to the axis through point.
void closeRingToAxis(UndercutSweep& sweep, const Vec3& point, std::int64_t ring,
                     const Vec3& reference);

}  // namespace torlen
