/*
 * Replaces path corners with fillets, chamfers or circular notches, and turns a fillet back into a
 * sharp corner. cornerFeature checks the corner and the size, then hands over to one maker, which
 * finds a cut parameter on each side; replaceCorner trims both sides and puts the new segment
 * between them. Parameters follow the path's direction, so the corner lies at 1 on incoming side a
 * and at 0 on outgoing side b. A size that does not fit is lowered and the result marked as
 * reduced. Input paths are left unchanged, and results carry their own copy.
 */
#include "geometry/edit/corner_features.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "base/constants.h"
#include "geometry/edit/corner_features_steps.h"
#include "geometry/edit/join_cut.h"
#include "geometry/path/path.h"

namespace torlen {
namespace {

// In radians. A turn of no more than this counts as smooth, not as a corner.
constexpr double kOneDegree = 0.017453292519943295;
constexpr double kTwoDegrees = 0.03490658503988659;

Vertex plainVertex(Vec2 p) {
  Vertex v;
  v.p = p;
  return v;
}

CornerResult failure(const Path& path, const char* message) {
  CornerResult out;
  out.path = path;
  out.message = message;
  return out;
}

// The signed turn from one direction to the other, positive anticlockwise and at most pi in size.
// The vectors need not have unit length.
double angleBetween(Vec2 from, Vec2 to) { return std::atan2(cross(from, to), dot(from, to)); }

bool isLine(const Vertex& v) {
  // An arc with almost no bulge counts as straight; the negated comparison puts a NaN bulge here
  // too.
  return v.kind == skLine || (v.kind == skArc && !(std::abs(v.bulge) >= 1e-12));
}

// The offset of side i by rho to the inside of the turn.
Vec2 insidePoint(const Path& path, std::int64_t i, double t, double sideSign, double rho) {
  return segmentPoint(path, i, t) + sideSign * rho * leftNormal(segmentTangent(path, i, t));
}

// Central difference of insidePoint, kept inside [0, 1].
Vec2 insideDerivative(const Path& path, std::int64_t i, double t, double sideSign, double rho) {
  // At either end of the segment this becomes a one-sided difference, so the divisor is the actual
  // distance between hi and lo. t has to lie in [0, 1], which keeps that distance above zero.
  double hi = std::min(t + 1e-6, 1.0), lo = std::max(t - 1e-6, 0.0);
  return (insidePoint(path, i, hi, sideSign, rho) - insidePoint(path, i, lo, sideSign, rho)) /
         (hi - lo);
}

struct Tangents {
  double tA = 0, tB = 0;
};

// Where a fillet of radius rho touches sides a and b: their inside offsets
// meet at its centre.
std::optional<Tangents> solveFillet(const Path& path, const CornerSides& sides, double turn,
                                    double lengthA, double lengthB, double rho) {
  const double s = turn > 0 ? 1 : -1;
  // The distance from the corner to the tangent points if both sides are straight. A 90-degree
  // turn gives d = rho, so radius 2 on sides of length 10 starts at tA = 0.8 and tB = 0.2. For
  // curved sides this is only the first guess.
  double d = rho / std::max(std::tan((kPi - std::abs(turn)) * 0.5), 1e-9);
  double tA = clampValue(1 - d / std::max(lengthA, 1e-12), 0.02, 0.999);
  double tB = clampValue(d / std::max(lengthB, 1e-12), 0.001, 0.98);
  for (int step = 0; step < 40; ++step) {
    Vec2 delta = insidePoint(path, sides.a, tA, s, rho) - insidePoint(path, sides.b, tB, s, rho);
    if (length(delta) < 1e-10) break;
    Vec2 ja = insideDerivative(path, sides.a, tA, s, rho);
    Vec2 jb = insideDerivative(path, sides.b, tB, s, rho);
    double det = cross(ja, jb);
    // Parallel offsets have no single crossing to step towards; a NaN determinant also ends here.
    if (!(std::abs(det) >= 1e-14)) return std::nullopt;
    Vec2 rhs = -delta;
    // One Newton step by Cramer's rule, solving ja * dA - jb * dB = -delta for the changes in tA
    // and tB.
    tA = clampValue(tA + cross(rhs, jb) / det, -0.5, 1.5);
    tB = clampValue(tB - cross(ja, rhs) / det, -0.5, 1.5);
    if (tA < 0 || tA > 1 || tB < 0 || tB > 1) {
      tA = clampValue(tA, 0, 1);
      tB = clampValue(tB, 0, 1);
    }
  }
  Vec2 gap = insidePoint(path, sides.a, tA, s, rho) - insidePoint(path, sides.b, tB, s, rho);
  // The loop can also end by running out of steps, so the gap is measured again, with a looser
  // limit than the loop's own.
  if (!(length(gap) <= 1e-7)) return std::nullopt;
  // Both tangent points must fall strictly inside their sides. A fillet that would use up a whole
  // side is refused, which makes filletCorner try a smaller radius.
  if (!(tA > 1e-9 && tA < 0.999999999 && tB > 1e-9 && tB < 0.999999999)) return std::nullopt;
  return Tangents{tA, tB};
}

// Where side i leaves the circle, searching away from the corner: 1 on the
// incoming side (0 on the outgoing one) when it never enters, -1 when it stays
// inside to its far end.
double notchExit(const Path& path, std::int64_t i, bool fromEnd, Vec2 centre, double rho) {
  auto outside = [&](double t) { return length(segmentPoint(path, i, t) - centre) - rho; };
  // The circle passes through the corner itself, where the distance test would hang on rounding,
  // so the search starts just beside it.
  double inside = fromEnd ? 0.999999 : 1e-6;
  if (!(outside(inside) < -1e-9)) return fromEnd ? 1 : 0;
  for (int j = 1; j <= 400; ++j) {
    double t = fromEnd ? 1 - j / 400.0 : j / 400.0;
    if (outside(t) >= 0) {
      double out = t;
      // The first sample outside brackets the crossing, and halving narrows it. out stays on or
      // outside the circle throughout, and inside stays within it.
      for (int k = 0; k < 60; ++k) {
        double mid = (inside + out) / 2;
        (outside(mid) >= 0 ? out : inside) = mid;
      }
      return out;
    }
    inside = t;
  }
  return -1;
}

}  // namespace

CornerSides cornerSegments(const Path& path, std::int64_t k) {
  const auto n = static_cast<std::int64_t>(path.verts.size());
  if (k < 0 || k >= n) return {};
  if (path.closed) {
    if (n <= 1) return {};
    // On a closed path of 4 vertices, vertex 0 lies between segments 3 and 0. The end vertices of
    // an open path have no second side and give an invalid result.
    return {true, (k + n - 1) % n, k};
  }
  if (k == 0 || k == n - 1) return {};
  return {true, k - 1, k};
}

double cornerTurnAngle(const Path& path, std::int64_t k) {
  CornerSides sides = cornerSegments(path, k);
  if (!sides.valid) return 0;
  return angleBetween(segmentTangent(path, sides.a, 1), segmentTangent(path, sides.b, 0));
}

bool isCornerVertex(const Path& path, std::int64_t k) {
  return std::abs(cornerTurnAngle(path, k)) > kOneDegree;
}

bool isFilletArc(const Path& path, std::int64_t i) {
  const std::int64_t segments = segmentCount(path);
  const auto n = static_cast<std::int64_t>(path.verts.size());
  if (i < 0 || i >= segments) return false;
  if (path.verts[i].kind != skArc || isLine(path.verts[i])) return false;
  std::int64_t a = path.closed ? (i + n - 1) % n : i - 1;
  std::int64_t d = path.closed ? (i + 1) % n : i + 1;
  // Both neighbours must exist and differ from the arc itself, so the first or last segment of an
  // open path never qualifies.
  if (a < 0 || d >= segments || a == i || d == i) return false;
  if (!isLine(path.verts[a]) || !isLine(path.verts[d])) return false;
  Vec2 lineIn = segmentTangent(path, a, 1), lineOut = segmentTangent(path, d, 0);
  // The arc has to meet both lines within two degrees, and the lines must differ in direction, or
  // there would be no corner to restore.
  return std::abs(angleBetween(lineIn, segmentTangent(path, i, 0))) < kTwoDegrees &&
         std::abs(angleBetween(segmentTangent(path, i, 1), lineOut)) < kTwoDegrees &&
         std::abs(angleBetween(lineIn, lineOut)) > kOneDegree;
}

Vertex arcVertexAround(Vec2 start, Vec2 end, Vec2 centre, double turn) {
  // The raw difference can have the wrong sign, because atan2 jumps at pi. From 170 to -170
  // degrees it is -340; for a positive turn the loop below makes that 20.
  double e = std::atan2(end.y - centre.y, end.x - centre.x) -
             std::atan2(start.y - centre.y, start.x - centre.x);
  if (turn > 0) {
    while (e <= 0) e += 2 * kPi;
    while (e > 2 * kPi) e -= 2 * kPi;
  } else {
    while (e >= 0) e -= 2 * kPi;
    while (e < -2 * kPi) e += 2 * kPi;
  }
  Vertex v = plainVertex(start);
  v.kind = skArc;
  v.bulge = bulgeFromSweep(e);
  return v;
}

std::pair<Vertex, Vertex> splitVertexPair(const Vertex& vertex, Vec2 endPoint, double t) {
  Path pair;
  pair.verts = {vertex, plainVertex(endPoint)};
  splitSegmentAt(pair, 0, t);
  // With a third vertex present, the first two start the two halves of the segment. Otherwise no
  // split took place: near the end the whole segment is the first half, and in the remaining case
  // it is the second half behind a bare start point.
  if (pair.verts.size() == 3) return {pair.verts[0], pair.verts[1]};
  if (t >= 0.999999) return {vertex, plainVertex(endPoint)};
  return {plainVertex(vertex.p), vertex};
}

Path replaceCorner(const Path& path, std::int64_t k, std::int64_t a, double tA, double tB,
                   const Vertex& cornerVertex) {
  Path out = path;
  // Of the four pieces, a1 and b2 are the parts of the sides that survive. a2 supplies only the
  // point where the feature starts, and b1 is dropped.
  auto [a1, a2] = splitVertexPair(path.verts[a], path.verts[k].p, tA);
  auto [b1, b2] = splitVertexPair(path.verts[k], nextVertexPoint(path, static_cast<int>(k)), tB);
  out.verts[a] = a1;
  Vertex& feature = out.verts[k];
  feature = cornerVertex;
  feature.p = a2.p;
  // Inserting comes last because it invalidates the feature reference and shifts later indices; a
  // lies after k when the corner is vertex 0 of a closed path. The path grows by one vertex.
  out.verts.insert(out.verts.begin() + k + 1, b2);
  return out;
}

double paramAtDistance(const Path& path, std::int64_t i, double dist, bool fromEnd) {
  double total = segmentLength(path, i);
  // A side of no length is used up by whatever distance is asked, so the answer is its far end.
  if (total <= 1e-12) return fromEnd ? 0 : 1;
  // Lines and arcs are treated as having a parameter proportional to length: 2 back from the end
  // of a side of length 10 gives 0.8. Beziers are walked in 200 chords instead.
  if (path.verts[i].kind != skBezier) {
    double d = clampValue(dist / total, 0, 1);
    return fromEnd ? 1 - d : d;
  }
  double sum = 0;
  Vec2 last = segmentPoint(path, i, fromEnd ? 1 : 0);
  for (int j = 1; j <= 200; ++j) {
    double t = fromEnd ? 1 - j / 200.0 : j / 200.0;
    Vec2 p = segmentPoint(path, i, t);
    double chord = length(p - last);
    if (sum + chord >= dist) {
      // The last chord overshot, so the unused share of one 0.005 step is taken back. With sum
      // 1.9, chord 0.2 and dist 2, half the chord is left over and back is 0.0025.
      double back = (1 - (dist - sum) / std::max(chord, 1e-12)) * 0.005;
      return fromEnd ? t + back : t - back;
    }
    sum += chord;
    last = p;
  }
  return fromEnd ? 0 : 1;
}

// The corner replaced by the arc from side a's point at tA to side b's at tB; the feature is
// the arc and its end.
CornerResult arcCornerResult(const Path& path, std::int64_t k, const CornerSides& sides,
                             const Tangents& at, const Vertex& arc, double rho, bool reduced) {
  CornerResult out;
  out.ok = true;
  out.reduced = reduced;
  out.sizeUsed = rho;
  out.path = replaceCorner(path, k, sides.a, at.tA, at.tB, arc);
  out.feature.verts = {arc, plainVertex(segmentPoint(path, sides.b, at.tB))};
  return out;
}

CornerResult filletCorner(const Path& path, std::int64_t k, double radius) {
  CornerSides sides = cornerSegments(path, k);
  if (!sides.valid) return failure(path, "Not a corner");
  const double turn = cornerTurnAngle(path, k);
  const double lengthA = segmentLength(path, sides.a), lengthB = segmentLength(path, sides.b);
  double rho = radius;
  bool reduced = false;
  std::optional<Tangents> at = solveFillet(path, sides, turn, lengthA, lengthB, rho);
  if (!at) {
    // Bisects for the largest radius that fits, assuming that smaller ones fit once a larger one
    // does. at is replaced together with lo, so the two always belong to each other. Forty
    // halvings of a radius of 10 leave an interval of about 1e-11.
    double lo = 0, hi = radius;
    for (int step = 0; step < 40; ++step) {
      double mid = (lo + hi) / 2;
      if (auto found = solveFillet(path, sides, turn, lengthA, lengthB, mid)) {
        lo = mid;
        at = found;
      } else {
        hi = mid;
      }
    }
    if (lo <= 1e-6 || !at) return failure(path, "No room for a fillet at this corner");
    rho = lo;
    reduced = true;
  }
  const double s = turn > 0 ? 1 : -1;
  Vec2 pa = segmentPoint(path, sides.a, at->tA), pb = segmentPoint(path, sides.b, at->tB);
  // The centre lies rho from the tangent point on the inside of the turn, which is the left of
  // travel for an anticlockwise turn.
  Vec2 centre = pa + s * rho * leftNormal(segmentTangent(path, sides.a, at->tA));
  return arcCornerResult(path, k, sides, *at, arcVertexAround(pa, pb, centre, turn), rho, reduced);
}

CornerResult chamferCorner(const Path& path, std::int64_t k, double distance) {
  CornerSides sides = cornerSegments(path, k);
  if (!sides.valid) return failure(path, "Not a corner");
  double x = distance;
  // Keeps a sliver of the shorter side so that it does not vanish. Both sides lose the same
  // distance: sides of 10 and 4 with a distance of 5 are cut at 3.996, and the result is marked as
  // reduced.
  const double limit = 0.999 * std::min(segmentLength(path, sides.a), segmentLength(path, sides.b));
  bool reduced = false;
  if (x > limit) {
    x = limit;
    reduced = true;
  }
  if (!(x > 1e-6)) return failure(path, "No room for a chamfer at this corner");
  double tA = paramAtDistance(path, sides.a, x, true);
  double tB = paramAtDistance(path, sides.b, x, false);
  CornerResult out;
  out.ok = true;
  out.reduced = reduced;
  out.sizeUsed = x;
  // The point given here is a placeholder; replaceCorner overwrites it with the cut point on side
  // a.
  out.path = replaceCorner(path, k, sides.a, tA, tB, plainVertex({}));
  out.feature.verts = {plainVertex(segmentPoint(path, sides.a, tA)),
                       plainVertex(segmentPoint(path, sides.b, tB))};
  return out;
}

CornerResult notchCorner(const Path& path, std::int64_t k, double radius, CornerKind kind,
                         Vec2 hint, bool useHint) {
  CornerSides sides = cornerSegments(path, k);
  if (!sides.valid) return failure(path, "Not a corner");
  const double turn = cornerTurnAngle(path, k);
  const Vec2 corner = path.verts[k].p;
  const Vec2 tIn = segmentTangent(path, sides.a, 1), tOut = segmentTangent(path, sides.b, 0);
  Vec2 dir;
  if (kind == ckTBone) {
    // Without a hint the notch runs along the longer side, or along side a when the lengths are
    // equal.
    bool alongA = segmentLength(path, sides.a) >= segmentLength(path, sides.b);
    if (useHint) {
      auto sideDistance = [&](std::int64_t i) {
        Path side;
        side.verts = {path.verts[i], plainVertex(nextVertexPoint(path, static_cast<int>(i)))};
        return closestPointOnPath(side, hint, 0.01).distance;
      };
      double toA = sideDistance(sides.a), toB = sideDistance(sides.b);
      // A hint equally far from both sides, as one on the bisector of straight sides can be,
      // leaves the choice by length in force.
      if (std::abs(toA - toB) > 1e-9) alongA = toA < toB;
    }
    // Both directions point away from the corner, so on a straight side the centre lies on the
    // side itself.
    dir = alongA ? -tIn : tOut;
  } else {
    // The sum of the two directions leading away from the corner, which bisects the angle between
    // the sides.
    dir = normalisedOrZero(tOut - tIn);
  }
  auto fits = [&](double rho) -> std::optional<Tangents> {
    // The centre is rho from the corner, so the circle passes through the corner at each size
    // tried.
    Vec2 centre = corner + rho * dir;
    double eA = notchExit(path, sides.a, true, centre, rho);
    double eB = notchExit(path, sides.b, false, centre, rho);
    // Refuses a circle that swallows a side to its far end, or leaves it so close to that end that
    // nothing remains.
    if (eA < 0 || eB < 0 || eA <= 1e-9 || eB >= 0.999999999) return std::nullopt;
    // One side may stay untouched, as when the circle only touches it at the corner, but a circle
    // that cuts neither makes no notch.
    if (eA >= 0.999999999 && eB <= 1e-9) return std::nullopt;
    return Tangents{eA, eB};
  };
  double rho = radius;
  bool reduced = false;
  std::optional<Tangents> at = fits(rho);
  if (!at) {
    double lo = 0, hi = radius;
    for (int step = 0; step < 40; ++step) {
      double mid = (lo + hi) / 2;
      (fits(mid) ? lo : hi) = mid;
    }
    // The bisection keeps only the size, so the cut parameters are worked out again for the final
    // one.
    if (lo > 1e-6) at = fits(lo);
    if (!at) return failure(path, "No room for a notch at this corner");
    rho = lo;
    reduced = true;
  }
  Vec2 pa = segmentPoint(path, sides.a, at->tA), pb = segmentPoint(path, sides.b, at->tB);
  return arcCornerResult(path, k, sides, *at, arcVertexAround(pa, pb, corner + rho * dir, turn),
                         rho, reduced);
}

CornerResult cornerFeature(const Path& path, std::int64_t k, CornerKind kind, double size,
                           Vec2 hint, bool useHint) {
  // An index without two sides has turn 0 and stops here too, and the negated comparison also
  // refuses a NaN turn.
  if (!(std::abs(cornerTurnAngle(path, k)) > kOneDegree)) return failure(path, "Not a corner");
  // NaN and infinite sizes too: the solvers would run on them.
  if (!(std::isfinite(size) && size > 0)) return failure(path, "The size must be more than 0");
  switch (kind) {
    case ckChamfer:
      return chamferCorner(path, k, size);
    case ckRound:
      return filletCorner(path, k, size);
    case ckDogBone:
    case ckTBone:
      return notchCorner(path, k, size, kind, hint, useHint);
  }
  return failure(path, "Not a corner");
}

UnfilletResult removeFillet(const Path& path, std::int64_t i) {
  UnfilletResult out;
  out.path = path;
  if (!isFilletArc(path, i)) return out;
  const auto n = static_cast<std::int64_t>(path.verts.size());
  const std::int64_t a = path.closed ? (i + n - 1) % n : i - 1;
  // isFilletArc has confirmed a following segment, so this wraps only on closed paths.
  const std::int64_t after = (i + 1) % n;
  Vec2 e = path.verts[a].p, f = path.verts[i].p, q0 = path.verts[after].p;
  Vec2 d2 = nextVertexPoint(path, static_cast<int>(after)) - q0;
  double den = cross(f - e, d2);
  if (!(std::abs(den) >= 1e-12)) return out;
  // Meets the incoming line through e and f with the outgoing line from q0 along d2. For e (0, 0),
  // f (8, 0), q0 (10, 2) and d2 (0, 8), den is 64 and lambda is 80 / 64 = 1.25, which puts the
  // corner at (10, 0).
  double lambda = cross(q0 - e, d2) / den;
  out.corner = e + lambda * (f - e);
  // The vertex after the arc carries the outgoing line, so it is moved to the corner and takes the
  // arc's slot. Its old slot is erased only after that copy, and the path ends one vertex shorter.
  Vertex moved = path.verts[after];
  moved.p = out.corner;
  out.path.verts[i] = moved;
  out.path.verts.erase(out.path.verts.begin() + after);
  out.ok = true;
  return out;
}

CornersDone applyCornerToAll(const Path& path, CornerKind kind, double size) {
  const auto n = static_cast<std::int64_t>(path.verts.size());
  CornersDone out{path, 0};
  // The fewest vertices that give a corner with two sides: two on a closed path, three on an open
  // one.
  if (n < (path.closed ? 2 : 3)) return out;
  // A feature at corner k reads only segments k - 1 and k of the path as it is
  // by then, so each is made on the three vertices around k. The vertices
  // after the current one are finished and kept in reverse order.
  std::vector<Vertex> after;
  after.reserve(2 * n + 1);
  struct Made {
    Vertex a1, feature, b2;
  };
  auto make = [&](const Vertex& prev, const Vertex& corner, Vec2 next) -> std::optional<Made> {
    Path local;
    local.verts = {prev, corner, plainVertex(next)};
    CornerResult r = cornerFeature(local, 1, kind, size, {0, 0}, false);
    if (!r.ok) return std::nullopt;
    return Made{r.path.verts[0], r.path.verts[1], r.path.verts[2]};
  };
  std::int64_t last = n - 1;
  if (!path.closed) {
    after.push_back(path.verts[n - 1]);
    last = n - 2;
  }
  Vertex current = path.verts[last];
  // Runs backwards, with current holding vertex k as the feature at k + 1 left it. Each corner
  // therefore sees the side already shortened by its neighbour, and a size that no longer fits is
  // reduced against what remains.
  for (std::int64_t k = last; k >= 1; --k) {
    // Nothing is finished yet only at the first step of a closed path, whose last segment ends at
    // vertex 0.
    Vec2 next = after.empty() ? path.verts[0].p : after.back().p;
    if (auto made = make(path.verts[k - 1], current, next)) {
      // b2 follows the feature along the path, so in this reversed list it goes in first.
      after.push_back(made->b2);
      after.push_back(made->feature);
      current = made->a1;
      ++out.changed;
    } else {
      after.push_back(current);
      current = path.verts[k - 1];
    }
  }
  // Vertex 0 of a closed path turns from the last vertex, which the first
  // step may have changed.
  if (path.closed) {
    if (auto made = make(after.front(), current, after.back().p)) {
      // The front of the reversed list starts the closing segment, which this corner trims at its
      // end. b2 takes over the rest of segment 0, and the feature becomes the new vertex 0.
      after.front() = made->a1;
      after.push_back(made->b2);
      current = made->feature;
      ++out.changed;
    }
  }
  after.push_back(current);
  out.path.verts.assign(after.rbegin(), after.rend());
  return out;
}

std::string_view cornerKindName(CornerKind kind) {
  switch (kind) {
    case ckRound:
      return "Round";
    case ckChamfer:
      return "Chamfer";
    case ckDogBone:
      return "Dog-bone";
    case ckTBone:
      return "T-bone";
  }
  return "";
}

}  // namespace torlen
