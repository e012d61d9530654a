#pragma once

// The steps of fitCurves that tests call: sampling, smoothing, corner
// detection, tangents and the clean-up of the result.

#include <cstdint>
#include <span>
#include <vector>

#include "geometry/fit/curve_fit.h"
#include "geometry/path/path.h"

namespace torlen {

// The input resampled: every segment flattened with flatTol and cut into
// pieces of at most spacing; isVertex marks the samples at input vertices.
struct PathSamples {
  Polyline points;
  std::vector<bool> isVertex;
};
PathSamples samplePath(const Path& path, double spacing, double flatTol);

// A Gaussian of standard deviation sigma along the arc length over the
// samples that run lists, in place. An open run keeps its ends and reflects
// through them; a wrapping run is a ring.
void smoothRun(Polyline& samples, std::span<const std::int64_t> run, double sigma, bool wraps);

// In [0, pi], between the chords to the samples about d back and d ahead of i
// along the path; 0 where a chord is shorter than 1e-12.
double turningAngle(std::span<const Vec2> samples, bool closed, std::int64_t i, double d);

// Input-vertex samples turning by more than angle within the window (and by a
// third of that within a quarter of it), strongest first, at least window
// apart along the path; returned ascending.
std::vector<std::int64_t> detectCorners(std::span<const Vec2> samples,
                                        const std::vector<bool>& isVertex, bool closed,
                                        double angle, double window);

// The unit direction from the sample before i to the sample after it (the
// ends of an open path use themselves), or (0, 0) for a step of 1e-9 or less.
Vec2 smoothTangent(std::span<const Vec2> points, std::int64_t n, bool closed, std::int64_t i);

// Removes vertices between two line segments that lie within 0.25 tol of the
// line through their neighbours (and do not reverse it), except vertex 0 and
// vertices on a keep point.
void dropRedundantLineVertices(Path& path, double tol, std::span<const Vec2> keep);

// The samples that fitCurves fits its pieces to: the input resampled and, with smoothing,
// smoothed between the corners it keeps; the fit lies within the tolerance of them. Empty when
// fitCurves returns the path unchanged.
Polyline fitSamples(const Path& path, const FitSettings& settings);

}  // namespace torlen
