/*
 * Finds the parameters where cutter paths, and optionally the path itself, cross a path, and takes
 * the path apart there. crossingParams flattens segments into pieces, intersects their straight
 * edges and refines hits on curves, giving ascending values i + t. smartCut and splitPathAt pass
 * such values to cutPathAt, which inserts vertices, and then copy vertex ranges out with subPath.
 * The values number the segments of the uncut path, so they must be used with the same path they
 * were computed from. No state is kept between calls.
 */
#include "geometry/edit/smart_cut.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "base/errors.h"
#include "geometry/edit/join_cut.h"
#include "geometry/edit/smart_cut_steps.h"
#include "geometry/path/path.h"

namespace torlen {
namespace {

// Besides the flattening, this sets how far refineCrossing lets a crossing move, so changing it
// changes both.
constexpr double kPieceTolerance = 0.002;
constexpr double kBoxMargin = 1e-6;

bool overlaps(const Rect& a, const Rect& b, double margin) {
  return a.minX <= b.maxX + margin && b.minX <= a.maxX + margin && a.minY <= b.maxY + margin &&
         b.minY <= a.maxY + margin;
}

// The negated comparison makes an arc with a NaN bulge count as straight, as well as one whose
// bulge is nearly zero.
bool isStraight(const Vertex& v) {
  return v.kind == skLine || (v.kind == skArc && !(std::abs(v.bulge) >= 1e-12));
}

// A box that holds every point of segment i, whatever the flattening: the
// arc's exact bounds or the Bezier's control points, grown for rounding.
Rect segmentHull(const Path& path, std::int64_t i) {
  const Vertex& a = path.verts[i];
  Vec2 b = nextVertexPoint(path, static_cast<int>(i));
  Rect r = rectFromCorners(a.p, b);
  if (a.kind == skArc && std::abs(a.bulge) >= 1e-12) r = unionRects(r, arcBounds(a.p, b, a.bulge));
  if (a.kind == skBezier) r = unionRects(r, rectFromCorners(a.c1, a.c2));
  // The relative part matters at large coordinates: at 1e9 it adds 0.001, where the fixed margin
  // alone would be close to the rounding of a double.
  double grow = kBoxMargin + 1e-12 * std::max({std::abs(r.minX), std::abs(r.minY), std::abs(r.maxX),
                                               std::abs(r.maxY)});
  return {r.minX - grow, r.minY - grow, r.maxX + grow, r.maxY + grow};
}

std::int64_t pieceSteps(const Path& path, std::int64_t i, double tol) {
  const Vertex& a = path.verts[i];
  Vec2 b = nextVertexPoint(path, static_cast<int>(i));
  double steps = 1;
  if (a.kind == skArc) {
    ArcInfo arc = arcFromBulge(a.p, b, a.bulge);
    // An infinite bulge would give an infinite radius and thousands of steps.
    if (arc.radius > 1e-12 && std::isfinite(a.bulge)) {
      // A chord spanning the angle 2 * half strays from its arc by radius * (1 - cos(half)), which
      // this sets equal to tol. With radius 1 and tol 0.002, half is about 0.0632, so a quarter
      // turn takes ceil(1.571 / 0.1265) = 13 steps. The clamp keeps acos defined for radii below
      // tol / 2, and the 0.001 floor on the angle bounds the count for huge radii.
      double half = std::acos(clampValue(1 - tol / arc.radius, -1, 1));
      steps = std::max(1.0, std::ceil(std::abs(arc.sweep) / std::max(2 * half, 0.001)));
    }
  } else if (a.kind == skBezier) {
    double hull = length(a.c1 - a.p) + length(a.c2 - a.c1) + length(b - a.c2);
    // The count grows with the square root of the control polygon's length: 0.5 units at tol 0.002
    // give ceil(sqrt(250)) = 16 steps. The lower limit of 4 also covers a polygon of length 0.
    steps = std::ceil(std::sqrt(hull / tol));
    if (std::isfinite(steps)) steps = clampValue(steps, 4, 2000);
  }
  // NaN or infinite bulges and control points: one step, never an undefined
  // conversion.
  if (!std::isfinite(steps)) return 1;
  return static_cast<std::int64_t>(steps);
}

}  // namespace

SegmentPiece segmentPiece(const Path& path, std::int64_t i, double tolerance) {
  if (i < 0 || i >= segmentCount(path)) throw IndexError("segment index outside the path");
  SegmentPiece piece;
  Vertex start = path.verts[i];
  Vertex end;
  end.p = nextVertexPoint(path, static_cast<int>(i));
  piece.segment.verts = {start, end};
  std::int64_t n = pieceSteps(path, i, tolerance);
  piece.points.reserve(n + 1);
  piece.params.reserve(n + 1);
  for (std::int64_t k = 0; k <= n; ++k) {
    double t = static_cast<double>(k) / static_cast<double>(n);
    // The end points are copied, not evaluated, so that pieces of neighbouring segments meet in
    // exactly the same point.
    Vec2 p = k == 0 ? start.p : k == n ? end.p : segmentPoint(path, i, t);
    piece.points.push_back(p);
    piece.params.push_back(t);
    piece.bounds = includePoint(piece.bounds, p);
  }
  return piece;
}

// Solves a0 + s dA = b0 + u dB by taking cross products, which removes one unknown at a time. For
// (0,0)-(4,0) and (1,-1)-(1,3), den is 16 and both numerators are 4, so s = u = 0.25, the point
// (1,0).
std::optional<std::pair<double, double>> intersectEdges(Vec2 a0, Vec2 a1, Vec2 b0, Vec2 b1) {
  Vec2 dA = a1 - a0, dB = b1 - b0;
  double lenA = length(dA), lenB = length(dB);
  double e = lenA * lenB;
  // den is lenA * lenB times the sine of the angle between the edges, so for long edges this is a
  // limit on the sine; for a length product up to 1 it is the absolute 1e-14.
  e = (e <= 1 || std::isnan(e)) ? 1e-14 : e * 1e-14;
  double den = cross(dA, dB);
  if (!(std::abs(den) >= e)) return std::nullopt;
  double s = cross(b0 - a0, dB) / den;
  double u = cross(b0 - a0, dA) / den;
  // Turns the distance 1e-7 into a parameter range. The value 1e5 is what the division gives at
  // length 1e-12, and it avoids dividing by zero.
  double slackA = lenA < 1e-12 ? 1e5 : 1e-7 / lenA;
  double slackB = lenB < 1e-12 ? 1e5 : 1e-7 / lenB;
  // Written so that a NaN parameter is no crossing.
  if (!(s >= -slackA && s <= 1 + slackA) || !(u >= -slackB && u <= 1 + slackB)) {
    return std::nullopt;
  }
  return std::pair{clampValue(s, 0, 1), clampValue(u, 0, 1)};
}

Vec2 segmentDerivative(const Path& path, std::int64_t i, double t) {
  const Vertex& a = path.verts[i];
  Vec2 b = nextVertexPoint(path, static_cast<int>(i));
  if (a.kind == skBezier) return bezierDerivative(a.p, a.c1, a.c2, b, t);
  if (isStraight(a)) return b - a.p;
  ArcInfo arc = arcFromBulge(a.p, b, a.bulge);
  if (!(arc.radius > 1e-12)) return b - a.p;
  // With t running evenly over the turn, the speed along an arc is constant and equals its length,
  // |sweep| * radius; the tangent supplies the direction.
  return std::abs(arc.sweep) * arc.radius * segmentTangent(path, i, t);
}

std::pair<double, double> refineCrossing(const Path& a, const Path& b, double c, double d) {
  const double c0 = c, d0 = d;
  const Vec2 start = segmentPoint(a, 0, c);
  for (int step = 0; step < 12; ++step) {
    Vec2 delta = segmentPoint(a, 0, c) - segmentPoint(b, 0, d);
    if (length(delta) < 1e-12) break;
    Vec2 da = segmentDerivative(a, 0, c), db = segmentDerivative(b, 0, d);
    double scale = length(da) * length(db);
    scale = (scale <= 1 || std::isnan(scale)) ? 1e-12 : scale * 1e-12;
    double det = cross(da, db);
    // Nearly parallel tangents leave the step undetermined, so the flattened estimate is returned
    // even after earlier steps have moved c and d.
    if (!(std::abs(det) >= scale)) return {c0, d0};
    // The linearised equation is da * dc - db * dd = rhs; crossing it with db gives the change of
    // c, crossing it with da the change of d. Clamping keeps both on their segments.
    Vec2 rhs = -delta;
    c = clampValue(c + cross(rhs, db) / det, 0, 1);
    d = clampValue(d - cross(da, rhs) / det, 0, 1);
  }
  Vec2 pa = segmentPoint(a, 0, c);
  // The flattened estimate lies up to about the flattening tolerance over the sine of the
  // crossing angle from the true crossing, so a shallow crossing may move further than a steep
  // one; further than that the refinement found another crossing.
  const double sine = std::abs(cross(normalisedOrZero(segmentDerivative(a, 0, c)),
                                     normalisedOrZero(segmentDerivative(b, 0, d))));
  // At a right angle the limit is 0.02 units, at sine 0.1 it is 0.008 / 0.1 = 0.08, and from sine
  // 0.008 down it is 1.
  const double reach = std::min(1.0, std::max(0.02, 4 * kPieceTolerance / std::max(sine, 1e-3)));
  if (length(pa - segmentPoint(b, 0, d)) <= 1e-7 && length(pa - start) <= reach) return {c, d};
  return {c0, d0};
}

void pieceCrossings(std::int64_t j, const SegmentPiece& a, const SegmentPiece& b, bool prevAdjacent,
                    bool nextAdjacent, std::vector<double>& out) {
  // Between two straight segments the edge intersection is already exact up to rounding, so
  // Newton's method is skipped.
  const bool refine = !(isStraight(a.segment.verts[0]) && isStraight(b.segment.verts[0]));
  for (std::size_t k = 0; k + 1 < a.points.size(); ++k) {
    Rect edge = rectFromCorners(a.points[k], a.points[k + 1]);
    if (!overlaps(edge, b.bounds, kBoxMargin)) continue;
    for (std::size_t e = 0; e + 1 < b.points.size(); ++e) {
      if (!overlaps(edge, rectFromCorners(b.points[e], b.points[e + 1]), kBoxMargin)) continue;
      auto hit = intersectEdges(a.points[k], a.points[k + 1], b.points[e], b.points[e + 1]);
      if (!hit) continue;
      // The hit is a fraction of one flattened edge and is mapped to the segment's own parameter:
      // 0.4 of the way between params 0.25 and 0.5 gives 0.35.
      double c = a.params[k] + hit->first * (a.params[k + 1] - a.params[k]);
      double d = b.params[e] + hit->second * (b.params[e + 1] - b.params[e]);
      if (refine) c = refineCrossing(a.segment, b.segment, c, d).first;
      // Tested after refinement, so that the flattening error does not decide whether a hit counts
      // as the shared vertex. On a closed path of two segments the neighbour is both previous and
      // next, and both ends are dropped.
      if (prevAdjacent && c <= 1e-4) continue;
      if (nextAdjacent && c >= 0.9999) continue;
      out.push_back(static_cast<double>(j) + c);
    }
  }
}

// Hits are collected segment by segment and may repeat, for instance where a crossing falls on a
// point shared by two flattened edges; the sort and merge at the end reduce them to one value
// each.
std::vector<double> crossingParams(const Path& path, std::span<const Path> cutters,
                                   bool selfCrossings) {
  const std::int64_t m = segmentCount(path);
  if (m == 0) return {};
  std::vector<SegmentPiece> own;
  own.reserve(m);
  Rect all;
  for (std::int64_t j = 0; j < m; ++j) {
    own.push_back(segmentPiece(path, j, kPieceTolerance));
    all = unionRects(all, own.back().bounds);
  }
  // Only cutter segments that can reach the path are flattened; the pieces
  // are sorted by their left edge so each path piece scans the few that start
  // before its right edge.
  std::vector<SegmentPiece> others;
  for (const Path& cutter : cutters) {
    const std::int64_t count = segmentCount(cutter);
    for (std::int64_t i = 0; i < count; ++i) {
      if (!overlaps(segmentHull(cutter, i), all, kBoxMargin)) continue;
      SegmentPiece piece = segmentPiece(cutter, i, kPieceTolerance);
      // The flattened bounds can be tighter than the hull, so this drops more. It also fails for
      // NaN bounds, which keeps them out of the sort below, where they would break the ordering.
      if (overlaps(piece.bounds, all, kBoxMargin)) others.push_back(std::move(piece));
    }
  }
  std::sort(others.begin(), others.end(), [](const SegmentPiece& p, const SegmentPiece& q) {
    return p.bounds.minX < q.bounds.minX;
  });

  std::vector<double> found;
  for (std::int64_t j = 0; j < m; ++j) {
    const SegmentPiece& a = own[j];
    if (isEmpty(a.bounds)) continue;
    for (const SegmentPiece& b : others) {
      // Relies on the order by left edge: once one piece starts too far right, so do those after
      // it.
      if (b.bounds.minX > a.bounds.maxX + kBoxMargin) break;
      if (overlaps(a.bounds, b.bounds, kBoxMargin)) pieceCrossings(j, a, b, false, false, found);
    }
    if (!selfCrossings) continue;
    const std::int64_t prev = path.closed ? (j + m - 1) % m : j - 1;
    const std::int64_t next = path.closed ? (j + 1) % m : j + 1;
    for (std::int64_t l = 0; l < m; ++l) {
      if (l == j || !overlaps(a.bounds, own[l].bounds, kBoxMargin)) continue;
      pieceCrossings(j, a, own[l], l == prev, l == next, found);
    }
  }

  std::sort(found.begin(), found.end());
  const double md = static_cast<double>(m);
  std::vector<double> kept;
  auto nearKept = [&](double v) {
    auto at = std::lower_bound(kept.begin(), kept.end(), v);
    if (at != kept.end() && std::abs(*at - v) <= 1e-5) return true;
    return at != kept.begin() && std::abs(*(at - 1) - v) <= 1e-5;
  };
  for (double v : found) {
    if (path.closed) {
      // The end of the last segment is the start vertex on a closed path. This 0 comes after
      // larger values, which is why kept is filled by sorted insertion and not by appending.
      if (v >= md - 1e-9) v = 0;
    } else if (v <= 1e-6 || v >= md - 1e-6) {
      continue;
    }
    // The shifted tests merge across the seam: with 4 segments, 3.999995 is compared as -0.000005
    // and merges with a kept 0.
    if (nearKept(v) || (path.closed && (nearKept(v - md) || nearKept(v + md)))) continue;
    kept.insert(std::lower_bound(kept.begin(), kept.end(), v), v);
  }
  return kept;
}

// Works from the largest parameter down, so an inserted vertex does not renumber the segments
// still to be split. Non-finite values are dropped, and values beyond the ends settle on the first
// or last vertex.
CutPath cutPathAt(const Path& path, std::span<const double> params) {
  CutPath out{path, {}};
  const std::int64_t m = segmentCount(path);
  if (m == 0) return out;
  std::vector<double> order;
  for (double v : params) {
    if (std::isfinite(v)) order.push_back(v);
  }
  // For 2.25 and 2.75, segment 2 is split at 0.75 first and its remaining front part then at 0.25
  // / 0.75 = 1/3. The second split also lands at vertex 3, so the first cut moves to 4 and the
  // cuts are 3 and 4.
  std::sort(order.begin(), order.end(), std::greater<>());
  std::int64_t prevSegment = -1;
  double prevU = 0;
  for (double v : order) {
    auto i = static_cast<std::int64_t>(clampValue(std::floor(v), 0, static_cast<double>(m - 1)));
    double u = v - static_cast<double>(i);
    double t = u;
    // The part of segment i before the last split spans [0, prevU] of it.
    if (i == prevSegment) t = prevU > 1e-12 ? u / prevU : 0;
    std::size_t before = out.path.verts.size();
    std::int64_t h = splitSegmentAt(out.path, i, t);
    if (out.path.verts.size() > before) {
      for (std::int64_t& c : out.cuts) {
        if (c >= h) ++c;
      }
      prevSegment = i;
      prevU = u;
    }
    out.cuts.push_back(h);
  }
  std::sort(out.cuts.begin(), out.cuts.end());
  // Equal parameters, or ones close to the same vertex, return that vertex without inserting
  // anything, so an index can occur twice.
  out.cuts.erase(std::unique(out.cuts.begin(), out.cuts.end()), out.cuts.end());
  return out;
}

// Segment s starts at vertex s, so a cut at s itself begins the section. With cuts 2 and 5 on a
// closed path, s = 3 gives 2 to 5, while s = 1 and s = 5 both give 5 to 2, across the start
// vertex.
CutSection sectionAround(std::span<const std::int64_t> cuts, std::int64_t n, std::int64_t s,
                         bool closed) {
  auto after = std::upper_bound(cuts.begin(), cuts.end(), s);
  if (closed) {
    // One cut opens a loop but does not divide it, so there is no smaller section to take out.
    if (cuts.size() < 2) return {0, 0, true};
    std::int64_t from = after == cuts.begin() ? cuts.back() : *(after - 1);
    std::int64_t to = after == cuts.end() ? cuts.front() : *after;
    return {from, to, false};
  }
  std::int64_t from = after == cuts.begin() ? 0 : *(after - 1);
  std::int64_t to = after == cuts.end() ? n - 1 : *after;
  return {from, to, from == 0 && to == n - 1};
}

SmartCutResult smartCut(const Path& path, std::span<const double> params, Vec2 point) {
  CutPath cp = cutPathAt(path, params);
  // The nearest point is looked up on the cut path, so that hit.segment and cp.cuts use the same
  // numbering.
  PathHit hit = closestPointOnPath(cp.path, point, kPieceTolerance);
  const auto n = static_cast<std::int64_t>(cp.path.verts.size());
  CutSection section = sectionAround(cp.cuts, n, hit.segment, cp.path.closed);
  SmartCutResult out;
  if (section.whole) {
    out.removed = std::move(cp.path);
    return out;
  }
  out.removed = subPath(cp.path, section.from, section.to);
  if (cp.path.closed) {
    out.kept.push_back(subPath(cp.path, section.to, section.from));
  } else {
    // Without these two checks a section reaching an end would leave a piece of a single vertex.
    if (section.from > 0) out.kept.push_back(subPath(cp.path, 0, section.from));
    if (section.to < n - 1) out.kept.push_back(subPath(cp.path, section.to, n - 1));
  }
  return out;
}

Path smartCutSection(const Path& path, std::span<const double> params, Vec2 point) {
  return smartCut(path, params, point).removed;
}

std::vector<Path> splitPathAt(const Path& path, std::span<const double> params) {
  CutPath cp = cutPathAt(path, params);
  if (cp.cuts.empty()) return {std::move(cp.path)};
  const auto n = static_cast<std::int64_t>(cp.path.verts.size());
  const auto& cuts = cp.cuts;
  std::vector<Path> out;
  if (!cp.path.closed) {
    std::int64_t l = 0;
    for (std::int64_t c : cuts) {
      // Skips a cut at vertex 0, which would give a piece without segments.
      if (l < c) {
        out.push_back(subPath(cp.path, l, c));
        l = c;
      }
    }
    if (l < n - 1) out.push_back(subPath(cp.path, l, n - 1));
    return out;
  }
  if (cuts.size() == 1) return {subPath(cp.path, cuts[0], cuts[0])};
  for (std::size_t j = 1; j <= cuts.size(); ++j) {
    // The modulo joins the last cut to the first: cuts 1, 3 and 6 give 1 to 3, 3 to 6 and 6 to 1.
    out.push_back(subPath(cp.path, cuts[j - 1], cuts[j % cuts.size()]));
  }
  return out;
}

}  // namespace torlen
