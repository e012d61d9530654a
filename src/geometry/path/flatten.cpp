#include "geometry/path/flatten.h"

#include <cmath>

#include "geometry/path/arc.h"
#include "geometry/path/path_build.h"

namespace torlen {

namespace {

constexpr double kMinArcStep = 1e-4;
constexpr double kMaxArcPieces = 4096;
constexpr int kMaxBezierDepth = 16;

// Distance of c from the chord p0p3 as a segment: from its line where c
// projects inside the chord, from the nearer end elsewhere.
double chordDistance(Vec2 p0, Vec2 chord, double chordLength2, Vec2 c) {
  Vec2 v = c - p0;
  double t = dot(v, chord) / chordLength2;
  if (t >= 0 && t <= 1) return std::abs(cross(v, chord)) / std::sqrt(chordLength2);
  return t < 0 ? length(v) : length(v - chord);
}

// A piece is flat when both control points lie within tolerance of its chord
// segment; the whole piece, inside their convex hull, then does too. Measuring
// from the chord's infinite line instead would pass control points that run
// past an end and lose the part of the curve beyond it.
bool isFlat(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3, double tol) {
  Vec2 chord = p3 - p0;
  double chordLength2 = lengthSquared(chord);
  if (chordLength2 < 1e-18)
    return tol > 0 && tol * tol > lengthSquared(c1 - p0) && tol * tol > lengthSquared(c2 - p0);
  // NaN fails these comparisons, so NaN input halves to the full depth.
  return chordDistance(p0, chord, chordLength2, c1) <= tol &&
         chordDistance(p0, chord, chordLength2, c2) <= tol;
}

void flattenPiece(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3, double tol, int depth, Polyline& out,
                  const ChordOnlyFn* chordOnly) {
  if (depth >= kMaxBezierDepth || isFlat(p0, c1, c2, p3, tol) ||
      (chordOnly && (*chordOnly)(p0, c1, c2, p3))) {
    out.push_back(p3);
    return;
  }
  Vec2 m01 = (p0 + c1) * 0.5;
  Vec2 m12 = (c1 + c2) * 0.5;
  Vec2 m23 = (c2 + p3) * 0.5;
  Vec2 m012 = (m01 + m12) * 0.5;
  Vec2 m123 = (m12 + m23) * 0.5;
  Vec2 mid = (m012 + m123) * 0.5;
  flattenPiece(p0, m01, m012, mid, tol, depth + 1, out, chordOnly);
  flattenPiece(mid, m123, m23, p3, tol, depth + 1, out, chordOnly);
}

Polyline flattenPathPieces(const Path& path, double tolerance, const ChordOnlyFn* chordOnly) {
  Polyline out;
  const std::vector<Vertex>& verts = path.verts;
  if (verts.empty()) return out;
  out.push_back(verts[0].p);
  int segments = segmentCount(path);
  for (int i = 0; i < segments; ++i) {
    const Vertex& v = verts[i];
    Vec2 b = verts[(i + 1) % verts.size()].p;
    if (v.kind == skArc)
      flattenArc(v.p, b, v.bulge, tolerance, out, false);
    else if (v.kind == skBezier)
      flattenPiece(v.p, v.c1, v.c2, b, tolerance, 0, out, chordOnly);
    else
      out.push_back(b);
  }
  if (path.closed && out.size() > 1 && equalWithin(out.back(), out[0], 1e-9)) out.pop_back();
  return out;
}

}  // namespace

void flattenArc(Vec2 a, Vec2 b, double bulge, double tolerance, Polyline& out, bool includeStart) {
  if (includeStart) out.push_back(a);
  if (std::abs(bulge) < 1e-12) {
    out.push_back(b);
    return;
  }
  ArcInfo arc = arcFromBulge(a, b, bulge);
  double count = 1;
  if (!(tolerance >= arc.radius)) {
    // The step whose chord sags exactly tolerance below the arc. Zero, negative
    // and NaN tolerances (and NaN radii) all end at the floor.
    double step = 2 * std::acos(1 - tolerance / arc.radius);
    if (!(step >= kMinArcStep)) step = kMinArcStep;
    count = std::ceil(std::abs(arc.sweep) / step);
    if (!(count >= 1)) count = 1;
    if (count > kMaxArcPieces) count = kMaxArcPieces;
  }
  int pieces = static_cast<int>(count);
  for (int i = 1; i < pieces; ++i) {
    double angle = arc.startAngle + (i / count) * arc.sweep;
    out.push_back(pointOnCircle(arc.center, arc.radius, angle));
  }
  out.push_back(b);  // exactly, so that consecutive segments join
}

void flattenBezier(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3, double tolerance, Polyline& out,
                   bool includeStart) {
  if (includeStart) out.push_back(p0);
  flattenPiece(p0, c1, c2, p3, tolerance, 0, out, nullptr);
}

Polyline flattenPath(const Path& path, double tolerance) {
  return flattenPathPieces(path, tolerance, nullptr);
}

Polyline flattenPathWithin(const Path& path, double tolerance, const ChordOnlyFn& chordOnly) {
  return flattenPathPieces(path, tolerance, &chordOnly);
}

}  // namespace torlen
