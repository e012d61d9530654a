#include "geometry/fit/traced_polygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>

#include "base/constants.h"
#include "base/errors.h"
#include "geometry/fit/contour_trace.h"
#include "geometry/polygon/polyline.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// The traced outline of a block of inside pixels [x0, x1) x [y0, y1) of a
// w x h mask: one point per crossed pixel edge, corners cut.
Polyline tracedBlock(int w, int h, int x0, int y0, int x1, int y1) {
  auto mask = [=](std::int64_t x, std::int64_t y) {
    return x >= x0 && x < x1 && y >= y0 && y < y1 ? 1.0 : 0.0;
  };
  PolygonSet rings = traceContours(w, h, mask, {}, 1, 0.5, 0, false);
  EXPECT_EQ(rings.size(), 1u);
  return rings.empty() ? Polyline{} : rings[0];
}

TEST(SimplifyTracedPolygon, UnsimplifiableRingsComeBackUnchanged) {
  const Polyline triangle{{0, 0}, {5, 0}, {0, 5}};
  EXPECT_EQ(simplifyTracedPolygon(triangle, 0.5), triangle);
  const Polyline block = tracedBlock(30, 20, 5, 5, 25, 15);
  for (double tol : {0.0, -1.0, kNaN}) EXPECT_EQ(simplifyTracedPolygon(block, tol), block);
  // Everything within a pixel of its start thins to fewer than three points.
  const Polyline speck{{0, 0}, {0.5, 0}, {0.6, 0.4}, {0.2, 0.5}, {0, 0.3}};
  EXPECT_EQ(simplifyTracedPolygon(speck, 0.1), speck);
}

TEST(SimplifyTracedPolygon, BlockBecomesItsCorners) {
  const Polyline block = tracedBlock(30, 20, 5, 5, 25, 15);
  ASSERT_EQ(block.size(), 2u * (20 + 10));
  // The traced ring starts at (6.5, 5), a pixel and a half from a corner;
  // as point 0 it stays, a fifth vertex on the bottom side.
  ASSERT_EQ(block[0], (Vec2{6.5, 5}));
  Polyline simple = simplifyTracedPolygon(block, 0.5);
  ASSERT_EQ(simple.size(), 5u);
  const Vec2 corners[] = {{5, 5}, {25, 5}, {25, 15}, {5, 15}};
  for (Vec2 c : corners) {
    double nearest = kInf;
    for (Vec2 p : simple) nearest = std::min(nearest, length(p - c));
    EXPECT_LT(nearest, 0.5) << c.x << " " << c.y;
  }
  EXPECT_NEAR(simple[0].y, 5, 1e-9);
  EXPECT_GT(polygonArea(simple), 0);  // still anticlockwise
}

TEST(SimplifyTracedPolygon, NearlyParallelSidesMeetAtTheMeanOfTheProjections) {
  // A triangle-like ring whose sides at vertex (10, 0) differ by 5 degrees.
  Polyline ring;
  for (int i = 0; i < 10; ++i) ring.push_back({double(i), 0});
  const double turn = 5 * std::numbers::pi / 180;
  for (int i = 0; i < 10; ++i) ring.push_back({10 + i * std::cos(turn), i * std::sin(turn)});
  ring.push_back({20, 8});
  ring.push_back({10, 12});
  ring.push_back({0, 8});
  Polyline simple = simplifyTracedPolygon(ring, 0.3);
  // Vertex (10, 0) is not a Douglas-Peucker point at 0.3 off a 20 long side
  // whose middle sags 0.44: it is.
  ASSERT_GE(simple.size(), 4u);
  std::int64_t at10 = -1;
  for (std::size_t i = 0; i < ring.size(); ++i) at10 = ring[i] == Vec2{10, 0} ? i : at10;
  LineFit before = fitLineToRun(ring, 0, at10), after = fitLineToRun(ring, at10, 19);
  ASSERT_LE(std::abs(cross(before.dir, after.dir)), 0.17);
  Vec2 v = ring[at10];
  Vec2 expected = ((after.point + dot(v - after.point, after.dir) * after.dir) +
                   (before.point + dot(v - before.point, before.dir) * before.dir)) /
                  2;
  bool found = false;
  for (Vec2 p : simple) found |= length(p - expected) < 1e-12;
  EXPECT_TRUE(found);
}

TEST(SimplifyTracedPolygon, KeptPointsCloserThanAPixelAreThinned) {
  // A square with one corner chamfered by a side 0.57 long: the tolerance
  // keeps both ends of the chamfer, the thinning only the first, and the
  // sides' lines meet at the square's corner.
  Polyline ring;
  for (int i = 0; i < 10; ++i) ring.push_back({double(i), 0});
  ring.push_back({9.6, 0});
  ring.push_back({10, 0.4});
  for (int i = 1; i < 10; ++i) ring.push_back({10, double(i)});
  for (int i = 0; i < 10; ++i) ring.push_back({10 - double(i), 10});
  for (int i = 0; i < 10; ++i) ring.push_back({0, 10 - double(i)});
  Polyline simple = simplifyTracedPolygon(ring, 0.1);
  ASSERT_EQ(simple.size(), 4u);
  for (Vec2 c : {Vec2{0, 0}, Vec2{10, 0}, Vec2{10, 10}, Vec2{0, 10}}) {
    double nearest = kInf;
    for (Vec2 p : simple) nearest = std::min(nearest, length(p - c));
    EXPECT_LT(nearest, 0.05) << c.x << " " << c.y;
  }
}

TEST(FitLineToRun, CollinearPointsDegenerateRunsAndWrapping) {
  const Polyline ring{{0, 0}, {1, 1}, {3, 3}, {4, 4}, {0, 5}};
  LineFit fit = fitLineToRun(ring, 0, 3);
  EXPECT_NEAR(fit.point.x, 2, 1e-12);
  EXPECT_NEAR(fit.point.y, 2, 1e-12);
  EXPECT_NEAR(fit.dir.x, 1 / std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(fit.dir.y, 1 / std::sqrt(2.0), 1e-12);
  LineFit back = fitLineToRun(ring, 3, 0);  // wraps through (0, 5)
  EXPECT_GE(dot(ring[0] - ring[3], back.dir), 0);
  LineFit single = fitLineToRun(ring, 2, 2);
  EXPECT_EQ(single.point, ring[2]);
  EXPECT_EQ(single.dir, (Vec2{}));
  const Polyline same{{2, 2}, {2, 2}, {2, 2}};
  EXPECT_EQ(fitLineToRun(same, 0, 2).dir, (Vec2{}));
  EXPECT_THROW(fitLineToRun(ring, 0, 5), IndexError);
  EXPECT_THROW(fitLineToRun(ring, -1, 2), IndexError);
}

TEST(SimplifyTracedPolygon, NonFiniteRingsAndTolerances) {
  const Polyline block = tracedBlock(30, 20, 5, 5, 25, 15);
  for (Vec2 bad : {Vec2{kNaN, 3}, Vec2{kInf, 0}, Vec2{-kInf, kInf}, Vec2{1e300, -1e300}}) {
    for (std::size_t at : {std::size_t{0}, std::size_t{7}}) {
      Polyline ring = block;
      ring[at] = bad;
      for (double tol : {0.5, kNaN, kInf, 1e-300, 1e300}) {
        Polyline out = simplifyTracedPolygon(ring, tol);
        EXPECT_LE(out.size(), ring.size());
      }
      for (std::int64_t first : {0, 3, 40}) (void)fitLineToRun(ring, first, (first + 17) % 64);
    }
  }
  EXPECT_EQ(simplifyTracedPolygon(Polyline(30, Vec2{kNaN, kNaN}), 0.5).size(), 30u);
}

// Oracle: numpy's eigen-decomposition (eigh) of the length-weighted
// second moments of the run, integrated by Gauss-Legendre quadrature.
TEST(FitLineToRun, MatchesNumpyPrincipalAxis) {
  std::mt19937 rng(4);
  std::normal_distribution<double> noise(0, 0.3);
  std::uniform_real_distribution<double> angle(0, 3.14);
  struct Run {
    Polyline ring;
    std::int64_t first, last;
  };
  std::vector<Run> runs;
  for (int k = 0; k < 20; ++k) {
    Polyline ring;
    double a = angle(rng);
    int n = 12 + k * 3;
    for (int i = 0; i < n; ++i) {
      double t = i * 0.7;
      ring.push_back(
          {3 + t * std::cos(a) + noise(rng), -2 + t * std::sin(a) + noise(rng) * (k % 3)});
    }
    runs.push_back({ring, (k * 5) % n, (k * 5 + n / 2 + k) % n});
  }
  test::TempDir dir;
  std::ofstream in(dir / "runs.txt");
  in.precision(17);
  for (const Run& r : runs) {
    // The run's points from first forwards to last.
    Polyline pts;
    const std::int64_t n = std::ssize(r.ring);
    for (std::int64_t i = r.first;; i = (i + 1) % n) {
      pts.push_back(r.ring[i]);
      if (i == r.last) break;
    }
    in << pts.size();
    for (Vec2 p : pts) in << ' ' << p.x << ' ' << p.y;
    in << '\n';
  }
  in.close();
  std::ofstream script(dir / "axis.py");
  script << R"(import sys
import numpy as np
g, w = np.polynomial.legendre.leggauss(3)
for line in open(sys.argv[1]):
    v = np.array(line.split()[1:], dtype=float).reshape(-1, 2)
    a, b = v[:-1], v[1:]
    ell = np.linalg.norm(b - a, axis=1)
    t = (g + 1) / 2
    pts = a[:, None, :] + t[None, :, None] * (b - a)[:, None, :]
    wt = (w / 2)[None, :] * ell[:, None]
    total = wt.sum()
    c = (pts * wt[..., None]).sum(axis=(0, 1)) / total
    d = pts - c
    cov = np.einsum('ski,skj,sk->ij', d, d, wt) / total
    vals, vecs = np.linalg.eigh(cov)
    axis = vecs[:, np.argmax(vals)]
    print(repr(c[0]), repr(c[1]), repr(axis[0]), repr(axis[1]))
)";
  script.close();
  std::istringstream out(test::runOrFail(std::string(test::kSystemPython) + " " +
                                         test::shellQuote((dir / "axis.py").string()) + " " +
                                         test::shellQuote((dir / "runs.txt").string())));
  for (const Run& r : runs) {
    Vec2 c, axis;
    ASSERT_TRUE(out >> c.x >> c.y >> axis.x >> axis.y);
    LineFit fit = fitLineToRun(r.ring, r.first, r.last);
    EXPECT_NEAR(fit.point.x, c.x, 1e-9);
    EXPECT_NEAR(fit.point.y, c.y, 1e-9);
    EXPECT_NEAR(cross(fit.dir, axis), 0, 1e-9);
    EXPECT_NEAR(length(fit.dir), 1, 1e-12);
    EXPECT_GE(dot(r.ring[r.last] - r.ring[r.first], fit.dir), 0);
  }
}

}  // namespace
}  // namespace torlen
