/*
 * Samples drawn sections into evenly spaced heights and measures points against rails, giving the
 * distance to a rail and the fraction of its length reached. newRailIndex prepares a rail once,
 * with a segment grid for nearest lookups and, when corners or lengths are wanted, a sorted table
 * from point to vertex number. A query takes its hit from railNearest and hands it with the same
 * point to railDistanceOf or railParameterOf, so one lookup can serve both.
 */
#include <algorithm>
#include <cmath>

#include "base/constants.h"
#include "relief/builders/builders_steps.h"

namespace torlen {
namespace {

// A vertex is a corner when the direction turns by 10 to 150 degrees.
constexpr double kRailCornerMin = 0.17453292519943295;
constexpr double kRailCornerMax = 2.6179938779914944;

bool railPointLess(const std::pair<Vec2, std::int64_t>& a, const std::pair<Vec2, std::int64_t>& b) {
  return a.first.x < b.first.x || (a.first.x == b.first.x && a.first.y < b.first.y);
}

// The vertex number of an exact vertex point, or -1.
std::int64_t railVertexNumber(const RailIndex& rail, Vec2 p) {
  const std::pair<Vec2, std::int64_t> key{p, 0};
  const auto it =
      std::lower_bound(rail.vertexTable.begin(), rail.vertexTable.end(), key, railPointLess);
  if (it == rail.vertexTable.end() || !(it->first == p)) return -1;
  return it->second;
}

}  // namespace

// Heights are taken at the centres of n equal slices: width 8 and n = 4 give x offsets 1, 3, 5 and
// 7. Fewer than two points return a default profile; a section that is too narrow returns its
// width with the samples left at 0.
SectionProfile sectionProfile(const Path& section, std::int64_t n) {
  SectionProfile s;
  const Polyline pts = flattenPath(section, 0.01);
  if (pts.size() < 2) return s;
  double minX = kInf, minY = kInf, maxX = -kInf;
  for (const Vec2& p : pts) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
  }
  s.width = maxX - minX;
  const std::int64_t count = std::max<std::int64_t>(n, 0);
  s.samples.assign(static_cast<std::size_t>(count), 0.0);
  if (!(s.width > 1e-9)) return s;
  const std::size_t segments = section.closed ? pts.size() : pts.size() - 1;
  const Vec2 first = pts.front();
  const Vec2 last = pts.back();
  const double slice = s.width / static_cast<double>(count);
  for (std::int64_t j = 0; j < count; ++j) {
    const double x = minX + (static_cast<double>(j) + 0.5) / static_cast<double>(count) * s.width;
    double y = -kInf;
    bool offered = false;
    for (std::size_t i = 0; i < segments; ++i) {
      const Vec2 a = pts[i];
      const Vec2 b = pts[(i + 1) % pts.size()];
      if (std::abs(b.x - a.x) >= 1e-12) {
        const double t = (x - a.x) / (b.x - a.x);
        // The slack lets a sample that falls on a joint be claimed despite rounding. Where several
        // segments cross x the highest wins, so an overhang is read from its top.
        if (t >= -1e-9 && t <= 1.000000001) {
          y = std::max(y, a.y + (b.y - a.y) * t);
          offered = true;
        }
      } else if (std::abs(a.x - x) <= slice) {
        // An upright segment has no single height at x, so it offers both ends to samples within
        // one slice: at offset 4 with slice 2 it reaches the samples at 3 and 5 but not 1 or 7.
        y = std::max({y, a.y, b.y});
        offered = true;
      }
    }
    if (!offered) y = x < (first.x + last.x) / 2 ? first.y : last.y;
    // An open section is measured from the straight line between its ends, a closed one from its
    // lowest point. Ends at (0, 0) and (10, 2) give base 1 at x = 5, so y = 4 yields 3; a dip
    // below the line yields a negative sample.
    double base = minY;
    if (!section.closed) {
      base = std::abs(last.x - first.x) < 1e-12
                 ? std::min(first.y, last.y)
                 : first.y + (last.y - first.y) *
                                 std::clamp((x - first.x) / (last.x - first.x), 0.0, 1.0);
    }
    s.samples[static_cast<std::size_t>(j)] = y - base;
  }
  for (double v : s.samples) s.maxHeight = std::max(s.maxHeight, v);
  return s;
}

std::pair<double, double> sectionSize(const Path& section) {
  const SectionProfile s = sectionProfile(section, 64);
  return {s.width, s.maxHeight};
}

double sampleProfile(std::span<const double> samples, double x) {
  if (samples.empty()) return 0;
  const auto n = static_cast<std::int64_t>(samples.size());
  // fmin and fmax take a NaN fraction to 0.
  const double pos = static_cast<double>(n) * std::fmin(std::fmax(x, 0.0), 1.0) - 0.5;
  // Samples sit at slice centres: of 4 samples, x = 0.5 gives pos 1.5, midway between 1 and 2. At
  // x = 0 both i and f clamp to 0 and at x = 1 both i and i1 are 3, so the end samples hold flat.
  const std::int64_t i =
      std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(pos)), 0, n - 1);
  const std::int64_t i1 = std::min(i + 1, n - 1);
  const double f = std::clamp(pos - static_cast<double>(i), 0.0, 1.0);
  return samples[static_cast<std::size_t>(i)] * (1 - f) + samples[static_cast<std::size_t>(i1)] * f;
}

RailIndex newRailIndex(const Polyline& points, bool closed, bool sharp, double cell,
                       bool wantLengths) {
  RailIndex rail;
  rail.points = points;
  rail.closed = closed;
  rail.sharp = sharp;
  const std::size_t n = points.size();
  Polyline ring = points;
  if (!closed && n > 2) {
    // The ring is closed, so an open rail runs out and back to avoid a false segment from its last
    // point to its first: A B C D becomes A B C D C B.
    for (std::size_t i = n - 2; i >= 1; --i) ring.push_back(points[i]);
  }
  // Buckets of at least 4 cells, and no smaller than the mean segment: the nearest segment is
  // the same whatever the bucket, but a query scans every bucket within its distance, and the
  // cells of a wide sweep lie far from its rails.
  const double perimeter = polylineLength(ring, true);
  const double bucket =
      std::max(4 * cell, perimeter / static_cast<double>(std::max<std::size_t>(ring.size(), 1)));
  rail.grid = buildSegmentGrid(std::span<const Polyline>(&ring, 1), bucket);
  if (sharp || wantLengths) {
    rail.vertexTable.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      rail.vertexTable.emplace_back(points[i], static_cast<std::int64_t>(i));
    }
    // Of repeated points the last number entered stands.
    std::stable_sort(rail.vertexTable.begin(), rail.vertexTable.end(), railPointLess);
    std::vector<std::pair<Vec2, std::int64_t>> unique;
    for (std::size_t i = 0; i < rail.vertexTable.size(); ++i) {
      if (i + 1 < rail.vertexTable.size() &&
          rail.vertexTable[i + 1].first == rail.vertexTable[i].first) {
        continue;
      }
      unique.push_back(rail.vertexTable[i]);
    }
    rail.vertexTable = std::move(unique);
  }
  if (wantLengths) {
    rail.cumulative.assign(n, 0.0);
    for (std::size_t i = 1; i < n; ++i) {
      rail.cumulative[i] = rail.cumulative[i - 1] + length(points[i] - points[i - 1]);
    }
    // A closed square of side 2 has cumulative 0, 2, 4, 6 and total 8; the closing segment counts
    // only in total.
    rail.total = n > 0 ? rail.cumulative.back() : 0;
    if (closed && n > 1) rail.total += length(points.front() - points.back());
  }
  return rail;
}

// Returns a default RailCorner where no turn can be measured: at an open rail's ends, for an index
// out of range, on a rail of two points or fewer, or beside a point at the same spot.
RailCorner railCorner(const RailIndex& rail, std::int64_t i) {
  const auto n = static_cast<std::int64_t>(rail.points.size());
  if (n <= 2 || i < 0 || i >= n || (!rail.closed && (i == 0 || i == n - 1))) return {};
  const Vec2 p = rail.points[static_cast<std::size_t>(i)];
  const Vec2 din = p - rail.points[static_cast<std::size_t>((i + n - 1) % n)];
  const Vec2 dout = rail.points[static_cast<std::size_t>((i + 1) % n)] - p;
  const double lin = length(din);
  const double lout = length(dout);
  if (!(lin >= 1e-12) || !(lout >= 1e-12)) return {};
  RailCorner c;
  c.in = din / lin;
  c.out = dout / lout;
  const double turn = std::abs(std::atan2(cross(c.in, c.out), dot(c.in, c.out)));
  c.corner = turn >= kRailCornerMin && turn <= kRailCornerMax;
  return c;
}

GridHit railNearest(const RailIndex& rail, Vec2 q) {
  GridHit hit = gridNearestAny(rail.grid, q);
  // A segment and its copy on the way back are equally near; the lower number, the forward
  // one, wins. Rounding can make the copy measure nearer by an ulp, so it is mapped here: the
  // copy of forward segment k is segment 2n - 3 - k of the out-and-back ring.
  const auto n = static_cast<std::int64_t>(rail.points.size());
  // With 4 points, edges 3, 4 and 5 map to 2, 1 and 0; a negative edge stays negative.
  if (!rail.closed && hit.edge >= n - 1) hit.edge = 2 * n - 3 - hit.edge;
  return hit;
}

double railDistance(const RailIndex& rail, Vec2 q) {
  return railDistanceOf(rail, q, railNearest(rail, q));
}

// On the outer side of a sharp corner the larger distance to the lines of its two segments
// replaces the distance to the vertex, so lines of equal distance keep a pointed corner instead of
// rounding it.
double railDistanceOf(const RailIndex& rail, Vec2 q, const GridHit& hit) {
  if (!rail.sharp || hit.edge < 0) return hit.distance;
  const auto [a, b] = gridSegment(rail.grid, hit.edge);
  const Vec2 ab = b - a;
  const double len2 = lengthSquared(ab);
  if (len2 < 1e-18) return hit.distance;
  const double t = dot(q - a, ab) / len2;
  if (t > 0 && t < 1) return hit.distance;
  const Vec2 v = t <= 0 ? a : b;
  const std::int64_t i = railVertexNumber(rail, v);
  if (i < 0) return hit.distance;
  const RailCorner c = railCorner(rail, i);
  if (!c.corner) return hit.distance;
  const Vec2 w = q - v;
  // Here q lies past the end of the incoming segment and before the start of the outgoing one.
  // With in (1, 0), out (0, 1) and w (3, -4) the line distances are 4 and 3, so 4 is returned
  // where the vertex is 5 away.
  if (dot(w, c.in) >= 0 && dot(w, c.out) <= 0) {
    return std::max(std::abs(cross(c.in, w)), std::abs(cross(c.out, w)));
  }
  return hit.distance;
}

double railParameter(const RailIndex& rail, Vec2 q) {
  return railParameterOf(rail, q, railNearest(rail, q));
}

// Needs a rail built with wantLengths; without lengths or without a hit the result is 0.
double railParameterOf(const RailIndex& rail, Vec2 q, const GridHit& hit) {
  if (hit.edge < 0 || !(rail.total > 1e-12) || rail.cumulative.empty()) return 0;
  const auto [a, b] = gridSegment(rail.grid, hit.edge);
  const double len = length(b - a);
  const double t = len < 1e-12 ? 0.0 : std::clamp(dot(q - a, b - a) / (len * len), 0.0, 1.0);
  std::int64_t ia = railVertexNumber(rail, a);
  std::int64_t ib = railVertexNumber(rail, b);
  if (ia < 0 || ib < 0) ia = ib = 0;
  const auto n = static_cast<std::int64_t>(rail.points.size());
  const double* cum = rail.cumulative.data();
  double s = 0;
  // Vertex numbers one apart mean an ordinary segment, met forwards or backwards; the last two
  // branches measure on from cum[n - 1] along the closing segment. Halfway along the closing side
  // of a square of side 2 this gives (6 + 1) / 8 = 0.875.
  if (ib == ia + 1) {
    s = cum[ia] + t * len;
  } else if (ia == ib + 1) {
    s = cum[ib] + (1 - t) * len;
  } else if (ia == n - 1) {
    s = cum[n - 1] + t * len;
  } else {
    s = cum[n - 1] + (1 - t) * len;
  }
  return std::clamp(s / rail.total, 0.0, 1.0);
}

}  // namespace torlen
