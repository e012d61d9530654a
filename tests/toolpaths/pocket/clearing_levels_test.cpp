/*
 * Checks the geometry that pocket clearing is built from: the stepover check, nested offset rings,
 * lines clipped to a region, and raster rows. Exact cases use small rectangles whose sizes and
 * counts can be worked out by hand. The wider cases run one shared set of regions and compare the
 * results with independent answers from shapely and Clipper. Shapely's answers come back as plain
 * text and are read in the order the script printed them, so each test must print and read its
 * cases in the same order.
 */
#include "toolpaths/pocket/pocket.h"

#include <gtest/gtest.h>

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/constants.h"
#include "geometry/polygon/clipper_offset_oracle.h"
#include "geometry/polygon/polygon.h"
#include "support/test_support.h"
#include "toolpaths/pocket/pocket_fixtures.h"
#include "toolpaths/progress.h"

namespace torlen {
namespace {

Polyline rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Takes the ring by value, so the caller's ring keeps its order; this turns an anticlockwise
// rectangle into an island.
Polyline reversed(Polyline ring) {
  std::reverse(ring.begin(), ring.end());
  return ring;
}

struct NamedRegion {
  // Not owned; the regions below use string literals, which outlive every test.
  const char* name;
  PolygonSet region;
};

// Outer rings anticlockwise, islands clockwise.
std::vector<NamedRegion> testRegions() {
  // The neck is 2 wide, from y = 6.5 to 8.5. An inset of 0.7 leaves it 0.6 wide and one of 1.4
  // closes it, so the levels have to cope with one ring splitting in two.
  return {
      {"rectangle", {rect(0, 0, 40.3, 21.7)}},
      {"L shape", {{{0, 0}, {30, 0}, {30, 9}, {9.5, 9}, {9.5, 25}, {0, 25}}}},
      {"circle with island",
       {test::circleRing({0, 0}, 20, 90), test::circleRing({3, 2}, 6.2, 40, true)}},
      {"narrow neck",
       {{{0, 0},
         {15, 0},
         {15, 6.5},
         {25, 6.5},
         {25, 0},
         {40, 0},
         {40, 15},
         {25, 15},
         {25, 8.5},
         {15, 8.5},
         {15, 15},
         {0, 15}}}},
      {"letter with holes",
       {rect(0, 0, 22, 34), reversed(rect(5, 5, 17, 14.2)), reversed(rect(5, 19, 17, 29.1))}},
  };
}

// Islands get no special case: they come off the total only through the negative area of a
// clockwise ring. For the letter that is 748 - 110.4 - 121.2 = 516.4.
double setArea(const PolygonSet& set) {
  double area = 0;
  for (const Polyline& r : set) area += polygonArea(r);
  return area;
}

// Islands add to the length like outer rings, since an edge error on either kind shifts the area.
double setPerimeter(const PolygonSet& set) {
  double len = 0;
  for (const Polyline& r : set) len += polylineLength(r, true);
  return len;
}

// Runs a shapely script whose `region` is the set under the non-zero rule (rings of positive
// area are shells, the others islands, which the test regions keep inside one shell).
std::string runShapely(const PolygonSet& region, const std::string& body) {
  test::TempDir dir;
  std::ofstream script(dir / "oracle.py");
  // Seventeen significant digits carry a double through text unchanged.
  script.precision(17);
  script << "from shapely.geometry import Polygon, LineString, MultiLineString\n"
            "from shapely.ops import unary_union\n"
            "def area(r):\n"
            "    return sum(r[i][0]*r[(i+1)%len(r)][1]-r[(i+1)%len(r)][0]*r[i][1]"
            " for i in range(len(r)))/2\n"
            "rings = "
         << test::pyRings(region)
         << "\nshells = [Polygon(r) for r in rings if area(r) > 0]\n"
            "holes = [Polygon(r) for r in rings if area(r) <= 0]\n"
            "region = unary_union(shells).difference(unary_union(holes))\n"
         << body;
  // Python reads the file while this stream is still in scope, so the buffered end of the script
  // has to be flushed first.
  script.close();
  return test::runOrFail(std::string(test::kSystemPython) + " " +
                         test::shellQuote((dir / "oracle.py").string()));
}

TEST(CheckStepover, RefusesWhatIsNotAPositiveNumber) {
  // 1e-6 is itself refused and 2e-6 below is accepted, which pins the limit between them. The two
  // generators must refuse the same values on their own, without the caller checking first.
  for (double step : {0.0, -1.0, 1e-6, 1e-9, kNaN, kInf, -kInf}) {
    SCOPED_TRACE(step);
    EXPECT_THROW(checkStepover(step), ValueError);
    EXPECT_THROW(offsetLevels({rect(0, 0, 10, 10)}, step, 0.01, kMaxOffsetLevels), ValueError);
    EXPECT_THROW(rasterRows({rect(0, 0, 10, 10)}, step, 0), ValueError);
  }
  EXPECT_NO_THROW(checkStepover(2e-6));
  try {
    checkStepover(0);
    FAIL();
  } catch (const ValueError& e) {
    EXPECT_NE(std::string(e.what()).find("stepover 0 mm"), std::string::npos) << e.what();
  }
}

TEST(OffsetLevels, SquareRingsAtEachStep) {
  // Level 0 is the region itself, so the widths are 10, 6 and 2; a third inset of 2 would take 6
  // from each side and leave nothing.
  std::vector<PolygonSet> levels = offsetLevels({rect(0, 0, 10, 10)}, 2, 0.01, kMaxOffsetLevels);
  ASSERT_EQ(levels.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(levels[k].size(), 1u);
    Rect b = polylinesBounds(levels[k]);
    EXPECT_NEAR(b.maxX - b.minX, 10 - 4 * k, 1e-3) << k;
    EXPECT_NEAR(b.maxY - b.minY, 10 - 4 * k, 1e-3) << k;
  }
  // An empty region still yields one level.
  EXPECT_TRUE(offsetLevels({}, 2, 0.01, kMaxOffsetLevels).size() == 1);
}

// Reaching the level limit with material left fails and names the stepover, rather than leave
// the centre uncut.
TEST(OffsetLevels, LimitWithMaterialLeftFails) {
  // The limit counts level 0 too. Three levels use up the square, so reaching the limit exactly is
  // no failure; with a limit of two, a 2 mm square would remain.
  EXPECT_EQ(offsetLevels({rect(0, 0, 10, 10)}, 2, 0.01, 3).size(), 3u);
  try {
    offsetLevels({rect(0, 0, 10, 10)}, 2, 0.01, 2);
    FAIL();
  } catch (const ValueError& e) {
    EXPECT_EQ(std::string(e.what()), "stepover 2 mm: more than 2 offset levels");
  }
}

// Oracle: each level against Clipper's round offset of the level before it, within the arc
// tolerance times the level's perimeter; the level count against shapely's inset of the region.
TEST(OffsetLevels, LevelsMatchClipperAndShapely) {
  const double tol = 0.01;
  for (const NamedRegion& r : testRegions()) {
    for (double step : {0.7, 2.3}) {
      SCOPED_TRACE(std::string(r.name) + " step " + std::to_string(step));
      std::vector<PolygonSet> levels = offsetLevels(r.region, step, tol, kMaxOffsetLevels);
      ASSERT_GE(levels.size(), 2u);
      for (std::size_t k = 1; k < levels.size(); ++k) {
        // Each level is compared with an offset of our own previous level, so differences do not
        // build up from ring to ring.
        double expected = test::clipperOffsetArea(levels[k - 1], -step, tol, ClipperLib::jtRound,
                                                  ClipperLib::etClosedPolygon);
        EXPECT_NEAR(setArea(levels[k]), expected, tol * setPerimeter(levels[k])) << "level " << k;
      }
      std::ostringstream body;
      // k starts at 1 for the region itself. For the rectangle at step 2.3, insets up to 9.2 leave
      // something and 11.5 exceeds the half height of 10.85, so k ends at 5.
      body << "step = " << step << "\nk = 1\n"
           << "while not region.buffer(-k * step, resolution=64).is_empty:\n    k += 1\nprint(k)\n";
      EXPECT_EQ(std::stoul(runShapely(r.region, body.str())), levels.size());
    }
  }
}

// Oracle: shapely's LineString.intersection over random segments, some through islands.
TEST(ClipLineToRegion, AgreesWithShapely) {
  std::mt19937 rng(7);
  // The range reaches past the regions' bounds, so segments may start or end outside, or miss
  // altogether.
  std::uniform_real_distribution<double> coord(-25, 45);
  for (const NamedRegion& r : testRegions()) {
    SCOPED_TRACE(r.name);
    std::ostringstream body, mine;
    body.precision(17);
    mine.precision(17);
    body << "segs = [";
    for (int i = 0; i < 40; ++i) {
      Vec2 a{coord(rng), coord(rng)}, b{coord(rng), coord(rng)};
      // Every fourth segment is level, through the neck and between the holes.
      if (i % 4 == 0) b.y = a.y = 7.5;
      body << "((" << a.x << ',' << a.y << "),(" << b.x << ',' << b.y << ")),";
      double len = 0;
      Vec2 last = a;
      bool ordered = true;
      // One segment may come back in several pieces: a level one at y = 7.5 spanning the letter
      // loses x = 5 to 17 to the lower hole. The pieces must run from a towards b, each starting
      // no nearer to a than the last one ended.
      for (const LineSegment& s : clipLineToRegion(r.region, a, b)) {
        len += length(s.b - s.a);
        ordered = ordered && length(s.a - a) >= length(last - a) - 1e-9;
        last = s.b;
      }
      EXPECT_TRUE(ordered) << i;
      mine << len << '\n';
    }
    body << "]\nfor a, b in segs:\n    print(repr(region.intersection(LineString([a, "
            "b])).length))\n";
    std::istringstream expected(runShapely(r.region, body.str())), got(mine.str());
    double e = 0, g = 0;
    int n = 0;
    while (expected >> e) {
      ASSERT_TRUE(got >> g);
      EXPECT_NEAR(g, e, 1e-9) << "segment " << n;
      ++n;
    }
    // The loop ends when the oracle's output does, so this count catches output that stops short.
    EXPECT_EQ(n, 40);
  }
}

TEST(RasterRows, VerticalRowsRunAlongMinusX) {
  std::vector<RasterRow> rows = rasterRows({rect(0, 0, 10.2, 10)}, 1, 90);
  // The centre is x = 5.1, and five rows fit on either side of it. A width of exactly 10 would
  // have put the outer rows on the walls.
  ASSERT_EQ(rows.size(), 11u);  // x = 10.1 down to 0.1, spaced from the centre of the bounds
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 1u);
    EXPECT_NEAR(rows[i][0].a.x, 10.1 - static_cast<double>(i), 1e-9);
    EXPECT_NEAR(rows[i][0].a.y, 0, 1e-9);
    EXPECT_NEAR(rows[i][0].b.y, 10, 1e-9);
  }
}

// Oracle: the rows' total length is shapely's length of the same lines inside the region, and
// the rows, swept by the spacing, leave nothing of the region inset by one spacing uncovered.
TEST(RasterRows, CoverTheRegionLikeShapely) {
  const double spacing = 1.3;
  const double angles[] = {0.0, 30.0, 90.0, 137.0};
  for (const NamedRegion& r : testRegions()) {
    SCOPED_TRACE(r.name);
    std::ostringstream body;
    body.precision(17);
    // One inner list per angle, so the script prints one group of three numbers for each, in the
    // order of the angles.
    body << "sp = " << spacing << "\nsets = [";
    std::vector<double> lengths;
    for (double angle : angles) {
      double len = 0;
      body << '[';
      for (const RasterRow& row : rasterRows(r.region, spacing, angle)) {
        for (const LineSegment& s : row) {
          len += length(s.b - s.a);
          body << "((" << s.a.x << ',' << s.a.y << "),(" << s.b.x << ',' << s.b.y << ")),";
        }
      }
      body << "],";
      lengths.push_back(len);
    }
    // Rows are spaced from the centre, so the outermost may lie more than half a spacing from the
    // wall; hence coverage is asked only of the inset region. The tiny buffers absorb rounding
    // along the edges.
    body << "]\nfor lines in sets:\n    ml = MultiLineString(lines)\n"
         << "    print(repr(ml.length), repr(ml.difference(region.buffer(1e-7)).length),\n"
         << "          repr(region.buffer(-sp).difference(ml.buffer(sp / 2 + 1e-6)).area))\n";
    std::istringstream out(runShapely(r.region, body.str()));
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      SCOPED_TRACE(angles[i]);
      double total = 0, outside = 0, uncovered = 0;
      ASSERT_TRUE(out >> total >> outside >> uncovered);
      EXPECT_NEAR(lengths[i], total, 1e-6);
      EXPECT_LT(outside, 1e-6);
      EXPECT_LT(uncovered, 1e-6);
    }
  }
}

TEST(RasterRows, TooManyRowsFailNamingTheStepover) {
  try {
    // 10 mm at 0.0001 mm makes 100000 gaps, hence 100001 rows with both edges counted, one over
    // the limit.
    rasterRows({rect(0, 0, 10, 10)}, 1e-4, 0);
    FAIL();
  } catch (const ValueError& e) {
    EXPECT_EQ(std::string(e.what()), "stepover 0.0001 mm: more than 100000 raster rows");
  }
  // Unlike the offset levels, an empty region gives no rows at all.
  EXPECT_TRUE(rasterRows({}, 1, 0).empty());
  EXPECT_THROW(rasterRows({rect(0, 0, 10, 10)}, 1, kNaN), ValueError);
}

TEST(ClearingLevels, HonourAStopRequest) {
  // The stop is raised and lowered within this one thread, and the join keeps the test from ending
  // before its checks have run. An exception that escaped the lambda would terminate the whole
  // test program.
  std::thread([] {
    markOpWorker();
    setOpStop(true);
    EXPECT_THROW(offsetLevels({rect(0, 0, 10, 10)}, 1, 0.01, kMaxOffsetLevels), OpStopped);
    EXPECT_THROW(rasterRows({rect(0, 0, 10, 10)}, 1, 0), OpStopped);
    setOpStop(false);
    // With the stop lowered the same function runs to its end: rows from y = 0.1 to 10.1 make 11.
    EXPECT_EQ(rasterRows({rect(0, 0, 10, 10.2)}, 1, 0).size(), 11u);
  }).join();
}

}  // namespace
}  // namespace torlen
