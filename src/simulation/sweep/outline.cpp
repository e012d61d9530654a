/*
 * Turns sampled outer and inner tool radii into a closed half-profile of the part that undercuts.
 * It picks the span of heights where outer exceeds inner, thins those points, closes them to the
 * axis with a floor and a roof, and gives each edge two vertices of its own. Neighbouring outer
 * edges that meet smoothly get a common normal there, while sharper corners keep separate ones.
 */
#include <cmath>
#include <vector>

#include "geometry/polygon/polygon.h"
#include "simulation/sweep/sweep.h"

namespace torlen {
namespace {

// cos 30°: neighbouring outer edges closer than this share their normals.
constexpr double kSmoothCos = 0.8660254037844387;

Vec2 averagedOutlineNormal(Vec2 a, Vec2 b) {
  Vec2 sum = a + b;
  double len = length(sum);
  return len < 1e-12 ? sum * 1e12 : sum / len;
}

}  // namespace

SweepOutline undercutOutline(const ProfileSamples& profile) {
  SweepOutline out;
  std::size_t n = std::min(profile.outer.size(), profile.inner.size());
  if (!(profile.maxDepth > 1e-6) || n < 2) return out;

  double maxRadius = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (profile.outer[i] > maxRadius) maxRadius = profile.outer[i];
  // Differences within 0.01 % of the largest radius count as no undercut, with a floor of 1e-6: a
  // radius of 10 gives 0.001.
  double tol = maxRadius * 1e-4;
  if (!(tol >= 1e-6)) tol = 1e-6;

  std::size_t first = n, last = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (profile.outer[i] - profile.inner[i] > tol) {
      if (first == n) first = i;
      last = i;
    }
  if (first == n) return out;
  // A single sample has no height, so the span takes in a neighbour, the one below when the sample
  // is the last; n >= 2 guarantees that one exists.
  if (first == last) {
    if (first + 1 < n)
      last = first + 1;
    else
      first = first - 1;
  }

  std::vector<Vec2> points;
  double dz = profile.height / static_cast<double>(n - 1);
  for (std::size_t i = first; i <= last; ++i)
    points.push_back({std::max(profile.outer[i], profile.inner[i]), static_cast<double>(i) * dz});
  Polyline kept = simplifyPolyline(points, maxRadius * 0.003);

  out.maxRadius = maxRadius;
  out.bottomZ = kept.front().y;
  out.topZ = kept.back().y;
  std::vector<Vec2> ring;
  ring.reserve(kept.size() + 2);
  ring.push_back({0, out.bottomZ});
  ring.insert(ring.end(), kept.begin(), kept.end());
  ring.push_back({0, out.topZ});

  std::size_t edgeCount = ring.size() - 1;
  std::vector<Vec2> normals(edgeCount);
  for (std::size_t k = 0; k < edgeCount; ++k) {
    Vec2 d = ring[k + 1] - ring[k];
    double len = length(d);
    // Turning the direction clockwise points it outward because the ring runs upward: a rising
    // edge (0, 1) gives (1, 0), the floor (1, 0) gives (0, -1).
    normals[k] = len <= 1e-12 ? Vec2{1, 0} : Vec2{d.y, -d.x} / len;
  }
  // Floor (edge 0) and roof (the last edge) keep their own normals, so the rims stay sharp.
  auto outerEdge = [&](std::size_t k) { return k >= 1 && k + 1 < edgeCount; };
  for (std::size_t k = 0; k < edgeCount; ++k) {
    Vec2 start = normals[k], end = normals[k];
    if (k >= 1 && outerEdge(k - 1) && outerEdge(k) && dot(normals[k - 1], normals[k]) > kSmoothCos)
      start = averagedOutlineNormal(normals[k - 1], normals[k]);
    if (k + 1 < edgeCount && outerEdge(k) && outerEdge(k + 1) &&
        dot(normals[k], normals[k + 1]) > kSmoothCos)
      end = averagedOutlineNormal(normals[k], normals[k + 1]);
    out.vertices.push_back({ring[k].x, ring[k].y, start.x, start.y});
    out.vertices.push_back({ring[k + 1].x, ring[k + 1].y, end.x, end.y});
    auto e = static_cast<std::int64_t>(k);
    out.edges.push_back({2 * e, 2 * e + 1});
  }
  return out;
}

}  // namespace torlen
