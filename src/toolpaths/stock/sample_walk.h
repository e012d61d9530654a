#pragma once

#include <cstdint>

#include "geometry/core/core.h"

namespace torlen {

// The samples a + (i / N)(b - a), i = 0..N, N = max(1, ceil(|b - a| / step)) over the 3D
// length, of a straight move, kept to those whose XY may lie in a box: outside it a sample can
// hit or lower nothing, so the walk costs what the move's part near the box costs. The samples
// kept sit where the whole walk puts them; only a move too long to count in samples (more than
// 2^52) is walked as its part in the box alone.
struct SampleWalk {
  Vec3 from, to;
  std::int64_t count = 1;
  std::int64_t first = 0, last = -1;  // none when last < first

  Vec3 at(std::int64_t i) const {
    double t = static_cast<double>(i) / static_cast<double>(count);
    return from + t * (to - from);
  }
};

SampleWalk sampleWalk(Vec3 a, Vec3 b, double step, const Rect& box);

// The parameters [u0, u1] of the part of a -> b whose XY lies in the box (bounds included);
// false when none does or a value is NaN.
bool clipSegmentToBox(Vec2 a, Vec2 b, const Rect& box, double& u0, double& u1);

// The box grown by d on every side.
inline Rect grownRect(const Rect& r, double d) {
  return {r.minX - d, r.minY - d, r.maxX + d, r.maxY + d};
}

}  // namespace torlen
