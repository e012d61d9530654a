/*
 * Fits sampled points with cubic Béziers and straight pieces to within a tolerance. fitCubicRun
 * tries a single run, refining the sample parameters when the first curve comes close;
 * fitCubicRecursive splits a run that fails and appends the pieces in path order;
 * mergeCubicSegments shortens such a list by joining or re-splitting neighbours. Pieces are index
 * ranges into one shared span of points, neighbours share their junction index, and both end
 * tangents point into the run.
 */
#include "geometry/fit/cubic_fit.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>

#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"

namespace torlen {

namespace {

constexpr int kMaxSplitDepth = 40;
constexpr int kMaxNewtonSteps = 24;

// bezierPoint's sum, inline here: the fitter evaluates every sample of a run
// for each attempt and Newton step.
inline Vec2 pointOn(const CubicBezier& b, double t) {
  double u = 1 - t;
  return (u * u * u) * b.p0 + (3 * u * u * t) * b.p1 + (3 * u * t * t) * b.p2 + (t * t * t) * b.p3;
}

// A run already tried with these tangents: tag -1 for a run fitted with the
// tangents of its outer pieces, -2 and -3 for the halves of a re-split.
struct FailedFit {
  std::int64_t first, last, tag;
  friend bool operator==(const FailedFit&, const FailedFit&) = default;
};

struct FailedFitHash {
  std::size_t operator()(const FailedFit& f) const {
    std::uint64_t h = static_cast<std::uint64_t>(f.first) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(f.last) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    h ^= static_cast<std::uint64_t>(f.tag) + 0x85EBCA77C2B2AE63ull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
  }
};

FitSegment segmentOf(const FitAttempt& a) {
  return {a.first, a.last, a.tangent1, a.tangent2, a.isLine, a.bezier};
}

class MergeFitter {
 public:
  MergeFitter(std::span<const Vec2> points, const FitCorners& corners, double tol)
      : points_(points), corners_(corners), tol_(tol) {}

  // True with the piece in `out` when the run fits; failures are remembered.
  bool tryFitOnce(std::int64_t first, std::int64_t last, std::int64_t tag, Vec2 t1, Vec2 t2,
                  FitSegment& out) {
    FailedFit key{first, last, tag};
    if (failed_.contains(key)) return false;
    FitAttempt a = fitCubicRun(points_, first, last, t1, t2, tol_, corners_);
    if (!a.ok) {
      failed_.insert(key);
      return false;
    }
    out = segmentOf(a);
    return true;
  }

 private:
  std::span<const Vec2> points_;
  const FitCorners& corners_;
  double tol_;
  std::unordered_set<FailedFit, FailedFitHash> failed_;
};

}  // namespace

// Indices wrap, so with n = 10 both -1 and 9 ask about sample 9, and 10 asks about 0. The binary
// search needs corners in ascending order, and the n > 0 test keeps the modulo from dividing by
// zero.
bool FitCorners::isFitCorner(std::int64_t i) const {
  if (n > 0 && std::binary_search(corners.begin(), corners.end(), ((i % n) + n) % n)) return true;
  if (closed) return false;
  return i == 0 || i == n - 1;
}

// The seam at 0 and n stays locked even on a closed path without a corner there, so no merge runs
// across it.
bool FitCorners::isLockedJunction(std::int64_t j) const {
  return j == 0 || j == n || isFitCorner(j);
}

bool isStraightRun(std::span<const Vec2> points, std::int64_t first, std::int64_t last,
                   double tol) {
  Vec2 a = points[first], b = points[last];
  // Ends that nearly coincide give no usable chord, and a small loop could pass as a line, so only
  // a run without inner samples counts as straight.
  if (length(b - a) < tol) return last - first < 2;
  for (std::int64_t i = first + 1; i < last; ++i)
    if (!(distToSegment(a, b, points[i]) <= tol)) return false;
  return true;
}

double angleBetween(Vec2 a, Vec2 b) {
  double la = length(a), lb = length(b);
  if (la < 1e-12 || lb < 1e-12) return 0;
  return std::acos(std::clamp(dot(a, b) / (la * lb), -1.0, 1.0));
}

// Running distance along the samples, scaled to end at 1: steps of 1 and 3 give 0, 0.25, 1. When
// the samples coincide, every parameter is 0.
std::vector<double> chordParameters(std::span<const Vec2> points, std::int64_t first,
                                    std::int64_t last) {
  std::vector<double> u(static_cast<std::size_t>(last - first + 1), 0.0);
  for (std::int64_t k = 1; k <= last - first; ++k)
    u[k] = u[k - 1] + length(points[first + k] - points[first + k - 1]);
  double total = u.back();
  if (total > 0) {
    for (double& v : u) v /= total;
  } else {
    std::fill(u.begin(), u.end(), 0.0);
  }
  return u;
}

// With the ends fixed, only the handle lengths aL and aR along t1 and t2 are unknown. The loop
// sums the 2 x 2 normal equations for them, where r is the part of a sample that the end points do
// not account for.
CubicBezier fitCubicLeastSquares(std::span<const Vec2> points, std::int64_t first,
                                 std::int64_t last, std::span<const double> u, Vec2 t1, Vec2 t2) {
  Vec2 p0 = points[first], p3 = points[last];
  double c00 = 0, c01 = 0, c11 = 0, x0 = 0, x1 = 0;
  for (std::int64_t k = 0; k <= last - first; ++k) {
    double s = u[k], v = 1 - s;
    double b0 = v * v * v, b1 = 3 * s * v * v, b2 = 3 * s * s * v, b3 = s * s * s;
    Vec2 a1 = b1 * t1, a2 = b2 * t2;
    Vec2 r = points[first + k] - (p0 * (b0 + b1) + p3 * (b2 + b3));
    c00 += dot(a1, a1);
    c01 += dot(a1, a2);
    c11 += dot(a2, a2);
    x0 += dot(a1, r);
    x1 += dot(a2, r);
  }
  double det = c00 * c11 - c01 * c01;
  double chord = length(p3 - p0);
  double aL = chord / 3, aR = chord / 3;
  if (std::abs(det) > 1e-12) {
    aL = (c11 * x0 - c01 * x1) / det;
    aR = (c00 * x1 - c01 * x0) / det;
    // A negative handle would point the curve backwards and a long one could make it loop, so one
    // bad length resets both. For a chord of 3, each may go up to 6.
    if (aL < 1e-6 * chord || aR < 1e-6 * chord || aL > 2 * chord || aR > 2 * chord)
      aL = aR = chord / 3;
  }
  return {p0, p0 + aL * t1, p3 + aR * t2, p3};
}

// The two ends are left out because the curve passes through them. With no error above 0 the index
// stays at the middle of the run, and of equal errors the first wins.
FitError maxFitError(std::span<const Vec2> points, std::int64_t first, std::int64_t last,
                     const CubicBezier& bez, std::span<const double> u) {
  // Squared distances a block at a time, apart from the search for the largest, so that their
  // loop runs on vectors; the root is taken of the largest alone.
  FitError worst{0, (first + last) / 2};
  double worstSquared = 0;
  constexpr std::int64_t kBlock = 64;
  double squared[kBlock];
  const Vec2 p0 = bez.p0, p1 = bez.p1, p2 = bez.p2, p3 = bez.p3;
  for (std::int64_t from = first + 1; from < last; from += kBlock) {
    const std::int64_t count = std::min(kBlock, last - from);
    const Vec2* p = points.data() + from;
    const double* t = u.data() + (from - first);
    for (std::int64_t k = 0; k < count; ++k) {
      const double s = t[k], v = 1 - s;
      const double b0 = v * v * v, b1 = 3 * v * v * s, b2 = 3 * v * s * s, b3 = s * s * s;
      const double dx = b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x - p[k].x;
      const double dy = b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y - p[k].y;
      squared[k] = dx * dx + dy * dy;
    }
    for (std::int64_t k = 0; k < count; ++k) {
      if (squared[k] > worstSquared) {
        worstSquared = squared[k];
        worst.index = from + k;
      }
    }
  }
  worst.error = std::sqrt(worstSquared);
  return worst;
}

// One Newton step per sample towards the parameter where the offset from sample to curve is
// perpendicular to the tangent. Samples move independently, so the parameters need not stay in
// ascending order.
void newtonReparameterize(std::span<const Vec2> points, std::int64_t first, const CubicBezier& bez,
                          std::span<double> u) {
  // Written out in coordinates and without branches, in the same operations as pointOn and
  // the derivatives, so that the loop runs on vectors: a step is taken only where den is above
  // 1e-12, and clamped to [0, 1].
  const Vec2 p0 = bez.p0, p1 = bez.p1, p2 = bez.p2, p3 = bez.p3;
  const Vec2 e1 = p1 - p0, e2 = p2 - p1, e3 = p3 - p2;
  const Vec2 f1 = p2 - 2 * p1 + p0, f2 = p3 - 2 * p2 + p1;
  const Vec2* p = points.data() + first;
  double* t = u.data();
  const std::int64_t count = std::ssize(u);
  for (std::int64_t k = 0; k < count; ++k) {
    const double s = t[k], v = 1 - s;
    const double b0 = v * v * v, b1 = 3 * v * v * s, b2 = 3 * v * s * s, b3 = s * s * s;
    const double qx = b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x;
    const double qy = b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y;
    const double g1 = 3 * v * v, g2 = 6 * s * v, g3 = 3 * s * s;
    const double d1x = g1 * e1.x + g2 * e2.x + g3 * e3.x, d1y = g1 * e1.y + g2 * e2.y + g3 * e3.y;
    const double h1 = 6 * v, h2 = 6 * s;
    const double d2x = h1 * f1.x + h2 * f2.x, d2y = h1 * f1.y + h2 * f2.y;
    const double dx = qx - p[k].x, dy = qy - p[k].y;
    const double den = (d1x * d1x + d1y * d1y) + (dx * d2x + dy * d2y);
    double next = s - (dx * d1x + dy * d1y) / den;
    next = next < 0.0 ? 0.0 : (1.0 < next ? 1.0 : next);
    // The division above runs even when den is 0; its infinite or NaN result is dropped here and
    // the old parameter kept.
    t[k] = std::abs(den) > 1e-12 ? next : s;
  }
}

FitAttempt fitCubicRun(std::span<const Vec2> points, std::int64_t first, std::int64_t last, Vec2 t1,
                       Vec2 t2, double tol, const FitCorners& corners) {
  FitAttempt a;
  a.first = first;
  a.last = last;
  a.tangent1 = t1;
  a.tangent2 = t2;
  if (last - first <= 1) {
    a.ok = a.isLine = true;
    return a;
  }
  bool straight = isStraightRun(points, first, last, tol);
  if (straight) {
    Vec2 chord = normalisedOrZero(points[last] - points[first]);
    bool chordSet = length(chord) >= 1e-12;
    // A straight run still gets a curve tried when, at an end that is no corner, the given tangent
    // is 0.05 radians or more off the chord, since a line there would leave a kink.
    bool startBends = !corners.isFitCorner(first) && length(t1) >= 1e-12 && chordSet &&
                      angleBetween(t1, chord) >= 0.05;
    bool endBends = !corners.isFitCorner(last) && length(t2) >= 1e-12 && chordSet &&
                    angleBetween(-t2, chord) >= 0.05;
    if (!startBends && !endBends) {
      a.ok = a.isLine = true;
      return a;
    }
  }
  std::vector<double> u = chordParameters(points, first, last);
  CubicBezier bez = fitCubicLeastSquares(points, first, last, u, t1, t2);
  FitError err = maxFitError(points, first, last, bez, u);
  if (err.error < tol) {
    a.ok = true;
  } else if (err.error < 30 * tol) {
    // Only an error below 30 tol is worth refining; a larger one leaves the run to be split. Steps
    // go on while the error drops by at least 0.5 percent: from 2 it must reach 1.99 or less.
    for (int step = 0; step < kMaxNewtonSteps; ++step) {
      newtonReparameterize(points, first, bez, u);
      bez = fitCubicLeastSquares(points, first, last, u, t1, t2);
      FitError next = maxFitError(points, first, last, bez, u);
      bool better = !(next.error > 0.995 * err.error);
      err = next;
      if (next.error < tol) {
        a.ok = true;
        break;
      }
      if (!better) break;
    }
  }
  a.bezier = bez;
  a.split = std::clamp(err.index, first + 1, last - 1);
  // A straight run whose curve misses the tolerance falls back to the line, so it does not get
  // split.
  if (!a.ok && straight) a.ok = a.isLine = true;
  return a;
}

void fitCubicRecursive(std::span<const Vec2> points, const std::vector<bool>& isVertex,
                       std::int64_t first, std::int64_t last, Vec2 t1, Vec2 t2, double tol,
                       const FitCorners& corners, std::vector<FitSegment>& segments, int depth) {
  FitAttempt a = fitCubicRun(points, first, last, t1, t2, tol, corners);
  std::int64_t diff = last - first;
  // Past the depth limit the run is taken as a line whatever its error, which bounds the
  // recursion.
  if (!a.ok && (depth > kMaxSplitDepth || diff <= 1)) a.isLine = true;
  if (a.ok || a.isLine) {
    segments.push_back(segmentOf(a));
    return;
  }
  // Prefer an input vertex near the worst sample: m, m - 1, m + 1, m - 2, ...
  std::int64_t m = a.split;
  // A run of 20 steps looks up to 5 samples either side of m. The bounds in the loop keep o
  // strictly between first and last, so both halves are shorter.
  std::int64_t window = diff > 7 ? diff / 4 : 1;
  std::int64_t o = m;
  for (std::int64_t k = 0; k <= window; ++k) {
    if (k > 0 && m - k > first && isVertex[m - k]) {
      o = m - k;
      break;
    }
    if (m + k < last && isVertex[m + k]) {
      o = m + k;
      break;
    }
  }
  // The tangent points backwards along the path. Where the path doubles back and both neighbours
  // of o coincide, the step from o + 1 to o is used instead.
  Vec2 c = points[o - 1] - points[o + 1];
  if (length(c) < 1e-12) c = points[o] - points[o + 1];
  c = normalisedOrZero(c);
  // c points back into the left piece and -c on into the right, so the two share one tangent line.
  // Left goes first, which keeps segments in path order.
  fitCubicRecursive(points, isVertex, first, o, t1, c, tol, corners, segments, depth + 1);
  fitCubicRecursive(points, isVertex, o, last, -c, t2, tol, corners, segments, depth + 1);
}

void mergeCubicSegments(std::span<const Vec2> points, std::vector<FitSegment>& segs,
                        const FitCorners& corners, double tol) {
  MergeFitter fitter(points, corners, tol);
  auto erase = [&segs](std::size_t at, std::size_t count) {
    segs.erase(segs.begin() + static_cast<std::ptrdiff_t>(at),
               segs.begin() + static_cast<std::ptrdiff_t>(at + count));
  };
  // Each change leaves fewer pieces (two become one, three become one or two), so the passes come
  // to an end.
  for (bool changed = true; changed;) {
    changed = false;
    std::size_t i = 0;
    while (i + 1 < segs.size()) {
      const FitSegment cur = segs[i], next = segs[i + 1];
      if (corners.isLockedJunction(cur.last)) {
        ++i;
        continue;
      }
      FitSegment merged;
      if (fitter.tryFitOnce(cur.first, next.last, -1, cur.tangent1, next.tangent2, merged)) {
        segs[i] = merged;
        erase(i + 1, 1);
        changed = true;
        // i stays put so that the merged piece can take in the next one as well.
        continue;
      }
      if (i + 2 < segs.size() && !corners.isLockedJunction(next.last)) {
        const FitSegment third = segs[i + 2];
        if (fitter.tryFitOnce(cur.first, third.last, -1, cur.tangent1, third.tangent2, merged)) {
          segs[i] = merged;
          erase(i + 1, 2);
          changed = true;
          continue;
        }
        // Re-split the three as two at one of 13 points across their middle.
        std::int64_t g = cur.first + (cur.last - cur.first) / 4;
        // For pieces 0 to 8, 8 to 16 and 16 to 24, g is 2 and h is 22, so k runs 2, 3, 5 and on to
        // 22.
        std::int64_t h = third.last - (third.last - third.first) / 4;
        bool resplit = false;
        for (std::int64_t j = 0; j <= 12 && !resplit; ++j) {
          std::int64_t k = g + j * (h - g) / 12;
          if (k <= cur.first || k >= third.last) continue;
          Vec2 c = normalisedOrZero(points[k - 1] - points[k + 1]);
          FitSegment left, right;
          // The halves have tags of their own because the same runs may already have failed under
          // -1 with other tangents.
          if (fitter.tryFitOnce(cur.first, k, -2, cur.tangent1, c, left) &&
              fitter.tryFitOnce(k, third.last, -3, -c, third.tangent2, right)) {
            segs[i] = left;
            segs[i + 1] = right;
            erase(i + 2, 1);
            resplit = true;
          }
        }
        if (resplit) {
          changed = true;
          continue;
        }
      }
      ++i;
    }
  }
}

}  // namespace torlen
