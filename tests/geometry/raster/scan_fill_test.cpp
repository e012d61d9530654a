/*
 * Tests filling polygon rings into a byte grid, where a cell is set when its sample point, origin
 * + index * cell, falls inside. Small grids are turned into text by picture and compared with
 * drawings, which shows the boundary rules directly. Larger random rings are compared with winding
 * numbers summed per sample, under both the non-zero and the even-odd rule.
 */
#include "geometry/raster/scan_fill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "base/errors.h"
#include "geometry/polygon/polygon.h"

namespace torlen {
namespace {

// Rows from the top, '#' for set cells, as the grid would be drawn y-up.
std::string picture(const ByteGrid& g) {
  std::string s;
  // Row 0 has the lowest y, so going down from the last row puts the top line of the drawing
  // first.
  for (std::int64_t j = g.ny - 1; j >= 0; --j) {
    for (std::int64_t i = 0; i < g.nx; ++i) {
      std::uint8_t c = g.cells[j * g.nx + i];
      // A set cell prints as its own digit, which shows which fill wrote it; this works for values
      // 1 to 9.
      s += c == 0 ? '.' : static_cast<char>('0' + c);
    }
    s += '\n';
  }
  return s;
}

Polyline fillBox(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

TEST(FillPolygonsInGrid, BoundaryRulesRingsAndClamping) {
  struct Case {
    const char* name;
    PolygonSet set;
    bool evenOdd;
    const char* expected;
  };
  // Each row takes the edges with lower y <= row < upper y, so the square from 0 to 3 fills rows 0
  // to 2. Spans include both ends: row 2 of the triangle runs from 0 to 2 and sets three cells.
  // Samples 1 and 2 in the inner ring have winding 2, inside for non-zero but outside for
  // even-odd.
  const Case cases[] = {
      // Right edge inside, top edge outside.
      {"square", {fillBox(0, 0, 3, 3)}, false, "....\n1111\n1111\n1111\n"},
      {"clockwise square", {{{0, 0}, {0, 3}, {3, 3}, {3, 0}}}, false, "....\n1111\n1111\n1111\n"},
      {"same-way inner ring, non-zero",
       {fillBox(-0.5, -0.5, 3.5, 3.5), fillBox(0.5, 0.5, 2.5, 2.5)},
       false,
       "1111\n1111\n1111\n1111\n"},
      {"same-way inner ring, even-odd",
       {fillBox(-0.5, -0.5, 3.5, 3.5), fillBox(0.5, 0.5, 2.5, 2.5)},
       true,
       "1111\n1..1\n1..1\n1111\n"},
      {"spans past the grid are clamped",
       {fillBox(-10, 0.5, 10, 1.5)},
       false,
       "....\n....\n1111\n....\n"},
      {"outside the grid",
       {fillBox(5, 0, 8, 3), fillBox(-8, -8, -5, 8)},
       false,
       "....\n....\n....\n....\n"},
      {"empty set", {}, false, "....\n....\n....\n....\n"},
      // Spans are closed: a there-and-back ring marks the samples it runs through.
      {"two-point and empty rings", {{{0, 0}, {3, 3}}, {}}, false, "....\n..1.\n.1..\n1...\n"},
      {"triangle", {{{0, 0}, {4, 0}, {0, 4}}}, false, "11..\n111.\n1111\n1111\n"},
  };
  for (const Case& c : cases) {
    ByteGrid g = newByteGrid(4, 4, {0, 0}, 1);
    fillPolygonsInGrid(c.set, g, 1, c.evenOdd);
    EXPECT_EQ(picture(g), c.expected) << c.name;
  }
}

TEST(FillPolygonsInGrid, LaterFillWinsAndOtherCellsStay) {
  ByteGrid g = newByteGrid(4, 4, {0, 0}, 1);
  fillPolygonsInGrid(PolygonSet{fillBox(0, 0, 2, 3)}, g, 1, false);
  // This box covers columns 1 to 3 of rows 1 and 2, overwriting two cells of the first fill in
  // each row and adding one.
  fillPolygonsInGrid(PolygonSet{fillBox(1, 1, 3, 2.5)}, g, 2, false);
  EXPECT_EQ(picture(g), "....\n1222\n1222\n111.\n");
}

TEST(FillPolygonsInGrid, OriginAndCellScaleTheSamples) {
  ByteGrid g = newByteGrid(5, 3, {10, -2}, 0.5);  // samples x 10 .. 12, y -2 .. -1
  // Columns 10.5, 11 and 11.5 are hit, the last exactly on the right edge; rows -1.5 and -1 lie
  // between -1.6 and 0.
  fillPolygonsInGrid(PolygonSet{fillBox(10.4, -1.6, 11.5, 0)}, g, 7, false);
  EXPECT_EQ(picture(g), ".777.\n.777.\n.....\n");
}

// Random self-crossing rings against the winding number of every sample point
// (the coordinates avoid the sample lattice, so no point lies on an edge).
TEST(FillPolygonsInGrid, MatchesWindingNumbersOfRandomRings) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(-3.3, 23.3);
  for (int round = 0; round < 20; ++round) {
    PolygonSet set;
    int rings = 1 + round % 3;
    for (int r = 0; r < rings; ++r) {
      Polyline ring;
      int n = 3 + static_cast<int>(rng() % 9);
      for (int i = 0; i < n; ++i) ring.push_back({coord(rng) + 0.013, coord(rng) + 0.017});
      set.push_back(ring);
    }
    for (bool evenOdd : {false, true}) {
      ByteGrid g = newByteGrid(20, 20, {0, 0}, 1);
      fillPolygonsInGrid(set, g, 1, evenOdd);
      for (std::int64_t j = 0; j < 20; ++j)
        for (std::int64_t i = 0; i < 20; ++i) {
          int w = 0;
          for (const Polyline& ring : set) w += windingNumber(ring, {double(i), double(j)});
          // Clockwise rings give negative windings; the lowest bit still tells odd from even
          // there, as -1 & 1 is 1.
          bool inside = evenOdd ? (w & 1) != 0 : w != 0;
          ASSERT_EQ(g.cells[j * 20 + i], inside ? 1 : 0)
              << "round " << round << " evenOdd " << evenOdd << " cell " << i << ", " << j;
        }
    }
  }
}

TEST(FillPolygonsInGrid, FarAndBrokenCoordinates) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Far-off origin: rows still meet exactly the edges that span them.
  ByteGrid far = newByteGrid(4, 4, {1e9, 1e9}, 1);
  fillPolygonsInGrid(PolygonSet{fillBox(1e9, 1e9, 1e9 + 3, 1e9 + 3)}, far, 1, false);
  EXPECT_EQ(picture(far), "....\n1111\n1111\n1111\n");

  ByteGrid g = newByteGrid(4, 4, {0, 0}, 1);
  // Edges with NaN or infinite ends must neither mark cells nor lead to an index outside the grid.
  fillPolygonsInGrid(PolygonSet{{{0, 0}, {nan, 1}, {inf, 3}, {0, -inf}}}, g, 1, false);
  EXPECT_EQ(picture(g), "....\n....\n....\n....\n");

  // 15 cells cannot back a 4 x 4 grid, so the fill throws instead of writing past the end.
  g.cells.pop_back();
  EXPECT_THROW(fillPolygonsInGrid(PolygonSet{fillBox(0, 0, 3, 3)}, g, 1, false), ValueError);
}

}  // namespace
}  // namespace torlen
