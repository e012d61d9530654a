// SPLINE entities: NURBS curves sampled adaptively, fit-point curves as cubic Beziers.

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

Path fitPointsPath(std::span<const Vec2> f, bool closed) {
  const std::size_t n = f.size();
  auto at = [&](std::ptrdiff_t i) -> Vec2 {
    if (i < 0) return closed ? f[n - 1] : f[0];
    if (i >= static_cast<std::ptrdiff_t>(n)) return closed ? f[1] : f[n - 1];
    return f[static_cast<std::size_t>(i)];
  };
  Path path = newPath(false);
  if (n == 0) return path;
  path.verts.reserve(n);
  addVertex(path, f[0]);
  for (std::ptrdiff_t i = 0; i + 1 < static_cast<std::ptrdiff_t>(n); ++i) {
    const Vec2 prev = at(i - 1), a = at(i), b = at(i + 1), next = at(i + 2);
    const Vec2 c1{a.x + (b.x - prev.x) / 6, a.y + (b.y - prev.y) / 6};
    const Vec2 c2{b.x - (next.x - a.x) / 6, b.y - (next.y - a.y) / 6};
    bezierTo(path, c1, c2, b);
  }
  if (closed) closePath(path);
  return path;
}

Path readSplineEntity(std::span<const DxfGroup> entity, double tolerance, PointBudget& budget) {
  std::int64_t flags = 0, degree = 3;
  bool haveFlags = false, haveDegree = false;
  NurbsCurve curve;
  std::vector<Vec2> fit;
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
    return fitPointsPath(fit, closed);
  }
  return {};
}

}  // namespace torlen
