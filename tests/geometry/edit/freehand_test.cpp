// Oracle: shapely's Hausdorff distance between the finished vector and the
// raw pointer positions.
#include "geometry/edit/freehand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "base/constants.h"
#include "edit_fixtures.h"
#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"

namespace torlen {
namespace {

// A synthetic stroke in pixels (tolerance 1), sampled at one-pixel steps.
struct Stroke {
  std::string name;
  Polyline points;
  // Whether the release should close the shape; replay compares it with strokeWouldClose.
  bool closes = false;
  Polyline corners;  // sharp turns that must stay vertices
};

Stroke strokeOf(std::string name, Polyline points, bool closes = false) {
  Stroke s;
  s.name = std::move(name);
  s.points = std::move(points);
  s.closes = closes;
  return s;
}

// Points along the curve f(s), s in [0, 1], about one pixel apart.
template <typename F>
Polyline sampled(F f, double lengthGuess) {
  Polyline out;
  // Four candidates per pixel of the guessed length, of which a point is kept once it is a pixel
  // from the last one kept. The guess need only be roughly right, and f(1) itself may be left out.
  int steps = static_cast<int>(lengthGuess * 4);
  out.push_back(f(0));
  for (int k = 1; k <= steps; ++k) {
    Vec2 p = f(static_cast<double>(k) / steps);
    if (length(p - out.back()) >= 1.0) out.push_back(p);
  }
  return out;
}

std::vector<Stroke> exactStrokes() {
  std::vector<Stroke> out;
  out.push_back(strokeOf("line", sampled([](double s) { return Vec2{s * 300, s * 120}; }, 330)));
  out.push_back(strokeOf("circle",
                         sampled(
                             [](double s) {
                               double a = 2 * kPi * s;
                               return Vec2{60 * std::cos(a), 60 * std::sin(a)};
                             },
                             380),
                         true));
  // Two turns with a radius growing from 50 to 80, so it ends 30 pixels from its start and must
  // not be taken as closed.
  out.push_back(strokeOf("spiral", sampled(
                                       [](double s) {
                                         double a = 4 * kPi * s;
                                         double r = 50 + 30 * s;
                                         return Vec2{r * std::cos(a), r * std::sin(a)};
                                       },
                                       820)));
  Stroke zig = strokeOf("zigzag", {});
  for (int k = 0; k < 6; ++k) {
    Vec2 a{40.0 * k, k % 2 ? 80.0 : 0.0}, b{40.0 * k + 40, k % 2 ? 0.0 : 80.0};
    if (k > 0) zig.corners.push_back(a);
    int n = static_cast<int>(length(b - a));
    // Each leg leaves out its end point, because the next leg starts there and would repeat it;
    // the end of the last leg is added after the loop.
    for (int j = 0; j < n; ++j) zig.points.push_back(a + (b - a) * (double(j) / n));
  }
  zig.points.push_back({240, 0});
  out.push_back(zig);
  return out;
}

std::vector<Stroke> noisyCopies(const std::vector<Stroke>& strokes, double noise) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> jitter(-noise, noise);
  std::vector<Stroke> out = strokes;
  for (Stroke& s : out) {
    s.name += " noisy";
    // The first and last points stay exact, so the noise does not move the start or the release
    // that decide about closing. Writing i + 1 < size avoids the unsigned wrap of size - 1 on an
    // empty stroke.
    for (std::size_t i = 1; i + 1 < s.points.size(); ++i) {
      s.points[i] = s.points[i] + Vec2{jitter(rng), jitter(rng)};
    }
  }
  return out;
}

struct Replay {
  Path result;
  Polyline raw;
};

// Draws the stroke point by point, checking the frozen part on every move,
// and releases it as the tool does.
Replay replay(const Stroke& s, const FreehandSettings& settings) {
  FreehandStroke stroke;
  beginStroke(stroke, s.points[0], 1.0, settings);
  Path frozen;
  for (std::size_t i = 1; i < s.points.size(); ++i) {
    addStrokePoint(stroke, s.points[i]);
    const auto& now = stroke.committed.verts;
    EXPECT_GE(now.size(), frozen.verts.size());
    // Every frozen vertex stays; the last one only takes the shape of the
    // segment that continues from it.
    for (std::size_t k = 0; k < frozen.verts.size(); ++k) {
      const Vertex &a = frozen.verts[k], &b = now[k];
      bool same = a.p == b.p;
      if (k + 1 < frozen.verts.size()) {
        same = same && a.kind == b.kind && a.bulge == b.bulge && a.c1 == b.c1 && a.c2 == b.c2;
      }
      if (!same) {
        ADD_FAILURE() << s.name << ": frozen vertex " << k << " changed at move " << i;
        // The empty replay has no segments, so the caller's check for at least one stops the run
        // there.
        return {};
      }
    }
    frozen = stroke.committed;
    if (!now.empty()) {
      // The frozen part and the tail meet at commitPoint: it is the last vertex of one and the
      // first of the other, and the joined path holds it at index now.size() - 1.
      EXPECT_TRUE(now.back().p == stroke.commitPoint);
      EXPECT_TRUE(stroke.tail.verts[0].p == stroke.commitPoint);
      Path shown = strokePath(stroke);
      EXPECT_TRUE(shown.verts[now.size() - 1].p == stroke.commitPoint);
    }
  }
  Replay out;
  // The points the stroke kept are copied before finishStroke, which ends the stroke and clears
  // its state.
  out.raw = stroke.points;
  Vec2 release = s.points.back();
  bool close = settings.closeShape && strokeWouldClose(stroke, release);
  EXPECT_EQ(close, s.closes) << s.name;
  out.result = finishStroke(stroke, close ? stroke.points[0] : release, close);
  EXPECT_FALSE(strokeStarted(stroke));
  return out;
}

void expectStrokesFollowTheHand(const std::vector<Stroke>& strokes, double smoothing,
                                double slack) {
  // One pass per fit mode. The pairs of all strokes are collected first and measured in a single
  // call, so distances[i] belongs to strokes[i].
  for (FitMode mode : {FitMode::Curves, FitMode::Arcs, FitMode::Lines}) {
    FreehandSettings settings = defaultFreehandSettings();
    settings.fit = mode;
    settings.smoothing = smoothing;
    const double fitTolerance = freehandToleranceFactor(settings);
    std::vector<std::pair<test::HausdorffSide, test::HausdorffSide>> pairs;
    std::vector<Replay> runs;
    for (const Stroke& s : strokes) {
      runs.push_back(replay(s, settings));
      const Replay& r = runs.back();
      ASSERT_GE(segmentCount(r.result), 1) << s.name;
      EXPECT_EQ(r.result.closed, s.closes) << s.name;
      pairs.push_back({{flattenPath(r.result, 0.01), r.result.closed}, {r.raw, s.closes}});
      for (Vec2 c : s.corners) {
        double nearest = 1e300;
        // A result vertex less than 2 pixels from a sharp turn counts as keeping it, so the fit
        // may shift the corner a little.
        for (const Vertex& v : r.result.verts) nearest = std::min(nearest, length(v.p - c));
        EXPECT_LT(nearest, 2.0) << s.name << " corner at " << c.x;
      }
      // Lines may occur in every mode; what differs is the curved kind that is allowed: Beziers in
      // Curves, arcs in Arcs, neither in Lines.
      SegmentKinds kinds = segmentKindCounts(r.result);
      if (mode == FitMode::Lines) {
        EXPECT_EQ(kinds.arcs + kinds.curves, 0);
      }
      if (mode == FitMode::Arcs) {
        EXPECT_EQ(kinds.curves, 0);
      }
      if (mode == FitMode::Curves) {
        EXPECT_EQ(kinds.arcs, 0);
      }
    }
    auto distances = test::shapelyHausdorff(pairs);
    for (std::size_t i = 0; i < distances.size(); ++i) {
      // With smoothing 0 the fit tolerance is 0.5, so the exact strokes may stray 0.05 + 1.5 * 0.5
      // = 0.8 pixels.
      EXPECT_LE(distances[i], slack + 1.5 * fitTolerance)
          << strokes[i].name << " in mode " << int(mode);
    }
  }
}

TEST(FreehandStroke, ExactStrokesFollowTheHand) {
  expectStrokesFollowTheHand(exactStrokes(), 0, 0.05);
}

TEST(FreehandStroke, NoisyStrokesFollowTheHand) {
  const double noise = 1.0;
  // At smoothing 50 the factor is 3.25, so the negative slack turns the bound into noise + 3.25: 1
  // - 1.625 + 4.875 = 4.25 pixels.
  expectStrokesFollowTheHand(noisyCopies(exactStrokes(), noise), 50, noise - 0.5 * 3.25);
}

TEST(FreehandStroke, LongStrokesKeepTheIncrementalFit) {
  // 2400 pixels at a fit tolerance of 0.5: more than 4000 tolerances, so the
  // frozen parts are the result.
  Stroke wave = strokeOf("wave", sampled(
                                     [](double s) {
                                       return Vec2{s * 2200, 60 * std::sin(s * 30)};
                                     },
                                     2700));
  FreehandSettings settings = defaultFreehandSettings();
  settings.fit = FitMode::Arcs;
  settings.smoothing = 0;
  Replay r = replay(wave, settings);
  ASSERT_GE(segmentCount(r.result), 10);
  auto d = test::shapelyHausdorff({{{flattenPath(r.result, 0.01), false}, {r.raw, false}}});
  ASSERT_EQ(d.size(), 1u);
  EXPECT_LE(d[0], 1.5 * 0.5 + 0.05);
}

TEST(FreehandStroke, AStraightStrokeKeepsItsTailShort) {
  // One fitted line covers the whole tail, which still freezes in halves.
  FreehandSettings settings = defaultFreehandSettings();
  settings.fit = FitMode::Lines;
  FreehandStroke stroke;
  beginStroke(stroke, {0, 0}, 1, settings);
  std::size_t longest = 0;
  for (int i = 1; i <= 1500; ++i) {
    addStrokePoint(stroke, {double(i), 0});
    longest =
        std::max(longest, stroke.points.size() - static_cast<std::size_t>(stroke.commitIndex));
  }
  // Points are one unit apart, so 601 of them span 600 units; a tail that did not freeze would
  // reach 1501.
  EXPECT_LE(longest, 601u);
  EXPECT_GE(stroke.committed.verts.size(), 2u);
  for (const Vertex& v : strokePath(stroke).verts) EXPECT_NEAR(v.p.y, 0, 1e-9);
  Path done = finishStroke(stroke, {1500, 0}, false);
  ASSERT_GE(done.verts.size(), 2u);
  EXPECT_NEAR(done.verts.back().p.x, 1500, 1e-9);
}

TEST(FreehandStroke, SettingsAndTolerances) {
  FreehandSettings s = defaultFreehandSettings();
  EXPECT_EQ(s.fit, FitMode::Curves);
  EXPECT_EQ(s.smoothing, 50);
  EXPECT_TRUE(s.keepCorners);
  EXPECT_EQ(s.cornerAngle, 60);
  EXPECT_TRUE(s.closeShape);
  struct Case {
    double smoothing, factor, fitSmoothing;
  } cases[] = {{0, 0.5, 5}, {50, 3.25, 15}, {100, 6.0, 25}, {-5, 0.5, 5}, {400, 6.0, 25}};
  // The factor runs linearly from 0.5 to 6 over smoothing 0 to 100, so 50 gives 0.5 + 2.75 = 3.25.
  // Values outside are clamped: -5 acts like 0 and 400 like 100.
  for (const Case& c : cases) {
    s.smoothing = c.smoothing;
    EXPECT_DOUBLE_EQ(freehandToleranceFactor(s), c.factor);
    FitSettings fit = freehandFitSettings(s, 0.1);
    EXPECT_DOUBLE_EQ(fit.tolerance, c.factor * 0.1);
    EXPECT_NEAR(fit.smoothing, c.fitSmoothing, 1e-12);
    EXPECT_EQ(fit.cornerAngle, 60);
  }
  // s still holds the smoothing of 400 from the last case. With 10 as the second argument the fit
  // smoothing is 100, against 25 with 0.1, so it depends on that argument as well.
  EXPECT_EQ(freehandFitSettings(s, 10).smoothing, 100);
  FreehandStroke stroke;
  beginStroke(stroke, {1, 2}, std::numeric_limits<double>::quiet_NaN(), s);
  // A NaN tolerance is replaced by a tiny positive one; comparisons against NaN would all be
  // false.
  EXPECT_EQ(stroke.tolerance, 1e-9);
  EXPECT_EQ(stroke.tail.verts.size(), 1u);
}

TEST(FreehandStroke, EdgeCases) {
  FreehandSettings settings = defaultFreehandSettings();
  FreehandStroke stroke;
  EXPECT_FALSE(strokeStarted(stroke));
  EXPECT_TRUE(finishStroke(stroke, {0, 0}, false).verts.empty());
  addStrokePoint(stroke, {5, 5});
  EXPECT_TRUE(stroke.points.empty());

  // A click: one point, nothing added at the release, an empty result.
  beginStroke(stroke, {10, 10}, 1, settings);
  EXPECT_TRUE(strokeStarted(stroke));
  EXPECT_TRUE(finishStroke(stroke, {10, 10}, false).verts.empty());
  EXPECT_FALSE(strokeStarted(stroke));
  EXPECT_TRUE(stroke.tail.verts.empty());

  // Moves under one tolerance are dropped; a stroke under 2 tolerances is
  // no vector.
  beginStroke(stroke, {0, 0}, 1, settings);
  addStrokePoint(stroke, {0.5, 0});
  // Distance is taken from the last kept point, still (0, 0): sqrt(0.81 + 0.09) is about 0.95, so
  // this one is dropped as well.
  addStrokePoint(stroke, {0.9, 0.3});
  addStrokePoint(stroke, {std::nan(""), 0});
  EXPECT_EQ(stroke.points.size(), 1u);
  addStrokePoint(stroke, {1.2, 0});
  EXPECT_EQ(stroke.points.size(), 2u);
  EXPECT_TRUE(finishStroke(stroke, {1.5, 0}, false).verts.empty());

  // Closing needs a stroke that went more than 25 tolerances away.
  beginStroke(stroke, {0, 0}, 1, settings);
  for (int k = 1; k <= 20; ++k) addStrokePoint(stroke, {double(k), double(k % 2)});
  // Out and back, the stroke gets about 20.1 from its start at (20, 2), short of 25; the later run
  // to (60, 40) is about 72 away.
  for (int k = 19; k >= 0; --k) addStrokePoint(stroke, {double(k), 2.0 + k % 2});
  EXPECT_FALSE(strokeWouldClose(stroke, {0, 0}));
  for (int k = 1; k <= 60; ++k) addStrokePoint(stroke, {double(k), 40.0});
  EXPECT_TRUE(strokeWouldClose(stroke, {3, 3}));
  EXPECT_FALSE(strokeWouldClose(stroke, {30, 3}));

  // A closing square whose last points crowd near the start loses them.
  beginStroke(stroke, {0, 0}, 1, settings);
  Polyline corners{{100, 0}, {100, 100}, {0, 100}, {0, 1.5}, {0, 0.8}};
  Vec2 at{0, 0};
  for (Vec2 c : corners) {
    Vec2 d = c - at;
    // The last move is 0.7 long, which truncates to 0; the minimum of 1 keeps the division valid
    // and still sends its end point.
    int n = std::max(1, static_cast<int>(length(d)));
    for (int j = 1; j <= n; ++j) addStrokePoint(stroke, at + d * (double(j) / n));
    at = c;
  }
  ASSERT_TRUE(strokeWouldClose(stroke, {0, 0}));
  Path square = finishStroke(stroke, {0, 0}, true);
  ASSERT_TRUE(square.closed);
  for (int i = 0; i < segmentCount(square); ++i) {
    // The stroke ends 1.5 from its start, so a vertex kept there would leave a closing segment
    // shorter than 2.
    EXPECT_GT(test::segmentTrueLength(square, i), 2.0) << i;
  }
  EXPECT_NEAR(std::abs(polygonArea(flattenPath(square, 0.01))), 10000, 300);
}

TEST(SegmentKindCounts, CountsEachSegment) {
  Path p = test::mixedPath(true);
  SegmentKinds k = segmentKindCounts(p);
  // Two drawn lines and the closing one from (-3, 5) to (0, 0); opening the path removes that last
  // one.
  EXPECT_EQ(k.lines, 3);
  EXPECT_EQ(k.arcs, 1);
  EXPECT_EQ(k.curves, 1);
  p.closed = false;
  EXPECT_EQ(segmentKindCounts(p).lines, 2);
  EXPECT_EQ(segmentKindCounts(Path{}).lines, 0);
}

}  // namespace
}  // namespace torlen
