/*
 * Sweeps parallel lines across the rings: each line gathers its crossings with the ring edges as
 * distances along the direction, sorts them and joins them in pairs.
 */
#include "geometry/polygon/hatch.h"

#include <algorithm>
#include <cmath>

namespace torlen {

std::vector<LineSegment> hatchLines(std::span<const Polyline> rings, double spacing, double angle,
                                    Vec2 origin, const Rect& clip, std::int64_t maxLines) {
  std::vector<LineSegment> out;
  if (!(spacing > 0) || rings.empty()) return out;
  Vec2 dir{std::cos(angle), std::sin(angle)};
  Vec2 nrm = leftNormal(dir);
  auto offsetOf = [&](Vec2 q) { return dot(q - origin, nrm); };

  double lo = INFINITY;
  double hi = -INFINITY;
  for (const Polyline& ring : rings)
    for (Vec2 q : ring) {
      lo = minSkipNaN(lo, offsetOf(q));
      hi = maxSkipNaN(hi, offsetOf(q));
    }
  if (!isEmpty(clip)) {
    double c[4] = {offsetOf({clip.minX, clip.minY}), offsetOf({clip.maxX, clip.minY}),
                   offsetOf({clip.maxX, clip.maxY}), offsetOf({clip.minX, clip.maxY})};
    lo = std::max(lo, std::min({c[0], c[1], c[2], c[3]}));
    hi = std::min(hi, std::max({c[0], c[1], c[2], c[3]}));
  }
  // Without a usable point lo stays infinite and hi minus infinity, so this also covers rings that
  // are all empty.
  if (!(lo <= hi)) return out;

  std::vector<double> crossings;
  // Past 2^53 adding 1 can leave k unchanged; this count then ends the loop.
  std::int64_t tried = 0;
  // k stays a double: lo / spacing may lie far beyond any integer type.
  for (double k = std::ceil(lo / spacing); k * spacing <= hi && tried < maxLines; k += 1, ++tried) {
    // With spacing 2, lo 3 and hi 9, k runs 2, 3, 4 and d is 4, 6, 8.
    double d = k * spacing;
    crossings.clear();
    for (const Polyline& ring : rings) {
      std::size_t n = ring.size();
      for (std::size_t i = 0; i < n; ++i) {
        Vec2 a = ring[i];
        Vec2 b = ring[(i + 1) % n];
        double sa = offsetOf(a) - d;
        double sb = offsetOf(b) - d;
        // A point on the line counts as not above it, so a vertex the ring passes through gives
        // one crossing, not two. It also keeps sa - sb from being zero below.
        if ((sa > 0) == (sb > 0)) continue;
        double f = sa / (sa - sb);
        double along = dot(a + f * (b - a) - origin, dir);
        // NaN would break the ordering the sort needs.
        if (!std::isnan(along)) crossings.push_back(along);
      }
    }
    if (crossings.size() < 2) continue;
    std::sort(crossings.begin(), crossings.end());
    Vec2 base = origin + d * nrm;
    // Crossings 1, 4, 6, 9 give 1 to 4 and 6 to 9.
    for (std::size_t j = 0; j + 1 < crossings.size(); j += 2)
      if (crossings[j + 1] - crossings[j] > 1e-9)
        out.push_back({base + crossings[j] * dir, base + crossings[j + 1] * dir});
  }
  return out;
}

}  // namespace torlen
