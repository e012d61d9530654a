#include "geometry/fit/curve_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "geometry/core/core.h"
#include "geometry/fit/cubic_fit.h"
#include "geometry/fit/curve_fit_steps.h"
#include "geometry/fit/line_arc_fit.h"
#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"

namespace torlen {

namespace {

constexpr double kMinTolerance = 1e-4;
// The sample spacing is at least the path length over this, which bounds the
// samples to about this many plus the input's vertices.
constexpr double kMaxSamples = 40000;

bool samePoint(Vec2 a, Vec2 b) {
  return std::abs(a.x - b.x) <= 1e-9 && std::abs(a.y - b.y) <= 1e-9;
}

bool isFinite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A segment with a non-finite value: it is measured and sampled as a plain
// line, since flattening it would give the flattener's most NaN points.
bool nonFiniteSegment(const Vertex& v, Vec2 q) {
  bool finite = isFinite(v.p) && isFinite(q);
  if (v.kind == skArc) finite = finite && std::isfinite(v.bulge);
  if (v.kind == skBezier) finite = finite && isFinite(v.c1) && isFinite(v.c2);
  return !finite;
}

struct FitLength {
  double total = 0;   // pathLength: NaN or infinite with a non-finite value
  double finite = 0;  // the sum of the finite segment lengths
};

// The path's length, and the length that sets the sample spacing: the sum of
// its finite segment lengths, so that a NaN or infinite coordinate cannot
// shrink the spacing and multiply the samples.
FitLength fitLength(const Path& path) {
  FitLength len;
  const int segments = segmentCount(path);
  for (int i = 0; i < segments; ++i) {
    double s = nonFiniteSegment(path.verts[static_cast<std::size_t>(i)], nextVertexPoint(path, i))
                   ? std::numeric_limits<double>::quiet_NaN()
                   : segmentLength(path, i);
    len.total += s;
    if (std::isfinite(s)) len.finite += s;
  }
  if (!std::isfinite(len.finite)) len.finite = 0;
  return len;
}

// Point and arc length of index k of a run extended past its ends: around
// the ring when it wraps, else reflected through the end points.
struct RunPoint {
  Vec2 p;
  double s = 0;
};

RunPoint extendedRunPoint(const Polyline& q, const std::vector<double>& s, double total,
                          std::int64_t k, bool wraps) {
  const std::int64_t m = std::ssize(q);
  if (wraps) {
    std::int64_t i = ((k % m) + m) % m;
    return {q[i], static_cast<double>((k - i) / m) * total + s[i]};
  }
  if (k < 0) {
    std::int64_t i = std::min(m - 1, -k);
    return {2 * q[0] - q[i], -s[i]};
  }
  if (k >= m) {
    std::int64_t i = std::max<std::int64_t>(0, 2 * (m - 1) - k);
    return {2 * q[m - 1] - q[i], 2 * s[m - 1] - s[i]};
  }
  return {q[k], s[k]};
}

// The ends of an open run reflect only its own points: past 2m - 1 steps the
// extended point stays on its last reflection.
bool reflectionSettled(std::int64_t k, std::int64_t m) { return k <= -(m - 1) || k >= 2 * (m - 1); }

// Past this many samples in a sample's window (both sides, on average) smoothRun sums the
// window in cells instead of sample by sample, so that its cost per sample does not grow with
// the window: at tolerance 1e-4 and smoothing 100 a window spans tens of thousands of samples.
// The window's 128 cells then hold two samples or more each, which the cells sum for the cost
// of one. Corner walks past this many samples are found by bisection.
constexpr double kExactWindowSamples = 256;
// Cells span at most this fraction of the reach (3 sigma): with the second-order sum of each
// cell, 1/64 of it keeps a smoothed point within about 1e-7 of the exact Gaussian's.
constexpr double kCellsPerReach = 64;

// A stretch of the extended run of at most the cell width in arc length, with sums taken
// about its first point so that their differences stay exact.
struct SmoothCell {
  std::int64_t first = 0;  // index into the extended run
  Vec2 p0;
  double s0 = 0;
};

// Prefix sums of a cell's points about its first point, one past each index of the run.
struct CellSums {
  double ds = 0, dss = 0;
  Vec2 dp, dsp;
};

// The Gaussian sum of the extended run's points ext[a..b] about arc length sj, from the cell's
// moments: the weight's Taylor series about the stretch's mean arc length to second order.
struct GaussSum {
  Vec2 sum;
  double weight = 0;
};

void addCellStretch(GaussSum& out, const SmoothCell& cell, const CellSums& before,
                    const CellSums& last, std::int64_t count, double sj, double sigmaSq) {
  const double n = static_cast<double>(count);
  const double s1 = last.ds - before.ds, ss = last.dss - before.dss;
  const Vec2 p1 = last.dp - before.dp, sp = last.dsp - before.dsp;
  const double mean = s1 / n;
  const double variance = std::max(0.0, ss - s1 * mean);  // sum of (s - mean)^2
  const Vec2 moment = sp - mean * p1;                     // sum of (s - mean) p
  const Vec2 centre = cell.p0 + p1 / n;
  const double x = cell.s0 + mean - sj;
  const double w = std::exp(-x * x / (2 * sigmaSq));
  const double w1 = -x / sigmaSq * w;
  const double w2 = (x * x / sigmaSq - 1) / sigmaSq * w;
  out.weight += n * w + 0.5 * w2 * variance;
  out.sum = out.sum + (n * w + 0.5 * w2 * variance) * centre + w1 * moment;
}

// smoothRun for windows of many samples: the same extended run and the same cap of 4 m steps
// each way, summed over cells of the extended run.
void smoothRunInCells(Polyline& samples, std::span<const std::int64_t> run, const Polyline& q,
                      const std::vector<double>& s, double total, double sigma, bool wraps) {
  const std::int64_t m = std::ssize(q);
  const double reach = 3 * sigma, sigmaSq = sigma * sigma;
  const std::int64_t steps = 4 * m;
  const std::int64_t jFirst = wraps ? 0 : 1, jLast = wraps ? m - 1 : m - 2;
  const std::int64_t k0 = jFirst - steps, count = jLast + steps - k0 + 1;
  std::vector<Vec2> points(static_cast<std::size_t>(count));
  std::vector<double> arc(static_cast<std::size_t>(count));
  for (std::int64_t e = 0; e < count; ++e) {
    RunPoint r = extendedRunPoint(q, s, total, k0 + e, wraps);
    points[e] = r.p;
    arc[e] = r.s;
  }
  // The extended arc length never decreases, so a window is one stretch of it.
  const double width = reach / kCellsPerReach;
  std::vector<SmoothCell> cells;
  std::vector<std::int32_t> cellOf(static_cast<std::size_t>(count));
  std::vector<CellSums> sums(static_cast<std::size_t>(count + 1));
  for (std::int64_t e = 0; e < count; ++e) {
    if (cells.empty() || !(arc[e] - cells.back().s0 <= width))
      cells.push_back({e, points[e], arc[e]});
    const SmoothCell& cell = cells.back();
    cellOf[e] = static_cast<std::int32_t>(cells.size() - 1);
    const double ds = arc[e] - cell.s0;
    const Vec2 dp = points[e] - cell.p0;
    const CellSums& prev = e == cell.first ? CellSums{} : sums[e];
    sums[e + 1] = {prev.ds + ds, prev.dss + ds * ds, prev.dp + dp, prev.dsp + ds * dp};
  }
  // sums[e + 1] holds the cell's sums up to e; a stretch from the cell's first index has
  // nothing before it.
  auto sumsBefore = [&](std::int64_t e) {
    return e == cells[cellOf[e]].first ? CellSums{} : sums[e];
  };
  for (std::int64_t j = jFirst; j <= jLast; ++j) {
    const double sj = s[j];
    const auto from = arc.begin() + (j - k0 - steps), to = arc.begin() + (j - k0 + steps + 1);
    const std::int64_t lo =
        std::partition_point(from, to, [&](double a) { return a < sj - reach; }) - arc.begin();
    const std::int64_t hi =
        std::partition_point(from, to, [&](double a) { return a <= sj + reach; }) - arc.begin() - 1;
    GaussSum total{};
    for (std::int64_t c = cellOf[lo]; c <= cellOf[hi]; ++c) {
      const SmoothCell& cell = cells[c];
      const std::int64_t a = std::max(lo, cell.first);
      const std::int64_t b =
          std::min(hi, c + 1 < std::ssize(cells) ? cells[c + 1].first - 1 : count - 1);
      addCellStretch(total, cell, sumsBefore(a), sums[b + 1], b - a + 1, sj, sigmaSq);
    }
    samples[run[j]] = total.sum / total.weight;
  }
}

}  // namespace

FitSettings defaultFitSettings() { return {}; }

std::string_view fitModeName(FitMode mode) {
  switch (mode) {
    case FitMode::Curves:
      return "Curves";
    case FitMode::Arcs:
      return "Arcs";
    case FitMode::Lines:
      return "Lines";
  }
  return "";
}

std::string formatFitSettings(const FitSettings& s) {
  return "fit: " + std::string(fitModeName(s.fit)) + ", tolerance: " + formatFloat(s.tolerance) +
         ", smoothing: " + formatFloat(s.smoothing) +
         ", keepCorners: " + (s.keepCorners ? "true" : "false") +
         ", cornerAngle: " + formatFloat(s.cornerAngle);
}

std::int64_t vertexCount(const Path& path) { return std::ssize(path.verts); }

PathSamples samplePath(const Path& path, double spacing, double flatTol) {
  PathSamples out;
  const int segments = segmentCount(path);
  for (int i = 0; i < segments; ++i) {
    const Vertex& v = path.verts[static_cast<std::size_t>(i)];
    Vec2 q = nextVertexPoint(path, i);
    Polyline piece;
    if (nonFiniteSegment(v, q)) {
      piece = {v.p, q};
    } else if (v.kind == skArc) {
      flattenArc(v.p, q, v.bulge, flatTol, piece, true);
    } else if (v.kind == skBezier) {
      flattenBezier(v.p, v.c1, v.c2, q, flatTol, piece, true);
    } else {
      piece = {v.p, q};
    }
    Polyline dense = densifyPolyline(piece, spacing, false);
    for (std::size_t j = 0; j + 1 < dense.size(); ++j) {
      if (!out.points.empty() && samePoint(dense[j], out.points.back())) continue;
      out.points.push_back(dense[j]);
      out.isVertex.push_back(j == 0);
    }
  }
  if (path.closed) {
    if (out.points.size() >= 2 && samePoint(out.points.back(), out.points.front())) {
      out.points.pop_back();
      out.isVertex.pop_back();
    }
  } else if (!path.verts.empty()) {
    Vec2 end = endPoint(path);
    if (out.points.empty() || !samePoint(end, out.points.back())) {
      out.points.push_back(end);
      out.isVertex.push_back(true);
    }
  }
  return out;
}

void smoothRun(Polyline& samples, std::span<const std::int64_t> run, double sigma, bool wraps) {
  const std::int64_t m = std::ssize(run);
  if (m <= 2 || !(sigma > 0)) return;
  Polyline q(static_cast<std::size_t>(m));
  std::vector<double> s(static_cast<std::size_t>(m), 0.0);
  for (std::int64_t j = 0; j < m; ++j) q[j] = samples[run[j]];
  for (std::int64_t j = 1; j < m; ++j) s[j] = s[j - 1] + length(q[j] - q[j - 1]);
  double total = s[m - 1] + (wraps ? length(q[0] - q[m - 1]) : 0.0);
  // A NaN or infinite length would keep every step inside the window.
  if (!(total > 1e-9) || !std::isfinite(total)) return;
  const double reach = 3 * sigma, twoSigmaSq = 2 * sigma * sigma;
  const std::int64_t steps = 4 * m;
  const double span = wraps ? total : s[m - 1];
  const double window = std::min(2.0 * static_cast<double>(steps),
                                 2 * reach * static_cast<double>(m - (wraps ? 0 : 1)) / span);
  if (window > kExactWindowSamples) {
    smoothRunInCells(samples, run, q, s, total, sigma, wraps);
    return;
  }
  std::int64_t jFirst = wraps ? 0 : 1, jLast = wraps ? m - 1 : m - 2;
  for (std::int64_t j = jFirst; j <= jLast; ++j) {
    Vec2 sum = q[j];
    double weight = 1;
    for (std::int64_t d : {-1, 1}) {
      std::int64_t k = j + d;
      for (std::int64_t step = 0; step < steps; ++step, k += d) {
        RunPoint e = extendedRunPoint(q, s, total, k, wraps);
        double v = std::abs(e.s - s[j]);
        if (v > reach) break;
        double w = std::exp(-v * v / twoSigmaSq);
        if (!wraps && reflectionSettled(k, m)) {
          // Every remaining step adds this same point.
          double count = static_cast<double>(steps - step);
          sum = sum + (count * w) * e.p;
          weight += count * w;
          break;
        }
        sum = sum + w * e.p;
        weight += w;
      }
    }
    samples[run[j]] = sum / weight;
  }
}

double turningAngle(std::span<const Vec2> samples, bool closed, std::int64_t i, double d) {
  const std::int64_t n = std::ssize(samples);
  // Walks stop at the first sample whose summed distance is not below d, so a
  // NaN length also ends them.
  std::int64_t a = i;
  for (double sum = 0; sum < d;) {
    if (!closed && a == 0) break;
    std::int64_t prev = closed ? (a - 1 + n) % n : a - 1;
    if (prev == i) break;
    sum += length(samples[a] - samples[prev]);
    a = prev;
  }
  std::int64_t b = i;
  for (double sum = 0; sum < d;) {
    if (!closed && b == n - 1) break;
    std::int64_t next = closed ? (b + 1) % n : b + 1;
    if (next == i) break;
    sum += length(samples[next] - samples[b]);
    b = next;
  }
  Vec2 u = samples[i] - samples[a], v = samples[b] - samples[i];
  double lu = length(u), lv = length(v);
  if (lu < 1e-12 || lv < 1e-12) return 0;
  return std::acos(std::clamp(dot(u, v) / (lu * lv), -1.0, 1.0));
}

namespace {

// The angle between the chords at i, as turningAngle gives it.
double chordAngle(std::span<const Vec2> samples, std::int64_t a, std::int64_t i, std::int64_t b) {
  Vec2 u = samples[i] - samples[a], v = samples[b] - samples[i];
  double lu = length(u), lv = length(v);
  if (lu < 1e-12 || lv < 1e-12) return 0;
  return std::acos(std::clamp(dot(u, v) / (lu * lv), -1.0, 1.0));
}

// turningAngle with the walks found by bisection in c, the arc length at each sample (c[n] the
// ring's whole length when closed), for windows of many samples. Around a ring, index k of the
// doubled run is sample k mod n at arc length c[k mod n], plus the ring's length past n.
double turningAngleByArc(std::span<const Vec2> samples, const std::vector<double>& c, bool closed,
                         std::int64_t i, double d) {
  const std::int64_t n = std::ssize(samples);
  auto arcAt = [&](std::int64_t k) { return k < n ? c[k] : c[k - n] + c[n]; };
  // The first k in [lo, hi) for which at(k) holds, hi when none; at turns true once.
  auto firstTrue = [](std::int64_t lo, std::int64_t hi, const auto& at) {
    while (lo < hi) {
      const std::int64_t mid = lo + (hi - lo) / 2;
      if (at(mid)) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    return lo;
  };
  std::int64_t a = 0, b = 0;
  if (closed) {
    const double back = arcAt(i + n) - d, ahead = arcAt(i) + d;
    // The walks go at most once around, stopping short of i itself.
    const std::int64_t after =
        firstTrue(i + 1, i + n + 1, [&](std::int64_t k) { return arcAt(k) > back; });
    a = (after == i + 1 ? i + 1 : after - 1) % n;
    const std::int64_t reached =
        firstTrue(i, i + n, [&](std::int64_t k) { return arcAt(k) >= ahead; });
    b = std::min(reached, i + n - 1) % n;
  } else {
    const std::int64_t after = firstTrue(0, i + 1, [&](std::int64_t k) { return c[k] > c[i] - d; });
    a = std::max<std::int64_t>(0, after - 1);
    b = std::min(firstTrue(i, n, [&](std::int64_t k) { return c[k] >= c[i] + d; }), n - 1);
  }
  return chordAngle(samples, a, i, b);
}

}  // namespace

std::vector<std::int64_t> detectCorners(std::span<const Vec2> samples,
                                        const std::vector<bool>& isVertex, bool closed,
                                        double angle, double window) {
  const std::int64_t n = std::ssize(samples);
  std::vector<std::int64_t> accepted;
  if (n <= 2) return accepted;
  std::vector<double> c(static_cast<std::size_t>(n + 1), 0.0);
  for (std::int64_t k = 1; k <= n; ++k) {
    std::int64_t at = closed ? k % n : std::min(k, n - 1);
    c[k] = c[k - 1] + length(samples[at] - samples[k - 1]);
  }
  const double total = c[n];
  // Walks of hundreds of samples or more are found by bisection in the arc lengths; shorter
  // ones (and any with a length that is not finite) step sample by sample.
  const bool byArc = std::isfinite(total) && total > 0 &&
                     window * static_cast<double>(n) / total > kExactWindowSamples;
  auto turning = [&](std::int64_t i, double d) {
    return byArc ? turningAngleByArc(samples, c, closed, i, d)
                 : turningAngle(samples, closed, i, d);
  };
  struct Candidate {
    std::int64_t index;
    double score;
  };
  std::vector<Candidate> candidates;
  for (std::int64_t i = 0; i < n; ++i) {
    if (!isVertex[i] || (!closed && (i == 0 || i == n - 1))) continue;
    double e = turning(i, window);
    if (!(e > angle)) continue;
    double g = turning(i, 0.25 * window);
    if (g >= 0.33 * e) candidates.push_back({i, e + g});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  for (const Candidate& cand : candidates) {
    bool apart = true;
    for (std::int64_t corner : accepted) {
      double dist = std::abs(c[cand.index] - c[corner]);
      if (closed) dist = std::min(dist, total - dist);
      if (!(dist >= window)) {
        apart = false;
        break;
      }
    }
    if (apart) accepted.push_back(cand.index);
  }
  std::sort(accepted.begin(), accepted.end());
  return accepted;
}

Vec2 smoothTangent(std::span<const Vec2> points, std::int64_t n, bool closed, std::int64_t i) {
  Vec2 from, to;
  if (closed) {
    from = points[((i - 1) % n + n) % n];
    to = points[(i + 1) % n];
  } else {
    from = points[std::max<std::int64_t>(0, i - 1)];
    to = points[std::min(n - 1, i + 1)];
  }
  return normalisedOrZero(to - from);
}

void dropRedundantLineVertices(Path& path, double tol, std::span<const Vec2> keep) {
  std::vector<Vertex>& verts = path.verts;
  const std::size_t n = verts.size();
  if (n == 0) return;
  auto isKept = [&](Vec2 p) {
    return std::any_of(keep.begin(), keep.end(), [p](Vec2 k) { return samePoint(p, k); });
  };
  // One pass: removing vertex i makes the next one compare against the same
  // kept predecessor, as testing i again would.
  std::vector<Vertex> out;
  out.reserve(n);
  out.push_back(verts[0]);
  const std::size_t lastTested = path.closed ? n - 1 : n - 2;
  const std::size_t minCount = path.closed ? 4 : 3;
  for (std::size_t i = 1; i < n; ++i) {
    const Vertex& v = verts[i];
    std::size_t current = out.size() + (n - i);  // vertices left if v stays
    bool remove = false;
    if (i <= lastTested && current >= minCount && out.back().kind == skLine && v.kind == skLine &&
        !isKept(v.p)) {
      Vec2 prev = out.back().p, next = verts[(i + 1) % n].p;
      remove = distToSegment(prev, next, v.p) < 0.25 * tol && dot(v.p - prev, next - v.p) > 0;
    }
    if (!remove) out.push_back(v);
  }
  verts = std::move(out);
}

namespace {

// The corners kept sharp: found on a smoothed copy of the samples when the settings keep them.
// The copy is left in smoothed (empty when nothing was smoothed).
FitCorners fitCornersOf(const PathSamples& samples, const FitSettings& settings, bool closed,
                        double sigma, double tol, Polyline& smoothed) {
  const std::int64_t n = std::ssize(samples.points);
  FitCorners corners{{}, n, closed};
  smoothed.clear();
  if (!settings.keepCorners) return corners;
  smoothed = samples.points;
  if (sigma > 0) {
    std::vector<std::int64_t> all(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) all[i] = i;
    smoothRun(smoothed, all, sigma, closed);
  }
  double degrees = std::clamp(settings.cornerAngle, 0.1, 179.0);
  corners.corners = detectCorners(smoothed, samples.isVertex, closed,
                                  std::numbers::pi * degrees / 180, std::max(3 * tol, 2 * sigma));
  if (!(sigma > 0)) smoothed.clear();
  return corners;
}

// Smooths the samples run by run between the corners (a ring without corners as a whole), so
// that no corner is rounded.
void smoothFitSamples(Polyline& points, const std::vector<std::int64_t>& cs,
                      const std::vector<std::int64_t>& breaks, double sigma, bool closed) {
  const std::int64_t n = std::ssize(points);
  std::vector<std::int64_t> run;
  auto smoothBetween = [&](std::int64_t a, std::int64_t b) {
    run.clear();
    for (std::int64_t i = a; i <= b; ++i) run.push_back(i % n);
    smoothRun(points, run, sigma, false);
  };
  if (closed && cs.empty()) {
    std::vector<std::int64_t> all(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) all[i] = i;
    smoothRun(points, all, sigma, true);
  } else if (closed) {
    for (std::size_t k = 0; k + 1 < cs.size(); ++k) smoothBetween(cs[k], cs[k + 1]);
    smoothBetween(cs.back(), n + cs.front());
  } else {
    for (std::size_t k = 0; k + 1 < breaks.size(); ++k) smoothBetween(breaks[k], breaks[k + 1]);
  }
}

// A ring's samples end where they start, broken at sample 0 and at least at one other sample,
// the farthest from it.
void openFitRing(Polyline& fitPts, std::vector<bool>& fitFlags, std::vector<std::int64_t>& breaks,
                 std::int64_t n) {
  fitPts.push_back(fitPts[0]);
  fitFlags.push_back(true);
  if (breaks.empty() || breaks.front() != 0) breaks.insert(breaks.begin(), 0);
  breaks.push_back(n);
  if (breaks.size() == 2) {
    // Split the ring at the sample farthest from sample 0 as well.
    std::int64_t far = n / 2;  // stays when every distance is NaN
    double best = -1;
    for (std::int64_t i = 1; i < n; ++i) {
      double d = lengthSquared(fitPts[i] - fitPts[0]);
      if (d > best) {
        best = d;
        far = i;
      }
    }
    breaks.insert(breaks.begin() + 1, far);
  }
}

// Fits every run between breaks in the settings' mode: lines and arcs go straight into
// result, cubics are merged across runs and then added.
void fitFitRuns(const Polyline& fitPts, const std::vector<bool>& fitFlags,
                const std::vector<std::int64_t>& breaks, const FitCorners& corners,
                const FitSettings& settings, std::int64_t n, bool closed, double tol,
                Path& result) {
  std::vector<FitSegment> pieces;
  for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
    std::int64_t a = breaks[k], b = breaks[k + 1];
    if (a >= b) continue;
    switch (settings.fit) {
      case FitMode::Lines:
        fitLinesRun(fitPts, a, b, tol, result);
        break;
      case FitMode::Arcs:
        fitArcsRun(fitPts, a, b, tol, result);
        break;
      default: {
        Vec2 t1 = corners.isFitCorner(a) ? normalisedOrZero(fitPts[a + 1] - fitPts[a])
                                         : smoothTangent(fitPts, n, closed, a);
        Vec2 t2 = corners.isFitCorner(b) ? normalisedOrZero(fitPts[b - 1] - fitPts[b])
                                         : -smoothTangent(fitPts, n, closed, b);
        if (length(t1) < 0.5) t1 = normalisedOrZero(fitPts[b] - fitPts[a]);
        if (length(t2) < 0.5) t2 = normalisedOrZero(fitPts[a] - fitPts[b]);
        fitCubicRecursive(fitPts, fitFlags, a, b, t1, t2, tol, corners, pieces, 0);
        break;
      }
    }
  }
  if (settings.fit != FitMode::Lines && settings.fit != FitMode::Arcs) {
    mergeCubicSegments(fitPts, pieces, corners, tol);
    for (const FitSegment& s : pieces) {
      if (s.isLine) {
        lineTo(result, fitPts[s.last]);
      } else {
        bezierTo(result, s.bezier.p1, s.bezier.p2, s.bezier.p3);
      }
    }
  }
}

// The samples of one fit, smoothed between the corners it keeps, and its runs.
struct PreparedFit {
  double tol = 0;
  PathSamples samples;
  FitCorners corners;
  std::vector<std::int64_t> breaks;
};

// False when the path is to come back unchanged.
bool prepareFit(const Path& path, const FitSettings& settings, PreparedFit& fit) {
  fit.tol = settings.tolerance >= kMinTolerance ? settings.tolerance : kMinTolerance;
  const FitLength len = fitLength(path);
  if (segmentCount(path) == 0 || len.total < 1e-9) return false;
  const double spacing = std::max(0.75 * fit.tol, len.finite / kMaxSamples);
  fit.samples = samplePath(path, spacing, 0.05 * fit.tol);
  const bool closed = path.closed;
  const std::int64_t n = std::ssize(fit.samples.points);
  if (n < 2 || (n == 2 && closed)) return false;

  const double smoothing =
      std::isnan(settings.smoothing) ? 0.0 : std::clamp(settings.smoothing, 0.0, 100.0);
  const double sigma = 2 * smoothing / 100;
  Polyline smoothed;
  fit.corners = fitCornersOf(fit.samples, settings, closed, sigma, fit.tol, smoothed);

  fit.breaks = fit.corners.corners;
  if (!closed) {
    if (fit.breaks.empty() || fit.breaks.front() != 0) fit.breaks.insert(fit.breaks.begin(), 0);
    if (fit.breaks.back() != n - 1) fit.breaks.push_back(n - 1);
  }
  if (sigma > 0 && fit.corners.corners.empty() && !smoothed.empty()) {
    // Without corners the fit smooths the one run that the corner search smoothed.
    fit.samples.points = std::move(smoothed);
  } else if (sigma > 0) {
    smoothFitSamples(fit.samples.points, fit.corners.corners, fit.breaks, sigma, closed);
  }
  return true;
}

}  // namespace

Polyline fitSamples(const Path& path, const FitSettings& settings) {
  PreparedFit fit;
  if (!prepareFit(path, settings, fit)) return {};
  return std::move(fit.samples.points);
}

Path fitCurves(const Path& path, const FitSettings& settings) {
  PreparedFit fit;
  if (!prepareFit(path, settings, fit)) return path;
  const bool closed = path.closed;
  const double tol = fit.tol;
  const PathSamples& samples = fit.samples;
  const FitCorners& corners = fit.corners;
  std::vector<std::int64_t>& breaks = fit.breaks;
  const std::int64_t n = std::ssize(samples.points);

  Polyline fitPts = samples.points;
  std::vector<bool> fitFlags = samples.isVertex;
  if (closed) openFitRing(fitPts, fitFlags, breaks, n);

  Path result = newPath(closed);
  addVertex(result, fitPts[0]);
  fitFitRuns(fitPts, fitFlags, breaks, corners, settings, n, closed, tol, result);
  if (closed && result.verts.size() > 1) {
    // The last vertex repeats sample 0; the segment before it closes the path.
    result.verts.pop_back();
  }

  Polyline keep;
  for (std::int64_t c : corners.corners) keep.push_back(samples.points[c]);
  keep.push_back(fitPts[0]);
  dropRedundantLineVertices(result, tol, keep);
  return result;
}

}  // namespace torlen
