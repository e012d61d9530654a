/*
 * Tests the distance transform in one and two dimensions: each cell holding the given value gets
 * its distance to the nearest cell holding anything else, in world units. The one-dimensional step
 * works on squared distances and is checked against a brute-force minimum. The grid version is
 * checked on hand-made grids and then against scipy, which runs as a separate Python process fed
 * through files in a temporary directory.
 */
#include "geometry/raster/distance_transform.h"
#include "geometry/raster/distance_transform_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include "base/errors.h"
#include "geometry/raster/scan_fill.h"
#include "support/test_support.h"

namespace torlen {
namespace {

TEST(DistanceTransform1D, LowerEnvelopeOfParabolas) {
  struct Case {
    std::vector<double> f;
    std::vector<double> expected;
  };
  // Each result is the minimum over p of (q - p)^2 + f[p]. In the last case q = 0 takes 1 + 0 from
  // its neighbour instead of its own 3, while q = 3 keeps its own 2, since the zero at index 1
  // would cost 4. The 1e20 entries stand for cells that are no source.
  const Case cases[] = {
      {{}, {}},
      {{5}, {5}},
      {{0, 1e20, 1e20, 1e20}, {0, 1, 4, 9}},
      {{1e20, 1e20, 0, 1e20, 0}, {4, 1, 0, 1, 0}},
      {{3, 0, 7, 2, 2}, {1, 0, 1, 2, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(distanceTransform1D(c.f), c.expected);

  // Brute force over random samples.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> value(0, 40);
  for (int round = 0; round < 50; ++round) {
    std::vector<double> f(1 + rng() % 30);
    // Even rounds use whole numbers 0 to 9, which makes equal values and tied parabolas common;
    // odd rounds use arbitrary reals.
    for (double& v : f) v = round % 2 ? value(rng) : std::floor(value(rng) / 4);
    std::vector<double> got = distanceTransform1D(f);
    for (std::size_t q = 0; q < f.size(); ++q) {
      double best = INFINITY;
      for (std::size_t p = 0; p < f.size(); ++p) {
        double d = double(q) - double(p);
        best = std::min(best, d * d + f[p]);
      }
      ASSERT_DOUBLE_EQ(got[q], best) << "round " << round << " q " << q;
    }
  }
}

TEST(DistanceTransform, SingleSourceAndFilledSquare) {
  // Every cell holds 1 except one: plain Euclidean distances to it.
  ByteGrid g = newByteGrid(7, 5, {3, 4}, 0.5);
  std::fill(g.cells.begin(), g.cells.end(), 1);
  // Cells are stored row by row, so this is column 4 of row 2, the centre used by hypot below.
  g.cells[2 * 7 + 4] = 0;
  FloatGrid d = distanceTransform(g, 1);
  EXPECT_EQ(d.nx, 7);
  EXPECT_EQ(d.ny, 5);
  EXPECT_EQ(d.origin, (Vec2{3, 4}));
  EXPECT_EQ(d.cell, 0.5);
  for (std::int64_t j = 0; j < 5; ++j)
    for (std::int64_t i = 0; i < 7; ++i)
      EXPECT_FLOAT_EQ(d.cells[j * 7 + i], float(std::hypot(i - 4.0, j - 2.0) * 0.5));

  // Inside cells next to the edge are one cell from the outside.
  ByteGrid s = newByteGrid(8, 8, {0, 0}, 2);
  // Samples lie 2 apart, so the square from 3 to 11 covers 4, 6, 8 and 10, which are indices 2 to
  // 5 both ways. Index 2 is one cell from the outside (2.0) and index 3 is two cells (4.0).
  fillPolygonsInGrid(PolygonSet{{{3, 3}, {11, 3}, {11, 11}, {3, 11}}}, s, 1, false);
  FloatGrid ds = distanceTransform(s, 1);
  EXPECT_EQ(ds.cells[0], 0.0f);
  EXPECT_EQ(ds.cells[2 * 8 + 2], 2.0f);
  EXPECT_EQ(ds.cells[3 * 8 + 3], 4.0f);
  EXPECT_EQ(ds.cells[7 * 8 + 7], 0.0f);

  // No source at all: every cell about 1e10 cells away.
  ByteGrid full = newByteGrid(3, 2, {0, 0}, 0.25);
  std::fill(full.cells.begin(), full.cells.end(), 9);
  // The distance is scaled by the cell size like any other: 1e10 * 0.25 = 2.5e9.
  for (float v : distanceTransform(full, 9).cells) EXPECT_FLOAT_EQ(v, 2.5e9f);

  EXPECT_TRUE(distanceTransform(newByteGrid(0, 4, {}, 1), 1).cells.empty());
  ByteGrid broken = g;
  // 36 cells no longer match 7 x 5, and the mismatch must be refused before any cell is read by
  // index.
  broken.cells.push_back(0);
  EXPECT_THROW(distanceTransform(broken, 1), ValueError);
}

// Oracle: scipy's exact Euclidean distance transform on random grids.
TEST(DistanceTransform, MatchesScipyExactEdt) {
  struct Shape {
    std::int64_t nx, ny;
    double cell;
    double density;  // share of cells holding the value
  };
  const Shape shapes[] = {{1, 1, 1, 0.5},      {1, 9, 1, 0.7},      {13, 1, 0.5, 0.7},
                          {17, 11, 0.25, 0.8}, {31, 29, 1.5, 0.97}, {40, 3, 1, 0.5}};
  test::TempDir dir;
  std::ofstream input(dir / "grids.txt");
  std::vector<ByteGrid> grids;
  std::mt19937 rng(11);
  for (const Shape& s : shapes) {
    ByteGrid g = newByteGrid(s.nx, s.ny, {0, 0}, s.cell);
    std::bernoulli_distribution inside(s.density);
    // Outside cells hold 0 or 5, so a transform that took just zeros as sources would fail here.
    for (auto& c : g.cells) c = inside(rng) ? 1 : static_cast<std::uint8_t>(rng() % 2 ? 0 : 5);
    input << s.nx << ' ' << s.ny << ' ' << s.cell;
    for (auto c : g.cells) input << ' ' << int(c);
    input << '\n';
    grids.push_back(g);
  }
  // Closing flushes the buffered text; the Python process opens this file by name and would
  // otherwise see it cut short.
  input.close();
  std::ofstream script(dir / "edt.py");
  // The script rounds to 32-bit floats and prints them with repr, which reads back to the same
  // value, so the results can be compared for exact equality.
  script << R"(import sys, numpy as np
from scipy.ndimage import distance_transform_edt
for line in open(sys.argv[1]):
    w = line.split()
    nx, ny, cell = int(w[0]), int(w[1]), float(w[2])
    g = np.array([int(v) for v in w[3:]]).reshape(ny, nx)
    d = distance_transform_edt(g == 1) * cell
    print(' '.join(repr(float(np.float32(v))) for v in d.ravel()))
)";
  script.close();
  std::istringstream result(test::runOrFail(std::string(test::kSystemPython) + " " +
                                            test::shellQuote((dir / "edt.py").string()) + " " +
                                            test::shellQuote((dir / "grids.txt").string())));
  for (const ByteGrid& g : grids) {
    FloatGrid d = distanceTransform(g, 1);
    for (std::size_t k = 0; k < d.cells.size(); ++k) {
      float expected = 0;
      ASSERT_TRUE(result >> expected);
      // An all-value grid has no source: scipy then measures to beyond the border.
      if (std::count(g.cells.begin(), g.cells.end(), 1) == std::ptrdiff_t(g.cells.size())) break;
      ASSERT_EQ(d.cells[k], expected) << g.nx << " x " << g.ny << " cell " << k;
    }
  }
}

}  // namespace
}  // namespace torlen
