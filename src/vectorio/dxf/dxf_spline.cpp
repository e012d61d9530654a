// SPLINE entities: NURBS curves sampled adaptively, fit-point curves interpolated as cubic
// Beziers.

#include <algorithm>
#include <array>
#include <cmath>

#include "base/int_cast.h"
#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"
#include "vectorio/dxf/dxf_steps.h"

namespace torlen {

namespace {

// Left uninitialised where evalNurbs keeps its working points: each is written before use.
struct Homogeneous {
  double x, y, w;
};

bool isFinite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The curve's numbers that take part are finite.
bool isFiniteCurve(const NurbsCurve& c) {
  const std::size_t n = c.controls.size();
  const std::size_t knots = n + static_cast<std::size_t>(c.degree) + 1;
  return std::all_of(c.controls.begin(), c.controls.end(), isFinite) &&
         std::all_of(c.knots.begin(), c.knots.begin() + static_cast<std::ptrdiff_t>(knots),
                     [](double k) { return std::isfinite(k); }) &&
         (c.weights.size() != n || std::all_of(c.weights.begin(), c.weights.end(),
                                               [](double w) { return std::isfinite(w); }));
}

// p + 1 zeros, j / (n - p) for j = 1 .. n - p - 1, p + 1 ones.
std::vector<double> clampedUniformKnots(std::size_t n, std::size_t p) {
  std::vector<double> knots(p + 1, 0.0);
  knots.reserve(n + p + 1);
  for (std::size_t j = 1; j < n - p; ++j) {
    knots.push_back(static_cast<double>(j) / static_cast<double>(n - p));
  }
  knots.insert(knots.end(), p + 1, 1.0);
  return knots;
}

}  // namespace

std::int64_t findKnotSpan(const NurbsCurve& curve, double t) {
  const std::int64_t n = static_cast<std::int64_t>(curve.controls.size());
  const std::int64_t p = curve.degree;
  const std::vector<double>& k = curve.knots;
  if (t >= k[static_cast<std::size_t>(n)]) return n - 1;
  if (t <= k[static_cast<std::size_t>(p)]) return p;
  // knot[low] <= t < knot[high] holds throughout for sorted knots; the loop ends for any.
  std::int64_t low = p, high = n;
  while (high - low > 1) {
    const std::int64_t mid = low + (high - low) / 2;
    if (t < k[static_cast<std::size_t>(mid)]) {
      high = mid;
    } else {
      low = mid;
    }
  }
  return low;
}

Vec2 evalNurbs(const NurbsCurve& curve, double t) {
  const std::size_t p = static_cast<std::size_t>(curve.degree);
  const std::size_t s = static_cast<std::size_t>(findKnotSpan(curve, t));
  const bool rational = curve.weights.size() == curve.controls.size();
  std::array<Homogeneous, kMaxSplineDegree + 1> fixed;
  std::vector<Homogeneous> large;
  Homogeneous* d = fixed.data();
  if (p > static_cast<std::size_t>(kMaxSplineDegree)) {
    large.resize(p + 1);
    d = large.data();
  }
  const Vec2* controls = curve.controls.data() + (s - p);
  if (rational) {
    const double* weights = curve.weights.data() + (s - p);
    for (std::size_t i = 0; i <= p; ++i) {
      d[i] = {controls[i].x * weights[i], controls[i].y * weights[i], weights[i]};
    }
  } else {
    for (std::size_t i = 0; i <= p; ++i) d[i] = {controls[i].x, controls[i].y, 1};
  }
  const double* k = curve.knots.data();
  for (std::size_t r = 1; r <= p; ++r) {
    for (std::size_t i = p; i >= r; --i) {
      const std::size_t j = s - p + i;
      const double denominator = k[j + p - r + 1] - k[j];
      const double alpha = std::abs(denominator) < 1e-15 ? 0 : (t - k[j]) / denominator;
      d[i] = {(1 - alpha) * d[i - 1].x + alpha * d[i].x, (1 - alpha) * d[i - 1].y + alpha * d[i].y,
              (1 - alpha) * d[i - 1].w + alpha * d[i].w};
    }
  }
  const Homogeneous& h = d[p];
  if (rational && std::abs(h.w) > 1e-15) return {h.x / h.w, h.y / h.w};
  return {h.x, h.y};
}

void subdivideNurbs(const NurbsCurve& curve, double a, double b, Vec2 pa, Vec2 pb, double tolerance,
                    int depth, Polyline& out) {
  const double m = (a + b) / 2;
  const Vec2 pm = evalNurbs(curve, m);
  const bool flat = distToSegment(pa, pb, pm) <= tolerance &&
                    distToSegment(pa, pb, evalNurbs(curve, a + 0.25 * (b - a))) <= tolerance &&
                    distToSegment(pa, pb, evalNurbs(curve, a + 0.75 * (b - a))) <= tolerance;
  if (flat || depth > 11) {
    out.push_back(pb);
    return;
  }
  subdivideNurbs(curve, a, m, pa, pm, tolerance, depth + 1, out);
  subdivideNurbs(curve, m, b, pm, pb, tolerance, depth + 1, out);
}

Polyline sampleNurbs(const NurbsCurve& curve, double tolerance, PointBudget& budget) {
  const std::size_t n = curve.controls.size();
  const std::size_t p = static_cast<std::size_t>(curve.degree);
  const double t0 = curve.knots[p], t1 = curve.knots[n];
  if (!(t0 < t1)) {
    budget.take(2);
    return {curve.controls.front(), curve.controls.back()};
  }
  std::vector<double> breaks{t0};
  for (std::size_t i = p + 1; i < n; ++i) {
    const double k = curve.knots[i];
    if (k > breaks.back() + 1e-12 && k < t1 - 1e-12) breaks.push_back(k);
  }
  breaks.push_back(t1);
  Polyline out{evalNurbs(curve, t0)};
  budget.take(1);
  // A half span adds at most 4096 points, so the budget is charged after each.
  auto half = [&](double a, double b, Vec2 pa, Vec2 pb) {
    const std::size_t before = out.size();
    subdivideNurbs(curve, a, b, pa, pb, tolerance, 0, out);
    budget.take(static_cast<std::int64_t>(out.size() - before));
  };
  for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
    const double a = breaks[i], b = breaks[i + 1], m = (a + b) / 2;
    const Vec2 pa = evalNurbs(curve, a), pm = evalNurbs(curve, m), pb = evalNurbs(curve, b);
    half(a, m, pa, pm);
    half(m, b, pm, pb);
  }
  return out;
}

namespace {

// The end tangent directions of open fit points (m >= 3) by five-point interpolation: the chord
// vectors q[k] = f[k] - f[k - 1] are extended by two at each end by linear extrapolation, and the
// tangent at a point blends the chords beside it by the turn of the chords further out. The
// first result is the start tangent, the second the end tangent; either may be zero.
std::array<Vec2, 2> estimatedEndTangents(std::span<const Vec2> f) {
  const std::size_t m = f.size();
  auto chord = [&](std::size_t k) { return f[k] - f[k - 1]; };
  auto extend = [](Vec2 a, Vec2 b) { return Vec2{2 * a.x - b.x, 2 * a.y - b.y}; };
  const Vec2 q1 = chord(1), q2 = chord(2);
  const Vec2 q0 = extend(q1, q2), qm1 = extend(q0, q1);
  const Vec2 qa = chord(m - 2), qb = chord(m - 1);
  const Vec2 qc = extend(qb, qa), qd = extend(qc, qb);
  auto blend = [](Vec2 before, Vec2 left, Vec2 right, Vec2 after) {
    const double v1 = std::abs(cross(before, left)), v2 = std::abs(cross(right, after));
    const double alpha = v1 + v2 > 0 ? v1 / (v1 + v2) : 0.5;
    return Vec2{(1 - alpha) * left.x + alpha * right.x, (1 - alpha) * left.y + alpha * right.y};
  };
  return {blend(qm1, q0, q1, q2), blend(qa, qb, qc, qd)};
}

// The direction of t scaled to the length, or of the fallback when t is zero or not finite.
Vec2 scaledTangent(Vec2 t, Vec2 fallback, double length) {
  double n = std::hypot(t.x, t.y);
  if (!(n > 0) || !std::isfinite(n)) {
    t = fallback;
    n = std::hypot(t.x, t.y);
  }
  return {t.x / n * length, t.y / n * length};
}

// The blossom of the cubic span s (knot[s] <= u < knot[s + 1]) at (u1, u2, u3), from its four
// control points; (a, a, b) and (a, b, b) are the span's inner Bezier controls.
Vec2 cubicBlossom(std::span<const double> knots, std::span<const Vec2> controls, std::size_t s,
                  std::array<double, 3> u) {
  std::array<Vec2, 4> d = {controls[s - 3], controls[s - 2], controls[s - 1], controls[s]};
  for (std::size_t r = 1; r <= 3; ++r) {
    for (std::size_t i = 3; i >= r; --i) {
      const std::size_t j = s - 3 + i;
      const double denominator = knots[j + 4 - r] - knots[j];
      const double alpha = denominator > 0 ? (u[r - 1] - knots[j]) / denominator : 0;
      d[i] = {(1 - alpha) * d[i - 1].x + alpha * d[i].x, (1 - alpha) * d[i - 1].y + alpha * d[i].y};
    }
  }
  return d[3];
}

}  // namespace

Path fitPointsPath(std::span<const Vec2> points, Vec2 startTangent, Vec2 endTangent, bool closed) {
  Polyline f = dropDuplicatePoints(Polyline(points.begin(), points.end()), 1e-9, false);
  if (closed && f.size() >= 2 && (f.back().x != f.front().x || f.back().y != f.front().y)) {
    f.push_back(f.front());
  }
  Path path = newPath(false);
  if (f.empty()) return path;
  addVertex(path, f[0]);
  const std::size_t n = f.size() - 1;  // spans
  if (n == 0) return path;
  // Chord-length parameters t[0] = 0 .. t[n] = 1.
  std::vector<double> t(n + 1, 0.0);
  for (std::size_t k = 1; k <= n; ++k) t[k] = t[k - 1] + length(f[k] - f[k - 1]);
  const double total = t[n];
  if (!(total > 0) || !std::isfinite(total)) return path;
  for (std::size_t k = 1; k < n; ++k) t[k] /= total;
  t[n] = 1;
  // Missing tangents: five-point estimates for open curves, the direction across the seam for
  // closed ones, the chord for two points.
  const Vec2 firstChord = f[1] - f[0], lastChord = f[n] - f[n - 1];
  Vec2 start = firstChord, end = lastChord;
  if (closed && n >= 2) {
    start = end = f[1] - f[n - 1];
  } else if (n >= 2) {
    std::array<Vec2, 2> estimated = estimatedEndTangents(f);
    start = estimated[0];
    end = estimated[1];
  }
  const bool hasStart = startTangent.x != 0 || startTangent.y != 0;
  const bool hasEnd = endTangent.x != 0 || endTangent.y != 0;
  start = scaledTangent(hasStart ? startTangent : start, firstChord, total);
  end = scaledTangent(hasEnd ? endTangent : end, lastChord, total);
  // The cubic B-spline through the points with those end derivatives: knots 0 0 0 0, t[1] ..
  // t[n - 1], 1 1 1 1 and n + 3 control points D. The end rows fix D[0], D[1], D[n + 1] and
  // D[n + 2]; at an inner knot t[k] only D[k], D[k + 1] and D[k + 2] are non-zero, so the
  // inner points give a tridiagonal system, solved without pivoting (the collocation matrix is
  // totally positive).
  std::vector<double> knots(4, 0.0);
  knots.insert(knots.end(), t.begin() + 1, t.end() - 1);
  knots.insert(knots.end(), 4, 1.0);
  std::vector<Vec2> d(n + 3);
  d[0] = f[0];
  d[1] = f[0] + start * (t[1] / 3);
  d[n + 2] = f[n];
  d[n + 1] = f[n] - end * ((1 - t[n - 1]) / 3);
  if (n >= 2) {
    // Row k: a D[k] + b D[k + 1] + c D[k + 2] = f[k], at the knot s = k + 3.
    std::vector<double> cPrime(n, 0.0);
    std::vector<Vec2> rPrime(n);
    for (std::size_t k = 1; k < n; ++k) {
      const std::size_t s = k + 3;
      const double u = knots[s];
      const double a = (knots[s + 1] - u) * (knots[s + 1] - u) /
                       ((knots[s + 1] - knots[s - 2]) * (knots[s + 1] - knots[s - 1]));
      const double c = (u - knots[s - 1]) * (u - knots[s - 1]) /
                       ((knots[s + 2] - knots[s - 1]) * (knots[s + 1] - knots[s - 1]));
      const double b = 1 - a - c;
      Vec2 r = f[k];
      if (k == 1) r = r - d[1] * a;
      if (k == n - 1) r = r - d[n + 1] * c;
      const double below = k == 1 ? 0 : a;
      const double pivot = b - below * cPrime[k - 1];
      if (!(std::abs(pivot) > 1e-300)) return pathFromPoints(f, false);
      cPrime[k] = k == n - 1 ? 0 : c / pivot;
      rPrime[k] = (r - rPrime[k - 1] * below) * (1 / pivot);
    }
    d[n] = rPrime[n - 1];
    for (std::size_t k = n - 1; k-- > 1;) d[k + 1] = rPrime[k] - d[k + 2] * cPrime[k];
  }
  // One Bezier per span, from fit point to fit point.
  path.verts.reserve(n + 1);
  for (std::size_t k = 0; k < n; ++k) {
    const double a = t[k], b = t[k + 1];
    const Vec2 c1 = cubicBlossom(knots, d, k + 3, {a, a, b});
    const Vec2 c2 = cubicBlossom(knots, d, k + 3, {a, b, b});
    bezierTo(path, c1, c2, f[k + 1]);
  }
  if (closed) closePath(path);
  return path;
}

Path readSplineEntity(std::span<const DxfGroup> entity, double tolerance, PointBudget& budget) {
  std::int64_t flags = 0, degree = 3;
  bool haveFlags = false, haveDegree = false;
  NurbsCurve curve;
  std::vector<Vec2> fit;
  Vec2 startTangent{0, 0}, endTangent{0, 0};
  for (const DxfGroup& g : entity) {
    switch (g.code) {
      case 70:
        if (!haveFlags) flags = dxfInt(g.value), haveFlags = true;
        break;
      case 71:
        if (!haveDegree) degree = dxfInt(g.value), haveDegree = true;
        break;
      case 10:
        curve.controls.push_back({dxfFloat(g.value), 0});
        break;
      case 20:
        if (!curve.controls.empty()) curve.controls.back().y = dxfFloat(g.value);
        break;
      case 11:
        fit.push_back({dxfFloat(g.value), 0});
        break;
      case 21:
        if (!fit.empty()) fit.back().y = dxfFloat(g.value);
        break;
      case 12:
        startTangent.x = dxfFloat(g.value);
        break;
      case 22:
        startTangent.y = dxfFloat(g.value);
        break;
      case 13:
        endTangent.x = dxfFloat(g.value);
        break;
      case 23:
        endTangent.y = dxfFloat(g.value);
        break;
      case 40:
        curve.knots.push_back(dxfFloat(g.value));
        break;
      case 41:
        curve.weights.push_back(dxfFloat(g.value));
        break;
      default:
        break;
    }
  }
  const bool closed = (flags & 1) != 0;
  const std::size_t n = curve.controls.size();
  if (n >= 2) {
    const std::int64_t p = std::clamp<std::int64_t>(degree, 1, static_cast<std::int64_t>(n) - 1);
    if (p > kMaxSplineDegree) return {};
    curve.degree = p;
    const std::size_t count = n + static_cast<std::size_t>(p) + 1;
    if (curve.knots.size() < count)
      curve.knots = clampedUniformKnots(n, static_cast<std::size_t>(p));
    if (!isFiniteCurve(curve)) return {};
    Polyline points = dropDuplicatePoints(sampleNurbs(curve, tolerance, budget), 1e-9, false);
    if (points.size() < 2) return {};
    Path path = pathFromPoints(points, false);
    if (closed) closePath(path);
    return path;
  }
  if (fit.size() >= 2) {
    if (!std::all_of(fit.begin(), fit.end(), isFinite)) return {};
    budget.take(static_cast<std::int64_t>(fit.size()));
    return fitPointsPath(fit, startTangent, endTangent, closed);
  }
  return {};
}

}  // namespace torlen
