// Oracle: scipy's ndimage.map_coordinates (order 1, mode 'nearest').
#include "relief/height_sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>

#include "support/byte_fixtures.h"
#include "support/test_support.h"

namespace torlen {
namespace {

TEST(HeightSampling, MatchesScipyAtAnyPoint) {
  HeightGrid g;
  g.w = 5;
  g.h = 4;
  g.ox = -3;
  g.oy = 2;
  g.cell = 0.5;
  std::mt19937 rng(3);
  std::string values, points;
  for (int i = 0; i < 20; ++i) {
    g.data.push_back(std::uniform_real_distribution<float>(-10, 10)(rng));
    char text[40];
    std::snprintf(text, sizeof text, "%.9g\n", g.data.back());
    values += text;
  }
  std::vector<Vec2> ps = {{-2.75 + 2 * 0.5, 2.25 + 3 * 0.5}, {-2.5, 2.25}, {-8, 3}, {5, 10}};
  for (int i = 0; i < 40; ++i) {
    ps.push_back({std::uniform_real_distribution<double>(-5, 1)(rng),
                  std::uniform_real_distribution<double>(0, 6)(rng)});
  }
  for (const Vec2& p : ps) {
    char text[80];
    std::snprintf(text, sizeof text, "%.17g %.17g\n", p.x, p.y);
    points += text;
  }
  test::TempDir dir;
  test::writeFile(dir / "values.txt", test::bytesOf(values));
  test::writeFile(dir / "points.txt", test::bytesOf(points));
  test::writeFile(dir / "ref.py", test::bytesOf(R"(
import sys, numpy as np
from scipy import ndimage
d = sys.argv[1]
grid = np.loadtxt(d + '/values.txt', dtype=np.float32).astype(np.float64).reshape(4, 5)
p = np.loadtxt(d + '/points.txt')
fx = (p[:, 0] + 3) / 0.5 - 0.5
fy = (p[:, 1] - 2) / 0.5 - 0.5
for v in ndimage.map_coordinates(grid, [fy, fx], order=1, mode='nearest'):
    print(repr(float(v)))
)"));
  std::istringstream want(test::runOrFail(std::string(test::kSystemPython) + " " +
                                          test::shellQuote((dir / "ref.py").string()) + " " +
                                          test::shellQuote(dir.path().string())));
  for (const Vec2& p : ps) {
    double expected = 0;
    want >> expected;
    EXPECT_NEAR(sampleHeightGrid(g, p), expected, 1e-12) << p.x << " " << p.y;
  }
  EXPECT_EQ(sampleHeightGrid(g, ps[0]), g.data[2 + 3 * 5]);  // a cell centre exactly
}

TEST(HeightSampling, EdgesNaNAndFarPoints) {
  HeightGrid g{2, 2, 0, 0, 1, {1, 3, 5, 7}};
  EXPECT_EQ(sampleHeightGrid(g, {1, 0.5}), 2);         // halfway between two centres
  EXPECT_EQ(sampleHeightGrid(g, {-10, 1}), 3);         // along the left column only
  EXPECT_EQ(sampleHeightGrid(g, {1e300, -1e300}), 3);  // the corner value continues
  EXPECT_EQ(sampleHeightGrid(g, {-INFINITY, INFINITY}), 5);
  EXPECT_TRUE(std::isnan(sampleHeightGrid(g, {std::nan(""), 0})));
  EXPECT_TRUE(std::isnan(sampleHeightGrid(g, {0, std::nan("")})));
  HeightGrid one{1, 1, 4, 4, 2, {6.5f}};
  for (Vec2 p : {Vec2{0, 0}, Vec2{5, 5}, Vec2{100, -3}}) EXPECT_EQ(sampleHeightGrid(one, p), 6.5);

  HeightGridRef copy = cloneHeightGrid(g);
  copy->data[0] = 9;
  EXPECT_EQ(g.data[0], 1);
  EXPECT_EQ(copy->w, 2);
  EXPECT_EQ(copy->cell, 1);
}

}  // namespace
}  // namespace torlen
