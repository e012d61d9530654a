// Oracle: shapely measures the wave rows against their straight rows.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

#include "toolpaths/laser/laser_fixtures.h"
#include "toolpaths/photovcarve/photovcarve.h"

namespace torlen {
namespace {

constexpr Rect kPhotoRect{0, 0, 100, 50};

TEST(PhotoLines, RowsAlongXThroughTheCentreOneSpacingApartWithinTheBounds) {
  std::vector<Polyline> rows;
  std::int64_t made = parallelLines(kPhotoRect, 0, 1, 0.5, {}, 0, true, rows);
  // Offsets -55 .. 55 about y 25; only those meeting the rectangle, y 0 .. 50, are made.
  ASSERT_EQ(made, 51);
  ASSERT_EQ(rows.size(), 51u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Polyline& r = rows[i];
    EXPECT_DOUBLE_EQ(r.front().y, static_cast<double>(i)) << i;
    EXPECT_EQ(r.size(), 201u);
    bool reversed = i % 2 == 1;
    EXPECT_DOUBLE_EQ(r.front().x, reversed ? 100 : 0) << i;
    EXPECT_DOUBLE_EQ(r.back().x, reversed ? 0 : 100) << i;
  }
  // Hatch: the cross rows go on with the counter, along Y.
  std::vector<Polyline> cross;
  std::int64_t total = parallelLines(kPhotoRect, 90, 1, 0.5, {}, made, true, cross);
  EXPECT_EQ(total, made + 101);
  EXPECT_NEAR(cross[0].front().y, 50, 1e-9);  // the 52nd line overall: reversed
  EXPECT_NEAR(cross[0].front().x, 100, 1e-9);
  EXPECT_NEAR(cross[1].front().y, 0, 1e-9);
  // Diagonal rows stay within the rectangle.
  std::vector<Polyline> diagonal;
  parallelLines(kPhotoRect, 45, 2, 0.5, {}, 0, false, diagonal);
  for (const Polyline& r : diagonal)
    for (Vec2 p : {r.front(), r.back()}) {
      EXPECT_GE(p.x, -1e-9);
      EXPECT_LE(p.x, 100 + 1e-9);
      EXPECT_GE(p.y, -1e-9);
      EXPECT_LE(p.y, 50 + 1e-9);
    }
}

TEST(PhotoLines, ClipLineToRectBySlabs) {
  struct Case {
    Vec2 p, d;
    bool hit;
    double t0, t1;
  } cases[] = {{{-10, 25}, {1, 0}, true, 10, 110},
               {{50, 60}, {1, 0}, false, 0, 0},
               {{50, 25}, {0, -2}, true, -12.5, 12.5},
               {{100, 0}, {1, 1}, false, 0, 0}};
  for (const Case& c : cases) {
    LineClip clip = clipLineToRect(kPhotoRect, c.p, c.d);
    EXPECT_EQ(clip.hit, c.hit);
    if (c.hit) {
      EXPECT_DOUBLE_EQ(clip.t0, c.t0);
      EXPECT_DOUBLE_EQ(clip.t1, c.t1);
    }
  }
}

TEST(PhotoLines, RingsSpiralAndVectorLines) {
  std::vector<Polyline> rings;
  ringLines({0, 0, 100, 100}, 1, 100, rings);
  ASSERT_EQ(rings.size(), 71u);
  EXPECT_NEAR(length(rings.back().front() - Vec2{50, 50}), 71, 1e-9);
  EXPECT_EQ(rings.front().size(), 13u);  // at least 12 segments, however large the step
  EXPECT_EQ(rings.back().front(), (Vec2{121, 50}));
  EXPECT_NEAR(rings.back().back().x, 121, 1e-9);

  std::vector<Polyline> spiral;
  spiralLine({0, 0, 10, 10}, 1, 0.1, spiral);
  ASSERT_EQ(spiral.size(), 1u);
  EXPECT_EQ(spiral[0].front(), (Vec2{5, 5}));
  double far = length(spiral[0].back() - Vec2{5, 5});
  EXPECT_GT(far, std::hypot(5, 5) + 0.9);
  for (std::size_t i = 100; i < spiral[0].size(); ++i)
    EXPECT_NEAR(length(spiral[0][i] - spiral[0][i - 1]), 0.1, 0.01);

  std::vector<Polyline> lines;
  Path square = pathFromPoints(std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
  Path dot = pathFromPoints(std::vector<Vec2>{{3, 3}}, false);
  std::vector<Path> paths = {square, dot};
  vectorLines(paths, 1, 0.01, lines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 41u);
  EXPECT_EQ(lines[0].back(), (Vec2{0, 0}));
}

constexpr const char* kWaveScript = R"(
import sys
from shapely.geometry import LineString, Point
rows = [list(map(float, l.split())) for l in open(sys.argv[1])]
amp = rows[0][0]
for straight, wave in zip(rows[1::2], rows[2::2]):
    s = LineString(list(zip(straight[0::2], straight[1::2])))
    pts = list(zip(wave[0::2], wave[1::2]))
    print(max(s.distance(Point(p)) for p in pts) <= abs(amp) + 1e-9)
)";

TEST(PhotoLines, WavesStayWithinTheirAmplitudeOfTheStraightRowsInOnePhase) {
  for (double amp : {2.0, -1.5}) {
    std::vector<Polyline> straight, waves;
    parallelLines(kPhotoRect, 30, 3, 0.25, {}, 0, false, straight);
    parallelLines(kPhotoRect, 30, 3, 0.25, {amp, 7}, 0, false, waves);
    // The grown clip rectangle makes at least the rows the bounds make.
    ASSERT_GE(waves.size(), straight.size());
    std::ostringstream in;
    in.precision(17);
    in << amp << '\n';
    // The straight row through the same base line: the wave without its swing.
    std::vector<Polyline> base;
    parallelLines(kPhotoRect, 30, 3, 0.25, {amp, 0}, 0, false, base);
    ASSERT_EQ(base.size(), waves.size());
    double rad = 30 * std::numbers::pi / 180;
    Vec2 d{std::cos(rad), std::sin(rad)}, n{-d.y, d.x};
    for (std::size_t i = 0; i < waves.size(); ++i) {
      for (Vec2 p : base[i]) in << p.x << ' ' << p.y << ' ';
      in << '\n';
      for (Vec2 p : waves[i]) in << p.x << ' ' << p.y << ' ';
      in << '\n';
      // One phase: the swing at a point is amp sin(2 pi t / L), t its place along d from the
      // line through the centre across the rows.
      for (std::size_t j = 0; j < waves[i].size(); j += 17) {
        Vec2 q = base[i][j];
        double t = dot(q - Vec2{50, 25}, d);
        double swing = dot(waves[i][j] - q, n);
        EXPECT_NEAR(swing, amp * std::sin(2 * std::numbers::pi * t / 7), 1e-9);
      }
    }
    std::istringstream out(test::runPython(kWaveScript, in.str()));
    std::string word;
    while (out >> word) EXPECT_EQ(word, "True");
  }
}

}  // namespace
}  // namespace torlen
