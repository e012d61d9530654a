#include "geometry/path/arc_recognition.h"

#include <cmath>
#include <numbers>

#include "geometry/path/path_build.h"

namespace torlen {
namespace {

constexpr double kMaxRadius = 1000000;
// A full turn less 0.01: a run never closes a whole circle.
constexpr double kMaxSweep = 6.2731853071795864;

struct Fit {
  bool ok = false;
  double bulge = 0;
};

// The circle through P[s], the run's middle point and P[k] (indices mod n),
// accepted when every point of the run and every edge midpoint lies within
// tol of it and the points advance one way round by less than a full turn.
Fit fitRun(std::span<const Vec2> P, std::size_t s, std::size_t k, double tol) {
  const std::size_t n = P.size();
  Vec2 A = P[s % n];
  Vec2 B = P[(s + (k - s) / 2) % n];
  Vec2 C = P[k % n];
  double D = 2 * cross(B - A, C - A);
  if (std::abs(D) < 1e-12) return {};
  double ab2 = lengthSquared(B - A);
  double ac2 = lengthSquared(C - A);
  Vec2 centre{A.x + ((C.y - A.y) * ab2 - (B.y - A.y) * ac2) / D,
              A.y + ((B.x - A.x) * ac2 - (C.x - A.x) * ab2) / D};
  double r = length(A - centre);
  if (r > kMaxRadius || r < tol) return {};
  bool ccw = cross(B - A, C - B) > 0;

  double sweep = 0;
  double prev = std::atan2(A.y - centre.y, A.x - centre.x);
  for (std::size_t m = s + 1; m <= k; ++m) {
    Vec2 p = P[m % n];
    if (!(std::abs(length(p - centre) - r) <= tol)) return {};
    double a = std::atan2(p.y - centre.y, p.x - centre.x);
    double step = a - prev;
    if (ccw && step < 0) step += 2 * std::numbers::pi;
    if (!ccw && step > 0) step -= 2 * std::numbers::pi;
    if (std::abs(step) > std::numbers::pi) return {};
    sweep += step;
    prev = a;
  }
  if (std::abs(sweep) > kMaxSweep) return {};
  for (std::size_t m = s; m < k; ++m) {
    Vec2 mid = (P[m % n] + P[(m + 1) % n]) * 0.5;
    if (!(std::abs(length(mid - centre) - r) <= tol)) return {};
  }
  return {true, std::tan(sweep / 4)};
}

}  // namespace

Path pathFromPolyline(std::span<const Vec2> points, double tolerance, bool closed) {
  Path path;
  const std::size_t n = points.size();
  path.verts.reserve(n);
  if (n <= 2) {
    for (Vec2 p : points) lineTo(path, p);
    if (closed) closePath(path);
    return path;
  }
  lineTo(path, points[0]);
  const std::size_t last = closed ? n : n - 1;
  std::size_t s = 0;
  while (s < last) {
    const std::size_t j = s + 1;
    std::size_t end = 0;
    double bulge = 0;
    for (std::size_t k = j + 1; k <= last; ++k) {
      Fit fit = fitRun(points, s, k, tolerance);
      if (!fit.ok) break;
      end = k;
      bulge = fit.bulge;
    }
    if (end >= s + 3 && std::abs(bulge) > 1e-9) {
      arcTo(path, points[end % n], bulge);
      s = end;
    } else {
      lineTo(path, points[j % n]);
      s = j;
    }
  }
  if (closed) closePath(path);
  return path;
}

}  // namespace torlen
