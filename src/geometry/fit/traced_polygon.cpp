/*
 * Turns a dense traced ring into a polygon with few, straight sides. A Douglas-Peucker pass picks
 * the ring indices that may become corners, and a thinning pass drops those too close together.
 * Each stretch between neighbouring corners then gets a line fitted to all its edges, and each
 * corner is moved to where its two lines meet. The corner indices stay in ring order throughout,
 * since the fit walks forwards from one to the next and wraps at the end.
 */
#include "geometry/fit/traced_polygon.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/errors.h"
#include "geometry/polygon/polygon.h"

namespace torlen {

namespace {

// Neighbouring sides must cross at more than this |sin| (about 9.8 degrees)
// for their intersection to become the vertex.
constexpr double kMinCrossing = 0.17;

// Relies on line.dir having unit length; with the (0, 0) direction of a degenerate fit the result
// is line.point itself.
Vec2 projectOnLine(const LineFit& line, Vec2 p) {
  return line.point + dot(p - line.point, line.dir) * line.dir;
}

// The kept points of the ring: Douglas-Peucker on both halves between point 0
// and the point farthest from it, as simplifyRing chooses them.
std::vector<std::size_t> keptIndices(std::span<const Vec2> ring, double tol) {
  const std::size_t n = ring.size();
  std::size_t far = 0;
  double best = -1;
  for (std::size_t i = 1; i < n; ++i) {
    double d = lengthSquared(ring[i] - ring[0]);
    if (d > best) {
      best = d;
      far = i;
    }
  }
  if (far == 0) return {};  // no distance to point 0 is a number
  std::vector<bool> keep(n, false);
  keep[0] = keep[far] = true;
  markSimplified(ring, 0, far, tol, keep);
  // The second half runs from far through the end of the ring back to point 0, so point 0 is
  // appended to close it.
  Polyline second(ring.begin() + static_cast<std::ptrdiff_t>(far), ring.end());
  second.push_back(ring[0]);
  std::vector<bool> keepSecond(second.size(), false);
  markSimplified(second, 0, second.size() - 1, tol, keepSecond);
  // Index c of the second half is ring index far + c. With n = 10 and far = 6, c = 1 .. 3 map to 7
  // .. 9; c = 4 is the appended point 0, which is already kept and would index past the end.
  for (std::size_t c = 1; c + 1 < second.size(); ++c)
    if (keepSecond[c]) keep[far + c] = true;
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < n; ++i)
    if (keep[i]) kept.push_back(i);
  return kept;
}

}  // namespace

LineFit fitLineToRun(std::span<const Vec2> ring, std::int64_t first, std::int64_t last) {
  const std::int64_t n = std::ssize(ring);
  if (first < 0 || first >= n || last < 0 || last >= n)
    throw IndexError("ring index outside the ring");
  Vec2 start = ring[first], end = ring[last];
  if (first == last) return {start, {}};
  double total = 0, sxx = 0, syy = 0, sxy = 0;
  Vec2 sum;
  for (std::int64_t i = first; i != last; i = (i + 1) % n) {
    Vec2 a = ring[i], b = ring[(i + 1) % n];
    double len = length(b - a);
    if (!(len > 0)) continue;
    total += len;
    sum = sum + (a + b) * (len / 2);
    // Exact integrals of x*x, y*y and x*y along the edge, so each edge counts by its length and
    // the fit does not depend on how densely the points lie. The edge (0,0)-(4,0) gives sxx = 16 *
    // 4 / 3.
    sxx += (a.x * a.x + b.x * b.x + a.x * b.x) * len / 3;
    syy += (a.y * a.y + b.y * b.y + a.y * b.y) * len / 3;
    sxy += ((a.y * b.x + a.x * b.y) / 2 + a.x * a.y + b.x * b.y) * len / 3;
  }
  Vec2 chord = end - start;
  if (total <= 0) {
    double len = length(chord);
    return {start, len > 1e-9 ? chord / len : Vec2{}};
  }
  Vec2 c = sum / total;
  double covXY = sxy / total - c.x * c.y;
  double diff = (sxx / total - c.x * c.x) - (syy / total - c.y * c.y);
  Vec2 v = chord;
  if (!(std::abs(covXY) < 1e-14 && std::abs(diff) < 1e-14)) {
    // Direction of the larger spread, the principal axis of the covariance. When covXY and diff
    // both vanish no axis stands out, and the chord is used instead.
    double angle = std::atan2(2 * covXY, diff) / 2;
    v = {std::cos(angle), std::sin(angle)};
  }
  double len = length(v);
  if (lengthSquared(v) < 1e-18) {
    v = {1, 0};
  } else {
    v = len > 1e-9 ? v / len : Vec2{};
  }
  // The axis has no sign of its own; the caller's cross products need it to run from first towards
  // last.
  if (dot(chord, v) < 0) v = -v;
  return {c, v};
}

Polyline simplifyTracedPolygon(std::span<const Vec2> ring, double tol) {
  const Polyline unchanged(ring.begin(), ring.end());
  if (ring.size() < 4 || !(tol > 0)) return unchanged;
  std::vector<std::size_t> kept = keptIndices(ring, tol);

  // Thin the kept points to at least d apart, around the seam too.
  const double d = std::max(tol, 1.0);
  std::vector<std::int64_t> taken;
  for (std::size_t k : kept) {
    if (taken.empty() || length(ring[k] - ring[taken.back()]) >= d)
      taken.push_back(static_cast<std::int64_t>(k));
  }
  // The loop compares neighbours in index order only, so the last point may still crowd the first
  // across the seam.
  if (taken.size() >= 2 && length(ring[taken.front()] - ring[taken.back()]) < d) taken.pop_back();
  const std::size_t m = taken.size();
  if (m < 3) return unchanged;

  std::vector<LineFit> lines(m);
  for (std::size_t k = 0; k < m; ++k) lines[k] = fitLineToRun(ring, taken[k], taken[(k + 1) % m]);

  Polyline out;
  for (std::size_t j = 0; j < m; ++j) {
    const LineFit& prev = lines[(j + m - 1) % m];
    const LineFit& cur = lines[j];
    const Vec2 v = ring[taken[j]];
    Vec2 s = v;
    double turn = cross(prev.dir, cur.dir);
    if (std::abs(turn) > kMinCrossing) {
      // Solves for the crossing along prev. With prev through (0,0) along (1,0) and cur through
      // (5,2) along (0,1), turn = 1 and u = 5, so x = (5,0).
      double u = cross(cur.point - prev.point, cur.dir) / turn;
      Vec2 x = prev.point + u * prev.dir;
      // Shallow crossings can land far from the corner and make a spike; with tol = 1 a move of
      // more than 3 is refused.
      if (length(x - v) <= 2 * tol + 1) s = x;
    }
    // For nearly parallel sides or a refused crossing, the vertex goes halfway between its
    // projections on the two lines.
    if (s == v) s = (projectOnLine(cur, v) + projectOnLine(prev, v)) / 2;
    if (out.empty() || lengthSquared(s - out.back()) > 1e-12) out.push_back(s);
  }
  if (out.size() >= 2 && lengthSquared(out.back() - out.front()) <= 1e-12) out.pop_back();
  return out.size() > 2 ? out : unchanged;
}

}  // namespace torlen
