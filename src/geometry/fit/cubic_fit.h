#pragma once

// Cubic Bezier fitting of the runs of a curve fit: one piece per run where one
// fits, else a split at the worst sample into halves that share a tangent,
// and a merge pass that refits neighbouring pieces as one.
//
// Runs are index ranges [first, last] of the fit points; for a closed path the
// points repeat the first sample at index n.

#include <cstdint>
#include <span>
#include <vector>

#include "geometry/core/core.h"

namespace torlen {

// The corners of one fit and the corner test of its runs.
struct FitCorners {
  std::vector<std::int64_t> corners;  // sample indices, ascending
  std::int64_t n = 0;                 // number of samples
  bool closed = false;

  // (i mod n) is a corner; the two ends of an open path always count.
  bool isFitCorner(std::int64_t i) const;
  // Pieces never merge across index 0, index n or a corner.
  bool isLockedJunction(std::int64_t j) const;
};

struct CubicBezier {
  Vec2 p0, p1, p2, p3;
};

// The outcome of fitting a run with a single piece.
struct FitAttempt {
  bool ok = false;  // the piece fits within the tolerance
  std::int64_t first = 0;
  std::int64_t last = 0;
  Vec2 tangent1;  // unit tangent at first, pointing into the run, or (0, 0)
  Vec2 tangent2;  // unit tangent at last, pointing back into the run, or (0, 0)
  bool isLine = false;
  CubicBezier bezier;      // p0 = points[first], p3 = points[last]; unused for a line
  std::int64_t split = 0;  // where a failed run splits, in [first + 1, last - 1]
};

// One accepted piece of a path, in path order.
struct FitSegment {
  std::int64_t first = 0;
  std::int64_t last = 0;
  Vec2 tangent1;
  Vec2 tangent2;
  bool isLine = false;
  CubicBezier bezier;
};

struct FitError {
  double error = 0;
  std::int64_t index = 0;
};

// Straight when every interior point lies within tol of the chord; a chord
// shorter than tol is straight only without interior points.
bool isStraightRun(std::span<const Vec2> points, std::int64_t first, std::int64_t last, double tol);

// In [0, pi]; 0 when either vector is shorter than 1e-12.
double angleBetween(Vec2 a, Vec2 b);

// Chord-length parameters u0 = 0 .. um = 1 of points[first .. last]; all 0
// when the run has no length.
std::vector<double> chordParameters(std::span<const Vec2> points, std::int64_t first,
                                    std::int64_t last);

// The least-squares cubic with fixed ends and handles along t1 and t2; handles
// shorter than 1e-6 or longer than 2 chords fall back to a third of the chord.
CubicBezier fitCubicLeastSquares(std::span<const Vec2> points, std::int64_t first,
                                 std::int64_t last, std::span<const double> u, Vec2 t1, Vec2 t2);

// The largest distance of an interior point from the cubic at its parameter,
// and its index (the run's middle when none is farther than 0).
FitError maxFitError(std::span<const Vec2> points, std::int64_t first, std::int64_t last,
                     const CubicBezier& bezier, std::span<const double> u);

// One Newton step of every parameter towards the nearest point of the cubic.
void newtonReparameterize(std::span<const Vec2> points, std::int64_t first,
                          const CubicBezier& bezier, std::span<double> u);

// One piece for the run: a line when it is straight along its end tangents,
// else a least-squares cubic improved by up to 24 Newton steps.
FitAttempt fitCubicRun(std::span<const Vec2> points, std::int64_t first, std::int64_t last, Vec2 t1,
                       Vec2 t2, double tol, const FitCorners& corners);

// Appends the pieces of the run in order, splitting where one piece does not
// fit (preferring an input-vertex sample near the worst one) down to depth 41,
// where a piece that still fails is stored as a line.
void fitCubicRecursive(std::span<const Vec2> points, const std::vector<bool>& isVertex,
                       std::int64_t first, std::int64_t last, Vec2 t1, Vec2 t2, double tol,
                       const FitCorners& corners, std::vector<FitSegment>& segments, int depth);

// Refits neighbouring pieces as one (two or three at a time, or three as two)
// wherever that fits, until a whole pass changes nothing.
void mergeCubicSegments(std::span<const Vec2> points, std::vector<FitSegment>& segments,
                        const FitCorners& corners, double tol);

}  // namespace torlen
