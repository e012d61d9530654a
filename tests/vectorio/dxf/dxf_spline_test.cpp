// Oracle: scipy's BSpline (homogeneous coordinates for rational curves) evaluates the same
// curves; fit-point curves are checked against ezdxf in dxf_oracle_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "geometry/path/path.h"
#include "support/error_text.h"
#include "support/test_support.h"
#include "vectorio/dxf/dxf_steps.h"

namespace torlen {
namespace {

std::vector<DxfGroup> splineGroups(std::vector<std::pair<int, std::string>>& storage) {
  std::vector<DxfGroup> groups;
  for (const auto& [code, value] : storage) groups.push_back({code, value});
  return groups;
}

struct SplineText {
  std::vector<std::pair<int, std::string>> groups{{0, "SPLINE"}};
  void add(int code, double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    groups.push_back({code, text});
  }
  void point(int code, Vec2 p) {
    add(code, p.x);
    add(code + 10, p.y);
  }
  Path read(double tolerance = 1e-4) {
    PointBudget budget(kMaxImportPoints, "the drawing");
    std::vector<DxfGroup> g = splineGroups(groups);
    return readSplineEntity(g, tolerance, budget);
  }
};

TEST(DxfSpline, KnotsDegreesAndWeights) {
  // Four control points at degree 3 without knots: one cubic Bezier span.
  SplineText bezier;
  bezier.add(71, 3);
  for (Vec2 p : {Vec2{0, 0}, Vec2{1, 2}, Vec2{3, 2}, Vec2{4, 0}}) bezier.point(10, p);
  Path b = bezier.read();
  ASSERT_GE(b.verts.size(), 3u);
  EXPECT_NEAR(b.verts.back().p.x, 4, 1e-12);
  for (const Vertex& v : b.verts) EXPECT_LE(v.p.y, 1.5 + 1e-12);  // 6 t (1 - t) at most
  // Two control points at degree 3: degree 1, a straight segment.
  SplineText two;
  two.point(10, {0, 0});
  two.point(10, {5, 5});
  Path s = two.read();
  ASSERT_GE(s.verts.size(), 2u);
  for (const Vertex& v : s.verts) EXPECT_EQ(v.p.x, v.p.y);
  EXPECT_EQ(s.verts.back().p.x, 5);
  // The rational quarter circle samples within tolerance of the true arc.
  SplineText quarter;
  quarter.add(71, 2);
  for (double k : {0, 0, 0, 1, 1, 1}) quarter.add(40, k);
  for (double w : {1.0, std::sqrt(0.5), 1.0}) quarter.add(41, w);
  for (Vec2 p : {Vec2{1, 0}, Vec2{1, 1}, Vec2{0, 1}}) quarter.point(10, p);
  Path q = quarter.read(1e-4);
  ASSERT_GT(q.verts.size(), 8u);
  for (const Vertex& v : q.verts) EXPECT_NEAR(std::hypot(v.p.x, v.p.y), 1, 1e-12);
  for (std::size_t i = 0; i + 1 < q.verts.size(); ++i) {
    Vec2 a = q.verts[i].p, c = q.verts[i + 1].p;
    EXPECT_LE(1 - std::hypot((a.x + c.x) / 2, (a.y + c.y) / 2), 1e-4 + 1e-12);
  }
  // Weights of another count are ignored: the parabola through the same controls.
  quarter.groups.pop_back();
  quarter.groups.pop_back();
  quarter.add(41, 1);
  quarter.point(10, {0, 1});
  Path parabola = quarter.read();
  EXPECT_NEAR(parabola.verts[parabola.verts.size() / 2].p.x, 0.75, 0.01);
  // Knots all equal: the first and the last control point.
  SplineText flat;
  flat.add(71, 2);
  for (int i = 0; i < 6; ++i) flat.add(40, 2);
  for (Vec2 p : {Vec2{1, 0}, Vec2{7, 7}, Vec2{0, 1}}) flat.point(10, p);
  Path f = flat.read();
  ASSERT_EQ(f.verts.size(), 2u);
  EXPECT_EQ(f.verts[1].p.y, 1);
  // One control point, no fit points: nothing; degree above 32: nothing; a NaN-free curve with
  // an infinite knot: nothing.
  SplineText single;
  single.point(10, {1, 1});
  EXPECT_TRUE(single.read().verts.empty());
  SplineText high;
  high.add(71, 40);
  for (int i = 0; i < 50; ++i) high.point(10, {double(i), double(i % 2)});
  EXPECT_TRUE(high.read().verts.empty());
  high.groups[1].second = "32";
  EXPECT_FALSE(high.read().verts.empty());
  SplineText infinite = bezier;
  for (std::string k : {"0", "0", "0", "0", "1e999", "1", "1", "1"})
    infinite.groups.push_back({40, k});
  EXPECT_TRUE(infinite.read().verts.empty());
}

TEST(DxfSpline, FitPointsAndClosing) {
  // Two fit points: one straight Bezier, its controls at the thirds.
  SplineText two;
  two.point(11, {0, 0});
  two.point(11, {3, 0});
  Path s = two.read();
  ASSERT_EQ(s.verts.size(), 2u);
  EXPECT_EQ(s.verts[0].kind, skBezier);
  EXPECT_NEAR(s.verts[0].c1.x, 1, 1e-15);
  EXPECT_NEAR(s.verts[0].c2.x, 2, 1e-15);
  EXPECT_EQ(s.verts[0].c1.y, 0);
  // Closed with the last fit point repeating the first: merged into the first vertex.
  SplineText ring;
  ring.add(70, 1);
  for (Vec2 p : {Vec2{0, 0}, Vec2{2, 0}, Vec2{2, 2}, Vec2{0, 0}}) ring.point(11, p);
  Path r = ring.read();
  EXPECT_TRUE(r.closed);
  EXPECT_EQ(r.verts.size(), 3u);
  // Control points decide over fit points.
  SplineText both = two;
  both.point(10, {7, 7});
  both.point(10, {8, 8});
  EXPECT_EQ(both.read().verts.back().p.x, 8);
}

TEST(DxfSpline, HostileCurvesStayBounded) {
  // A degree of a million with as many control points gives no path at once.
  SplineText huge;
  huge.add(71, 1e6);
  for (int i = 0; i < 1'000'000; ++i) huge.point(10, {double(i), 0});
  EXPECT_TRUE(huge.read().verts.empty());
  // A zigzag too fine for its tolerance needs more points than the budget holds.
  SplineText zigzag;
  zigzag.add(71, 3);
  for (int i = 0; i < 2000; ++i) zigzag.point(10, {i * 1e-3, i % 2 ? 1.0 : -1.0});
  PointBudget budget(100'000, "the drawing");
  std::vector<DxfGroup> g = splineGroups(zigzag.groups);
  EXPECT_EQ(test::valueErrorOf([&] { readSplineEntity(g, 1e-12, budget); }),
            "the drawing is too detailed to import: more than 100,000 points");
}

std::string splineNumber(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// Random curves in the knot forms the reader makes or takes: the clamped uniform replacement,
// clamped and unclamped given vectors with repeated knots, rational and not.
std::vector<NurbsCurve> randomCurves() {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-50, 50), w(0.2, 3);
  std::vector<NurbsCurve> curves;
  for (int i = 0; i < 24; ++i) {
    NurbsCurve c;
    const std::size_t n = 4 + rng() % 12;
    c.degree = 1 + static_cast<std::int64_t>(rng() % std::min<std::size_t>(n - 1, 5));
    for (std::size_t k = 0; k < n; ++k) c.controls.push_back({u(rng), u(rng)});
    if (i % 2) {
      for (std::size_t k = 0; k < n; ++k) c.weights.push_back(w(rng));
    }
    const std::size_t p = static_cast<std::size_t>(c.degree);
    if (i % 3 == 0) {
      c.knots.assign(p + 1, 0.0);
      for (std::size_t j = 1; j < n - p; ++j) c.knots.push_back(double(j) / double(n - p));
      c.knots.insert(c.knots.end(), p + 1, 1.0);
    } else {
      // Rising knots, some doubled (multiplicity at most the degree keeps the curve whole).
      double k = 0;
      const bool clamped = i % 3 == 1;
      for (std::size_t j = 0; j < n + p + 1; ++j) {
        const bool end = clamped && (j <= p || j >= n);
        const bool doubled =
            p >= 2 && j > p + 1 && j < n && rng() % 4 == 0 && c.knots[j - 1] != c.knots[j - 2];
        if (j > 0 && !end && !doubled) k += 0.5 + (rng() % 100) / 50.0;
        c.knots.push_back(k);
      }
    }
    curves.push_back(c);
  }
  return curves;
}

TEST(DxfSplineOracle, EvalNurbsAgreesWithScipy) {
  test::TempDir dir;
  std::ofstream out(dir / "curves.txt");
  for (const NurbsCurve& c : randomCurves()) {
    const std::size_t n = c.controls.size(), p = static_cast<std::size_t>(c.degree);
    const double t0 = c.knots[p], t1 = c.knots[n];
    out << "curve " << p << ' ' << n << ' ' << c.weights.size() << '\n';
    for (double k : c.knots) out << splineNumber(k) << ' ';
    out << '\n';
    for (std::size_t i = 0; i < n; ++i) {
      out << splineNumber(c.controls[i].x) << ' ' << splineNumber(c.controls[i].y) << ' '
          << (c.weights.empty() ? "1" : splineNumber(c.weights[i])) << '\n';
    }
    for (int i = 0; i < 10'000; ++i) {
      const double t = t0 + (t1 - t0) * i / 9'999.0;
      Vec2 q = evalNurbs(c, t);
      out << splineNumber(t) << ' ' << splineNumber(q.x) << ' ' << splineNumber(q.y) << '\n';
    }
  }
  out.close();
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::string report = test::runOrFail(
      std::string(test::kSystemPython) + " " +
      test::shellQuote(std::string(source) + "/tests/vectorio/dxf/nurbs_oracle.py") + " bspline " +
      test::shellQuote((dir / "curves.txt").string()));
  EXPECT_NE(report.find("ok 24"), std::string::npos) << report;
}

}  // namespace
}  // namespace torlen
