/*
 * Thins out or refines the points of polylines and rings, giving back new lines and leaving the
 * input as it was. The simplifiers build on one another: markSimplified flags the points to keep,
 * simplifyPolyline collects them, and simplifyRing cuts a ring into two open halves, simplifies
 * each and splices them together.
 */
#include "geometry/polygon/polyline_cleanup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "geometry/polygon/polyline.h"

namespace torlen {

Polyline dropDuplicatePoints(std::span<const Vec2> points, double tolerance, bool closed) {
  Polyline out;
  out.reserve(points.size());
  // Comparing with the last kept point stops small steps from adding up unseen: at tolerance 1, x
  // = 0, 0.6, 1.2 keeps 0 and 1.2.
  for (Vec2 p : points)
    if (out.empty() || !equalWithin(p, out.back(), tolerance)) out.push_back(p);
  if (closed && out.size() > 1 && equalWithin(out.back(), out.front(), tolerance)) out.pop_back();
  return out;
}

Polyline dropCollinearPoints(std::span<const Vec2> ring, double tolerance) {
  if (ring.size() < 3) return Polyline(ring.begin(), ring.end());
  // Exact repeats would give a zero edge that makes both copies of a real
  // corner look straight; judge each run of repeats once.
  Polyline distinct;
  distinct.reserve(ring.size());
  for (Vec2 p : ring)
    if (distinct.empty() || !(p == distinct.back())) distinct.push_back(p);
  while (distinct.size() > 1 && distinct.back() == distinct.front()) distinct.pop_back();

  std::size_t n = distinct.size();
  Polyline out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    Vec2 a = distinct[i] - distinct[(i + n - 1) % n];
    Vec2 b = distinct[(i + 1) % n] - distinct[i];
    // The neighbours come from distinct, not from out, so dropping one corner does not change how
    // the next is judged. A spike straight back has a cross product of 0 and stays only through
    // the dot test.
    if (std::abs(cross(a, b)) > (length(a) + length(b)) * tolerance || dot(a, b) < 0)
      out.push_back(distinct[i]);
  }
  return out;
}

Polyline densifyPolyline(std::span<const Vec2> points, double maxStep, bool closed) {
  std::size_t n = points.size();
  Polyline out;
  if (n == 0) return out;
  std::size_t edges = closed ? n : n - 1;
  for (std::size_t i = 0; i < edges; ++i) {
    Vec2 a = points[i];
    Vec2 b = points[(i + 1) % n];
    double ratio = length(b - a) / maxStep;
    double pieces = 1;
    if (std::isfinite(ratio) && ratio > 0) pieces = std::min(std::ceil(ratio), kMaxDensifyPieces);
    auto count = static_cast<std::int64_t>(pieces);
    // The edge's end is left to the next edge, which starts there. A length of 10 with maxStep 4
    // makes ceil(2.5) = 3 pieces, starting at 0, 3.33 and 6.67.
    for (std::int64_t j = 0; j < count; ++j)
      out.push_back(a + (static_cast<double>(j) / pieces) * (b - a));
  }
  // The last point of an open line starts no edge, so the loop has not added it.
  if (!closed) out.push_back(points[n - 1]);
  return out;
}

void markSimplified(std::span<const Vec2> points, std::size_t first, std::size_t last,
                    double tolerance, std::vector<bool>& keep) {
  // A stack of ranges instead of recursion keeps long lines from using up the call stack; their
  // order does not affect the flags.
  std::vector<std::pair<std::size_t, std::size_t>> ranges{{first, last}};
  while (!ranges.empty()) {
    auto [s, e] = ranges.back();
    ranges.pop_back();
    if (e <= s + 1) continue;
    Vec2 a = points[s];
    Vec2 b = points[e];
    double best = 0;
    std::size_t k = 0;
    for (std::size_t i = s + 1; i < e; ++i) {
      double d = distToSegment(a, b, points[i]);
      if (d > best) {
        best = d;
        k = i;
      }
    }
    // Interior indices start at 1 or more, so k = 0 means that no point lies off the chord.
    if (k != 0 && best > tolerance) {
      keep[k] = true;
      // Each half is measured against its own chord. For (0, 0), (1, 0.1), (2, 3), (3, 0) at
      // tolerance 0.5, (2, 3) is kept first; (1, 0.1), only 0.1 from the first chord, is 0.78 from
      // the new one and stays too.
      ranges.emplace_back(s, k);
      ranges.emplace_back(k, e);
    }
  }
}

Polyline simplifyPolyline(std::span<const Vec2> points, double tolerance) {
  std::size_t n = points.size();
  if (n < 3) return Polyline(points.begin(), points.end());
  std::vector<bool> keep(n, false);
  keep[0] = keep[n - 1] = true;
  markSimplified(points, 0, n - 1, tolerance, keep);
  Polyline out;
  for (std::size_t i = 0; i < n; ++i)
    if (keep[i]) out.push_back(points[i]);
  return out;
}

Polyline simplifyRing(std::span<const Vec2> ring, double tolerance) {
  std::size_t n = ring.size();
  Polyline unchanged(ring.begin(), ring.end());
  if (n < 4 || tolerance <= 0) return unchanged;
  std::size_t k = 0;
  double best = 0;
  for (std::size_t i = 1; i < n; ++i) {
    double d = lengthSquared(ring[i] - ring[0]);
    if (d > best) {
      best = d;
      k = i;
    }
  }
  if (k == 0) return unchanged;  // every point on the first one

  Polyline first(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(k) + 1);
  Polyline second(ring.begin() + static_cast<std::ptrdiff_t>(k), ring.end());
  second.push_back(ring[0]);
  first = simplifyPolyline(first, tolerance);
  second = simplifyPolyline(second, tolerance);
  // Both halves hold both split points, so each gives up its last one here. With n = 8 and k = 4
  // the halves start with 5 points each and, if nothing is dropped, join to 4 + 4 = 8.
  Polyline out(first.begin(), first.end() - 1);
  out.insert(out.end(), second.begin(), second.end() - 1);
  return out.size() < 3 ? unchanged : out;
}

}  // namespace torlen
