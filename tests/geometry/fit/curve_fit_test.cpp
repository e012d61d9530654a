#include "geometry/fit/curve_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>

#include "base/constants.h"
#include "fit_fixtures.h"
#include "fit_worst_cases.h"
#include "geometry/fit/cubic_fit.h"
#include "geometry/fit/curve_fit_steps.h"
#include "geometry/fit/fit_deviation.h"
#include "geometry/path/arc.h"
#include "geometry/path/flatten.h"
#include "geometry/path/path_build.h"
#include "geometry/path/path_eval.h"
#include "geometry/polygon/polyline_cleanup.h"
#include "support/test_support.h"

namespace torlen {
namespace {

FitSettings settingsOf(FitMode mode, double tolerance = 0.1) {
  FitSettings s = defaultFitSettings();
  s.fit = mode;
  s.tolerance = tolerance;
  return s;
}

bool samePath(const Path& a, const Path& b) {
  if (a.closed != b.closed || a.verts.size() != b.verts.size()) return false;
  for (std::size_t i = 0; i < a.verts.size(); ++i) {
    const Vertex &u = a.verts[i], &v = b.verts[i];
    if (!(u.p == v.p) || u.kind != v.kind || !(u.bulge == v.bulge) || !(u.c1 == v.c1) ||
        !(u.c2 == v.c2))
      return false;
  }
  return true;
}

// The unit tangents arriving at and leaving vertex i of a closed path.
std::pair<Vec2, Vec2> tangentsAt(const Path& path, std::int64_t i) {
  const std::int64_t n = std::ssize(path.verts);
  Vec2 in = segmentTangent(path, (i - 1 + n) % n, 1.0), out = segmentTangent(path, i, 0.0);
  return {in, out};
}

TEST(FitSettings, DefaultsNamesAndText) {
  FitSettings d = defaultFitSettings();
  EXPECT_EQ(d.fit, FitMode::Curves);
  EXPECT_EQ(formatFitSettings(d),
            "fit: Curves, tolerance: 0.1, smoothing: 0.0, keepCorners: true, cornerAngle: 30.0");
  FitSettings s{FitMode::Arcs, 0.025, 50, false, 179};
  EXPECT_EQ(formatFitSettings(s),
            "fit: Arcs, tolerance: 0.025, smoothing: 50.0, keepCorners: false, cornerAngle: 179.0");
  EXPECT_EQ(fitModeName(FitMode::Curves), "Curves");
  EXPECT_EQ(fitModeName(FitMode::Arcs), "Arcs");
  EXPECT_EQ(fitModeName(FitMode::Lines), "Lines");
  EXPECT_EQ(fitModeName(static_cast<FitMode>(3)), "");
  EXPECT_EQ(formatFitSettings({static_cast<FitMode>(9), kNaN, -kInf, true, 0}),
            "fit: , tolerance: nan, smoothing: -inf, keepCorners: true, cornerAngle: 0.0");
}

TEST(FitCurves, NothingToFitComesBackUnchanged) {
  Path one = newPath(false);
  addVertex(one, {1, 2});
  Path twoSame = pathFromPoints(Polyline{{3, 3}, {3, 3}}, false);
  Path tiny = pathFromPoints(Polyline{{0, 0}, {1e-10, 0}, {0, 1e-10}}, true);
  for (const Path* p : {&one, &twoSame, &tiny}) {
    for (FitMode mode : {FitMode::Curves, FitMode::Arcs, FitMode::Lines}) {
      Path fitted = fitCurves(*p, settingsOf(mode));
      EXPECT_TRUE(samePath(fitted, *p));
      EXPECT_EQ(vertexCount(fitted), vertexCount(*p));
    }
  }
}

TEST(FitCurves, StraightPolylineBecomesOneLine) {
  Polyline line;
  for (int i = 0; i <= 200; ++i) line.push_back({i * 0.3, i * 0.1});
  for (FitMode mode : {FitMode::Curves, FitMode::Arcs, FitMode::Lines}) {
    Path fitted = fitCurves(pathFromPoints(line, false), settingsOf(mode));
    ASSERT_EQ(fitted.verts.size(), 2u) << fitModeName(mode);
    EXPECT_EQ(fitted.verts[0].p, line.front());
    EXPECT_EQ(fitted.verts[1].p, line.back());
    EXPECT_EQ(fitted.verts[0].kind, skLine);
  }
}

TEST(FitCurves, SquareKeepsItsFourCorners) {
  Path square = pathFromPoints(Polyline{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
  for (FitMode mode : {FitMode::Curves, FitMode::Arcs, FitMode::Lines}) {
    Path fitted = fitCurves(square, settingsOf(mode));
    EXPECT_TRUE(samePath(fitted, square)) << fitModeName(mode);
  }
}

TEST(FitCurves, CircleSplitsAtTheFarPointWithSmoothJoins) {
  Path circle = pathFromPoints(test::circlePoints({0, 0}, 10, 360), true);
  Path curves = fitCurves(circle, settingsOf(FitMode::Curves));
  ASSERT_GE(curves.verts.size(), 2u);
  EXPECT_EQ(curves.verts[0].p, (Vec2{10, 0}));
  for (std::int64_t i = 0; i < std::ssize(curves.verts); ++i) {
    EXPECT_EQ(curves.verts[i].kind, skBezier);
    auto [in, out] = tangentsAt(curves, i);
    EXPECT_NEAR(cross(in, out), 0, 1e-9) << "vertex " << i;
    EXPECT_GT(dot(in, out), 0.99);
  }
  EXPECT_LE(pathDeviation(curves, circle, 0.002), 0.1);

  // Arcs: each half of the ring becomes one arc, split at (-10, 0).
  Path arcs = fitCurves(circle, settingsOf(FitMode::Arcs));
  ASSERT_EQ(arcs.verts.size(), 2u);
  EXPECT_EQ(arcs.verts[0].p, (Vec2{10, 0}));
  EXPECT_NEAR(arcs.verts[1].p.x, -10, 1e-12);
  for (const Vertex& v : arcs.verts) {
    EXPECT_EQ(v.kind, skArc);
    EXPECT_NEAR(v.bulge, 1, 0.01);
  }
}

TEST(FitCurves, ClosedPathWhoseOnlyCornerIsSampleZero) {
  // A teardrop: smooth all round except its point at vertex 0.
  Polyline drop;
  for (int i = 0; i < 400; ++i) {
    double t = 2 * std::numbers::pi * i / 400;
    drop.push_back({10 * std::cos(t), 10 * std::sin(t) * std::sin(t / 2)});
  }
  Path path = pathFromPoints(drop, true);
  PathSamples samples = samplePath(path, 0.075, 0.005);
  std::vector<std::int64_t> corners =
      detectCorners(samples.points, samples.isVertex, true, std::numbers::pi / 6, 0.3);
  EXPECT_EQ(corners, (std::vector<std::int64_t>{0}));
  for (FitMode mode : {FitMode::Curves, FitMode::Arcs, FitMode::Lines}) {
    Path fitted = fitCurves(path, settingsOf(mode));
    ASSERT_GE(fitted.verts.size(), 2u);
    EXPECT_EQ(fitted.verts[0].p, drop[0]) << fitModeName(mode);
    auto [in, out] = tangentsAt(fitted, 0);
    EXPECT_GT(angleBetween(in, out), std::numbers::pi / 4) << fitModeName(mode);
    EXPECT_LE(pathDeviation(fitted, path, 0.002), 0.1 * 1.5) << fitModeName(mode);
  }
}

TEST(FitCurves, EffectiveRangesOfTheSettings) {
  // Each pair fits alike: the first value acts as the second. Two teeth of
  // the zigzag, 3 corners.
  Polyline teeth = test::noisyCurves(0.05, 11)[3].points;
  teeth.resize(181);
  const Path input = pathFromPoints(teeth, false);
  struct Case {
    const char* what;
    FitSettings a, b;
  };
  auto with = [](auto change) {
    FitSettings s = defaultFitSettings();
    change(s);
    return s;
  };
  const Case cases[] = {
      {"smoothing 150", with([](FitSettings& s) { s.smoothing = 150; }),
       with([](FitSettings& s) { s.smoothing = 100; })},
      {"smoothing -5", with([](FitSettings& s) { s.smoothing = -5; }), defaultFitSettings()},
      {"smoothing NaN", with([](FitSettings& s) { s.smoothing = kNaN; }), defaultFitSettings()},
      {"tolerance 0", with([](FitSettings& s) { s.tolerance = 0; }),
       with([](FitSettings& s) { s.tolerance = 1e-4; })},
      {"tolerance -1", with([](FitSettings& s) { s.tolerance = -1; }),
       with([](FitSettings& s) { s.tolerance = 1e-4; })},
      {"tolerance NaN", with([](FitSettings& s) { s.tolerance = kNaN; }),
       with([](FitSettings& s) { s.tolerance = 1e-4; })},
      {"cornerAngle 0", with([](FitSettings& s) { s.cornerAngle = 0; }),
       with([](FitSettings& s) { s.cornerAngle = 0.1; })},
      {"cornerAngle 200", with([](FitSettings& s) { s.cornerAngle = 200; }),
       with([](FitSettings& s) { s.cornerAngle = 179; })},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(samePath(fitCurves(input, c.a), fitCurves(input, c.b))) << c.what;
  // The pairs are not all alike by accident.
  EXPECT_FALSE(samePath(fitCurves(input, cases[0].b), fitCurves(input, defaultFitSettings())));
}

TEST(FitCurves, CornersAreKeptOnlyWhenAsked) {
  const test::FitInput input = test::noisyCurves(0.02, 5)[3];
  const Path zigzag = test::pathOf(input);
  const Polyline& points = input.points;
  auto cornersKept = [&](const Path& p) {
    int kept = 0;
    for (std::size_t i = 60; i + 1 < points.size(); i += 60)
      for (const Vertex& v : p.verts) kept += v.p == points[i];
    return kept;
  };
  auto largestTurn = [](const Path& p) {
    double turn = 0;
    for (std::int64_t i = 1; i + 1 < std::ssize(p.verts); ++i)
      turn = std::max(turn, angleBetween(segmentTangent(p, i - 1, 1.0), segmentTangent(p, i, 0.0)));
    return turn;
  };
  // Every corner (each 60th point) is a vertex of the result, also when
  // smoothing moves the samples between them.
  for (FitMode mode : {FitMode::Curves, FitMode::Arcs, FitMode::Lines}) {
    FitSettings s = settingsOf(mode);
    Path kept = fitCurves(zigzag, s);
    EXPECT_EQ(cornersKept(kept), 15) << fitModeName(mode);
    EXPECT_GT(largestTurn(kept), 2.5);
    s.smoothing = 20;
    EXPECT_EQ(cornersKept(fitCurves(zigzag, s)), 15) << fitModeName(mode);
    // Without corners the whole path is smoothed as one run: the corners move.
    s.keepCorners = false;
    Path rounded = fitCurves(zigzag, s);
    EXPECT_EQ(cornersKept(rounded), 0) << fitModeName(mode);
    EXPECT_EQ(rounded.verts.front().p, points.front());
    EXPECT_EQ(rounded.verts.back().p, points.back());
  }
}

TEST(FitCurves, SmoothingNeverMovesTheEndsOfAnOpenPath) {
  const test::FitInput sine = test::noisyCurves(0.2, 3)[2];
  for (FitMode mode : {FitMode::Curves, FitMode::Arcs, FitMode::Lines}) {
    FitSettings s = settingsOf(mode);
    s.smoothing = 100;
    Path fitted = fitCurves(test::pathOf(sine), s);
    EXPECT_EQ(fitted.verts.front().p, sine.points.front());
    EXPECT_EQ(fitted.verts.back().p, sine.points.back());
    // Smoothing takes the noise out: far fewer pieces than without.
    EXPECT_LT(fitted.verts.size() * 2,
              fitCurves(test::pathOf(sine), settingsOf(mode)).verts.size());
  }
}

TEST(FitCurves, TheFinestToleranceWithFullSmoothingStillMeetsIt) {
  // A 3 mm stroke sampled some 48,000 times, where the Gaussian window spans the whole run.
  Polyline stroke;
  for (int i = 0; i <= 4000; ++i) {
    const double x = i * 0.00075;
    stroke.push_back({x, 0.2 * std::sin(x * 4)});
  }
  FitSettings s = settingsOf(FitMode::Curves, 1e-4);
  s.smoothing = 100;
  s.keepCorners = false;
  const Path fitted = fitCurves(pathFromPoints(stroke, false), s);
  EXPECT_EQ(fitted.verts.front().p, stroke.front());
  EXPECT_EQ(fitted.verts.back().p, stroke.back());
  EXPECT_LT(fitted.verts.size(), 20u);
  // Within the tolerance of the smoothed samples it was fitted to (flattening adds a little).
  PathSamples samples = samplePath(pathFromPoints(stroke, false), 0.75e-4, 0.05e-4);
  std::vector<std::int64_t> all(samples.points.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::int64_t>(i);
  smoothRun(samples.points, all, 2, false);
  EXPECT_LT(
      maxDistanceToSegments(samples.points, segmentsOfPolyline(flattenPath(fitted, 1e-6), false)),
      1.1e-4);
}

TEST(FitCurves, TheWorstCasesStayWithinTheToleranceOfTheirSamples) {
  // 40,000 samples each at the finest tolerance with full smoothing.
  FitSettings s = settingsOf(FitMode::Curves, test::kWorstCaseTolerance);
  s.smoothing = test::kWorstCaseSmoothing;
  for (const test::WorstCaseInput& in : test::worstCaseInputs()) {
    SCOPED_TRACE(in.name);
    const Path path = pathFromPoints(in.points, false);
    const Path fitted = fitCurves(path, s);
    EXPECT_EQ(fitted.verts.front().p, in.points.front());
    EXPECT_EQ(fitted.verts.back().p, in.points.back());
    const Polyline samples = fitSamples(path, s);
    ASSERT_GE(samples.size(), in.points.size());
    EXPECT_LT(fitted.verts.size() * 20, samples.size());
    // Both ways, flattening adding a little.
    const Polyline flat = flattenPath(fitted, 1e-6);
    EXPECT_LT(maxDistanceToSegments(samples, segmentsOfPolyline(flat, false)), 1.1e-4);
    EXPECT_LT(maxDistanceToSegments(flat, segmentsOfPolyline(samples, false)), 1.1e-4);
  }
}

TEST(FitCurves, ArcsNeverHaveARadiusAbove1e5) {
  for (double radius : {5e4, 2e5}) {
    // A run of 40 mm along a circle of this radius, its sagitta about 4e-3.
    Polyline run;
    for (int i = 0; i <= 400; ++i) {
      double a = -0.02 * 1e4 / radius + i * 1e-4 * 1e4 / radius;
      run.push_back({radius * std::sin(a), radius - radius * std::cos(a)});
    }
    Path fitted = fitCurves(pathFromPoints(run, false), settingsOf(FitMode::Arcs, 1e-4));
    int arcs = 0;
    for (std::size_t i = 0; i + 1 < fitted.verts.size(); ++i) {
      const Vertex& v = fitted.verts[i];
      if (v.kind != skArc) continue;
      ++arcs;
      EXPECT_LE(arcFromBulge(v.p, fitted.verts[i + 1].p, v.bulge).radius, 1e5);
    }
    if (radius < 1e5)
      EXPECT_GT(arcs, 0);
    else
      EXPECT_EQ(arcs, 0);
    EXPECT_LE(pathDeviation(fitted, pathFromPoints(run, false), 1e-5), 1.5e-4);
  }
}

TEST(SamplePath, EdgesCutIntoEqualPiecesWithVertexFlags) {
  Path p = pathFromPoints(Polyline{{0, 0}, {1, 0}, {1, 0}, {1, 2}}, false);
  PathSamples s = samplePath(p, 0.5, 0.01);
  EXPECT_EQ(s.points, (Polyline{{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}, {1, 1.5}, {1, 2}}));
  EXPECT_EQ(s.isVertex, (std::vector<bool>{true, false, true, false, false, false, true}));
  // A closed path drops a last sample that repeats the first.
  Path ring = pathFromPoints(Polyline{{0, 0}, {2, 0}}, false);
  addVertex(ring, {0, 1e-10});
  ring.closed = true;
  EXPECT_EQ(samplePath(ring, 1, 0.01).points, (Polyline{{0, 0}, {1, 0}, {2, 0}, {1, 5e-11}}));
  // Arcs are flattened with their start point.
  Path arc = newPath(false);
  addVertex(arc, {1, 0});
  arcTo(arc, {-1, 0}, 1);
  PathSamples a = samplePath(arc, 10, 1e-3);
  EXPECT_GT(a.points.size(), 10u);
  EXPECT_EQ(a.points.front(), (Vec2{1, 0}));
  EXPECT_EQ(a.points.back(), (Vec2{-1, 0}));
  EXPECT_TRUE(a.isVertex.front() && a.isVertex.back() && !a.isVertex[1]);
}

TEST(SmoothRun, GaussianAlongTheRunWithFixedOpenEnds) {
  Polyline bump{{0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 0}};
  Polyline open = bump;
  const std::int64_t all[] = {0, 1, 2, 3, 4};
  smoothRun(open, all, 0.5, false);
  EXPECT_EQ(open.front(), bump.front());
  EXPECT_EQ(open.back(), bump.back());
  EXPECT_LT(open[2].y, 1);
  EXPECT_GT(open[1].y, 0);
  EXPECT_NEAR(open[1].y, open[3].y, 1e-15);  // symmetric
  // Too short a run, no sigma or no length leaves the points.
  for (double sigma : {0.0, -1.0, kNaN}) {
    Polyline same = bump;
    smoothRun(same, all, sigma, true);
    EXPECT_EQ(same, bump);
  }
  Polyline two = bump;
  smoothRun(two, std::span(all, 2), 1, false);
  EXPECT_EQ(two, bump);
  // A wrapping ring moves every point, a regular polygon towards its centre.
  Polyline hex = test::circlePoints({0, 0}, 1, 6);
  const std::int64_t six[] = {0, 1, 2, 3, 4, 5};
  smoothRun(hex, six, 0.5, true);
  for (Vec2 p : hex) EXPECT_NEAR(length(p), length(hex[0]), 1e-12);
  EXPECT_LT(length(hex[0]), 1);
}

// The Gaussian of smoothRun written out sample by sample: every point of the extended run
// (around the ring, or reflected through the ends) within 3 sigma, at most 4 m steps each way.
Polyline gaussianReference(const Polyline& q, double sigma, bool wraps) {
  const std::int64_t m = std::ssize(q);
  std::vector<double> s(static_cast<std::size_t>(m), 0.0);
  for (std::int64_t j = 1; j < m; ++j) s[j] = s[j - 1] + length(q[j] - q[j - 1]);
  const double total = s[m - 1] + (wraps ? length(q[0] - q[m - 1]) : 0.0);
  auto extended = [&](std::int64_t k, Vec2& p, double& arc) {
    if (wraps) {
      const std::int64_t i = ((k % m) + m) % m;
      p = q[i];
      arc = static_cast<double>((k - i) / m) * total + s[i];
    } else if (k < 0) {
      const std::int64_t i = std::min(m - 1, -k);
      p = 2 * q[0] - q[i];
      arc = -s[i];
    } else if (k >= m) {
      const std::int64_t i = std::max<std::int64_t>(0, 2 * (m - 1) - k);
      p = 2 * q[m - 1] - q[i];
      arc = 2 * s[m - 1] - s[i];
    } else {
      p = q[k];
      arc = s[k];
    }
  };
  Polyline out = q;
  for (std::int64_t j = wraps ? 0 : 1; j <= (wraps ? m - 1 : m - 2); ++j) {
    Vec2 sum = q[j];
    double weight = 1;
    for (const std::int64_t step : {-1, 1}) {
      // The extended arc length only grows away from j.
      for (std::int64_t k = j + step; std::abs(k - j) <= 4 * m; k += step) {
        Vec2 p;
        double arc = 0;
        extended(k, p, arc);
        const double v = std::abs(arc - s[j]);
        if (v > 3 * sigma) break;
        const double w = std::exp(-v * v / (2 * sigma * sigma));
        sum = sum + w * p;
        weight += w;
      }
    }
    out[j] = sum / weight;
  }
  return out;
}

TEST(SmoothRun, AWindowOfThousandsOfSamplesIsTheSameGaussian) {
  // 1,100 samples 2.7 um apart on a wavy 3 mm run, with windows up to wider than the run.
  Polyline wavy;
  for (int i = 0; i < 1100; ++i) {
    const double x = i * 0.0027;
    wavy.push_back({x, 0.2 * std::sin(x * 4) + 0.01 * std::sin(x * 300) + (i % 7) * 1e-4});
  }
  std::vector<std::int64_t> all(wavy.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::int64_t>(i);
  for (const bool wraps : {false, true}) {
    for (const double sigma : {0.5, 2.0}) {
      SCOPED_TRACE(testing::Message() << (wraps ? "ring" : "open") << ", sigma " << sigma);
      Polyline smoothed = wavy;
      smoothRun(smoothed, all, sigma, wraps);
      const Polyline expected = gaussianReference(wavy, sigma, wraps);
      double worst = 0;
      for (std::size_t i = 0; i < wavy.size(); ++i)
        worst = std::max(worst, length(smoothed[i] - expected[i]));
      EXPECT_LT(worst, 1e-6);
      if (!wraps) {
        EXPECT_EQ(smoothed.front(), wavy.front());
        EXPECT_EQ(smoothed.back(), wavy.back());
      }
    }
  }
}

TEST(DetectCorners, StrictAngleWindowAndScoreOrder) {
  // An L: the corner at (5, 0) turns by exactly pi/2 in its window.
  Polyline l;
  for (int i = 0; i <= 5; ++i) l.push_back({double(i), 0});
  for (int i = 1; i <= 5; ++i) l.push_back({5, double(i)});
  std::vector<bool> all(l.size(), true);
  double e = turningAngle(l, false, 5, 2);
  EXPECT_DOUBLE_EQ(e, std::numbers::pi / 2);
  EXPECT_TRUE(detectCorners(l, all, false, e, 2).empty());  // exactly the angle: no corner
  EXPECT_EQ(detectCorners(l, all, false, std::nextafter(e, 0.0), 2),
            (std::vector<std::int64_t>{5}));
  std::vector<bool> none(l.size(), false);
  EXPECT_TRUE(detectCorners(l, none, false, 0.5, 2).empty());  // only input vertices

  // A square's four corners score exactly alike: greedily from index 0,
  // each survivor at least the window away along the ring.
  Polyline square;
  for (int i = 0; i < 10; ++i) square.push_back({double(i), 0});
  for (int i = 0; i < 10; ++i) square.push_back({10, double(i)});
  for (int i = 0; i < 10; ++i) square.push_back({10 - double(i), 10});
  for (int i = 0; i < 10; ++i) square.push_back({0, 10 - double(i)});
  std::vector<bool> flags(square.size(), true);
  EXPECT_EQ(detectCorners(square, flags, true, 1, 3), (std::vector<std::int64_t>{0, 10, 20, 30}));
  EXPECT_EQ(detectCorners(square, flags, true, 1, 11), (std::vector<std::int64_t>{0, 20}));
  EXPECT_EQ(detectCorners(square, flags, true, 1, 21), (std::vector<std::int64_t>{0}));

  // Two corners 0.5 apart: the sharper one wins although it comes later.
  Polyline hook{{-5, 0}, {-4, 0}, {-3, 0}, {-2, 0}, {-1, 0}, {0, 0}, {0, 0.5}, {2, -1}, {4, -2.5}};
  std::vector<bool> hookFlags(hook.size(), true);
  EXPECT_EQ(detectCorners(hook, hookFlags, false, 0.5, 2), (std::vector<std::int64_t>{6}));
}

TEST(DetectCorners, WindowsOfThousandsOfSamplesFindTheSameCorners) {
  // Sides of 2 mm sampled every 0.1 um, so a window of 0.5 mm spans 5,000 samples; a flagged
  // vertex in the middle of each side turns by nothing.
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "square" : "three sides");
    const Vec2 corners[] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    Polyline samples;
    std::vector<bool> isVertex;
    const int sides = closed ? 4 : 3;
    for (int side = 0; side < sides; ++side) {
      const Vec2 a = corners[side], b = corners[(side + 1) % 4];
      for (int k = 0; k < 20000; ++k) {
        samples.push_back(a + (k / 20000.0) * (b - a));
        isVertex.push_back(k == 0 || k == 10000);
      }
    }
    if (!closed) {
      samples.push_back(corners[3]);
      isVertex.push_back(true);
    }
    const double angle = std::numbers::pi / 6;
    const std::vector<std::int64_t> found = detectCorners(samples, isVertex, closed, angle, 0.5);
    const std::vector<std::int64_t> expected =
        closed ? std::vector<std::int64_t>{0, 20000, 40000, 60000}
               : std::vector<std::int64_t>{20000, 40000};
    EXPECT_EQ(found, expected);
    for (const std::int64_t i : expected)
      EXPECT_NEAR(turningAngle(samples, closed, i, 0.5), std::numbers::pi / 2, 1e-9);
  }
}

TEST(TurningAngle, WalksStopAtTheEndsOrAroundTheRing) {
  Polyline l{{0, 0}, {1, 0}, {2, 0}, {2, 1}};
  EXPECT_DOUBLE_EQ(turningAngle(l, false, 1, 100), std::acos(1 / std::sqrt(2.0)));  // to both ends
  EXPECT_EQ(turningAngle(l, false, 1, 0.5), 0);                                     // straight on
  EXPECT_EQ(turningAngle(l, false, 0, 1), 0);  // no side behind the start
  Polyline tri{{0, 0}, {1, 0}, {0, 1}};
  EXPECT_GT(turningAngle(tri, true, 0, 100), 0);  // wraps and stops before coming back
}

TEST(SmoothTangent, NeighboursAndEnds) {
  Polyline p{{0, 0}, {1, 0}, {2, 1}, {2, 2}};
  EXPECT_EQ(smoothTangent(p, 4, false, 0), (Vec2{1, 0}));
  EXPECT_EQ(smoothTangent(p, 4, false, 3), (Vec2{0, 1}));
  Vec2 t = smoothTangent(p, 4, false, 1);  // from (0, 0) to (2, 1)
  EXPECT_NEAR(t.x, 2 * t.y, 1e-15);
  Vec2 c = smoothTangent(p, 4, true, 0);  // from (2, 2) to (1, 0)
  EXPECT_NEAR(c.x, -1 / std::sqrt(5.0), 1e-15);
  Polyline same{{1, 1}, {1, 1}, {1, 1}};
  EXPECT_EQ(smoothTangent(same, 3, false, 1), (Vec2{}));
}

TEST(DropRedundantLineVertices, CollinearLineVerticesGoKeptOnesStay) {
  Path p = pathFromPoints(Polyline{{0, 0}, {1, 0.01}, {2, 0}, {3, 0}, {3, 3}}, false);
  dropRedundantLineVertices(p, 0.1, {});
  EXPECT_EQ(p.verts.size(), 3u);
  EXPECT_EQ(p.verts[1].p, (Vec2{3, 0}));

  Path kept = pathFromPoints(Polyline{{0, 0}, {1, 0}, {2, 0}}, false);
  const Vec2 keep[] = {{1, 0}};
  dropRedundantLineVertices(kept, 0.1, keep);
  EXPECT_EQ(kept.verts.size(), 3u);

  // A reversal stays; a closed ring keeps at least three vertices and vertex 0.
  Path back = pathFromPoints(Polyline{{0, 0}, {2, 0}, {1, 0}}, false);
  dropRedundantLineVertices(back, 0.1, {});
  EXPECT_EQ(back.verts.size(), 3u);
  Path ring = pathFromPoints(Polyline{{1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}, true);
  dropRedundantLineVertices(ring, 0.1, {});
  EXPECT_EQ(ring.verts.size(), 5u);  // (1, 0) is vertex 0; (0, 0) is a real corner
  Path flat = pathFromPoints(Polyline{{0, 0}, {1, 0}, {2, 0}, {1, 1e-3}}, true);
  dropRedundantLineVertices(flat, 0.1, {});
  EXPECT_EQ(flat.verts.size(), 3u);
  // A curve on either side keeps the vertex.
  Path mixed = newPath(false);
  addVertex(mixed, {0, 0});
  bezierTo(mixed, {0.3, 0}, {0.6, 0}, {1, 0});
  lineTo(mixed, {2, 0});
  dropRedundantLineVertices(mixed, 0.1, {});
  EXPECT_EQ(mixed.verts.size(), 3u);
}

// Nothing turns NaN, infinite or huge values into a count, index or bound:
// every input returns a path, closed as the input, of bounded size.
TEST(FitCurves, NonFiniteAndExtremeInputsReturnAResult) {
  // Small inputs (a few mm, about a hundred samples even at tolerance 1e-4)
  // meet every setting; huge ones sample to the 40000 cap and meet the
  // defaults.
  const Polyline zig{{0, 0}, {1e-3, 1e-3}, {2e-3, 0}, {3e-3, 1e-3}, {4e-3, 0}, {5e-3, 1e-3}};
  auto with = [&](std::size_t at, Vec2 p) {
    Polyline q = zig;
    q[at] = p;
    return q;
  };
  struct Case {
    test::FitInput input;
    bool everySetting;
  };
  const Case cases[] = {
      {{"NaN point", with(2, {kNaN, 0}), false}, true},
      {{"NaN ring", with(0, {0, kNaN}), true}, true},
      {{"infinite point", with(3, {kInf, 1}), false}, true},
      {{"-inf ring", with(5, {-kInf, -kInf}), true}, true},
      {{"all NaN", Polyline(50, Vec2{kNaN, kNaN}), true}, true},
      {{"zero-length runs", {{0, 0}, {0, 0}, {0, 0}, {1e-3, 0}, {1e-3, 0}, {1e-3, 1e-3}}, false},
       true},
      {{"huge", {{0, 0}, {1e300, 1}, {1e300, 1e300}, {-1e300, 5}}, true}, false},
      {{"overflowing lengths", {{-1.7e308, 0}, {1.7e308, 0}, {1.7e308, 1e308}}, false}, false},
      {{"NaN among long edges", {{0, 0}, {1000, 0}, {kNaN, 5}, {1000, 1000}, {0, 1000}}, true},
       false},
  };
  std::vector<FitSettings> every;
  for (double tol : {0.0, kNaN, 1e-300, -1.0, kInf, -kInf, 1e300})
    every.push_back({FitMode::Curves, tol, 0, true, 30});
  for (double extra : {kNaN, kInf, -kInf, 50.0, 1e-300})
    every.push_back({FitMode::Curves, 1e-4, extra, !(extra > 0), extra});
  const std::vector<FitSettings> defaults{defaultFitSettings()};
  for (const Case& c : cases) {
    const test::FitInput& in = c.input;
    Path path = test::pathOf(in);
    Path curved = newPath(in.closed);  // the same points joined by arcs and curves
    addVertex(curved, in.points[0]);
    for (std::size_t i = 1; i < in.points.size(); ++i) {
      Vec2 a = in.points[i - 1], b = in.points[i];
      if (i % 2)
        arcTo(curved, b, 0.7);
      else
        bezierTo(curved, a + (b - a) * 0.3 + Vec2{0, 1e-4}, a + (b - a) * 0.6, b);
    }
    for (const Path* p : {&path, &curved}) {
      for (std::uint8_t mode : {0, 1, 2, 7}) {
        for (FitSettings s : c.everySetting ? every : defaults) {
          s.fit = static_cast<FitMode>(mode);
          Path fitted = fitCurves(*p, s);
          EXPECT_EQ(fitted.closed, in.closed) << in.name;
          EXPECT_LE(fitted.verts.size(), 200000u) << in.name;
        }
      }
      // A NaN curve flattens to the flattener's most points: lines only.
      if (p == &path) (void)pathDeviation(fitCurves(*p, defaultFitSettings()), *p, 0.005);
    }
  }
}

// On-curve points of a glyph outline where its tangents turn by more than
// 45 degrees.
std::vector<Vec2> glyphCorners(const Path& outline) {
  std::vector<Vec2> corners;
  const std::int64_t n = std::ssize(outline.verts);
  for (std::int64_t i = 0; i < n; ++i) {
    Vec2 in = segmentTangent(outline, (i - 1 + n) % n, 1.0), out = segmentTangent(outline, i, 0.0);
    if (angleBetween(in, out) > std::numbers::pi / 4) corners.push_back(outline.verts[i].p);
  }
  return corners;
}

// Oracle: shapely's hausdorff_distance between each input and its fit,
// flattened finely, for noisy synthetic curves and DejaVu Sans glyphs read
// with FreeType; corners sharper than the corner angle land on vertices.
TEST(FitCurves, StaysWithinTheToleranceOfShapelyHausdorff) {
  struct Case {
    test::FitInput input;
    std::vector<Vec2> corners;
    FitMode mode;
    double tol;
    Path fitted;
  };
  std::vector<Case> cases;
  auto add = [&](const test::FitInput& in, const std::vector<Vec2>& corners, double tol) {
    for (FitMode mode : {FitMode::Curves, FitMode::Arcs, FitMode::Lines}) {
      Path fitted = fitCurves(test::pathOf(in), settingsOf(mode, tol));
      cases.push_back({in, corners, mode, tol, fitted});
    }
  };
  for (const test::FitInput& in : test::noisyCurves(0.02, 9)) {
    std::vector<Vec2> corners;
    if (in.name == "zigzag")
      for (std::size_t i = 60; i + 1 < in.points.size(); i += 60) corners.push_back(in.points[i]);
    add(in, corners, 0.1);
  }
  for (char32_t ch : std::u32string_view(U"gE&4Sk")) {
    for (const Path& outline : test::glyphOutlines(ch, 20)) {
      // Flattened finely and cut into steps of at most 0.05, as a traced outline.
      test::FitInput in{"glyph", densifyPolyline(flattenPath(outline, 4e-4), 0.05, true), true};
      add(in, glyphCorners(outline), 0.05);
    }
  }

  std::vector<std::pair<test::HausdorffSide, test::HausdorffSide>> pairs;
  for (const Case& c : cases)
    pairs.push_back({{c.input.points, c.input.closed},
                     {flattenPath(c.fitted, c.tol * 0.002), c.fitted.closed}});
  const std::vector<double> distances = test::shapelyHausdorff(pairs);
  ASSERT_EQ(distances.size(), cases.size());
  double largest[3] = {0, 0, 0};
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    double ratio = distances[k] / c.tol;
    auto mode = static_cast<std::size_t>(c.mode);
    largest[mode] = std::max(largest[mode], ratio);
    EXPECT_LE(ratio, 1.5) << c.input.name << " " << fitModeName(c.mode);
    EXPECT_LT(c.fitted.verts.size(), c.input.points.size() / 3) << c.input.name;
    for (Vec2 corner : c.corners) {
      bool onVertex = false;
      for (const Vertex& v : c.fitted.verts) onVertex |= v.p == corner;
      EXPECT_TRUE(onVertex) << c.input.name << " " << fitModeName(c.mode) << " corner " << corner.x
                            << ", " << corner.y;
    }
  }
  for (FitMode mode : {FitMode::Curves, FitMode::Arcs, FitMode::Lines}) {
    std::printf("largest Hausdorff distance / tolerance, %s: %.3f\n",
                std::string(fitModeName(mode)).c_str(), largest[static_cast<std::size_t>(mode)]);
  }
}

}  // namespace
}  // namespace torlen
