// Oracle: shapely (distances between the placed parts and to the sheet's boundary).
#include "geometry/nest/nest_steps.h"

#include <gtest/gtest.h>

#include <iostream>

#include "nest_fixtures.h"
#include "nest_oracle.h"

namespace torlen {
namespace {

using test::rectSet;

// One nest to run. The cases fill these fields by position and leave off the tail, so a field
// added in the middle would shift the values behind it.
struct GeometryCase {
  const char* name;
  std::vector<PolygonSet> parts;
  PolygonSet sheet;
  std::uint8_t nestFrom = 0;
  std::uint8_t direction = 0;
  bool mirror = false;
  std::int64_t maxSheets = 1;
  double spacing = 6;
  double border = 5;
};

// Line-like parts 0.2 wide, as open vectors give them.
std::vector<PolygonSet> thinParts() {
  std::vector<PolygonSet> parts;
  for (int i = 0; i < 6; ++i) {
    // The ends climb by 0, 8 or 16 while the lengths grow, so the lines lie at several slopes and
    // do not merely stack as parallel strips.
    const Polyline line = {{0, 0}, {30.0 + 4 * i, 8.0 * (i % 3)}};
    parts.push_back(strokeOutline(line, 0.1, 0.05));
  }
  return parts;
}

std::vector<GeometryCase> geometryCases() {
  std::vector<GeometryCase> cases;
  const PolygonSet sheet = rectSet(-50, 20, 200, 130);
  int k = 0;
  for (std::uint8_t from = 0; from < 4; ++from) {
    for (std::uint8_t dir = 0; dir < 2; ++dir, ++k) {
      GeometryCase c{"mixed", test::mixedParts(14, 30, 100 + k), sheet, from, dir};
      // True for k = 1, 4 and 7, which mirrors cases of both directions without doubling the list.
      c.mirror = k % 3 == 1;
      cases.push_back(c);
    }
  }
  cases.push_back({"rects on sheets", test::randomRects(24, 15, 60, 4), sheet, 0, 0, false, 50});
  cases.push_back({"thin", thinParts(), sheet, 1, 1});
  // Rings with holes wide enough for the smaller parts.
  std::vector<PolygonSet> holes = {test::squareRing(96, 66), test::squareRing(86, 56)};
  for (int i = 0; i < 6; ++i) holes.push_back(rectSet(0, 0, 18, 14));
  // The trailing values are one sheet, spacing 4 and border 3. Side by side the rings need 96 + 86
  // + 4 + 2 * 3 = 192 of the 200, which leaves a strip of 8, too narrow for an 18 by 14 part.
  cases.push_back({"into holes", holes, rectSet(0, 0, 200, 110), 0, 0, false, 1, 4, 3});
  // An L-shaped sheet.
  cases.push_back({"L sheet", test::mixedParts(10, 25, 77), test::lShape(220, 160, 70), 2, 0});
  return cases;
}

// The parameter is an index into geometryCases(), which is built anew for each test, so the list
// must come out the same on every call.
class NestGeometry : public testing::TestWithParam<std::size_t> {};

TEST_P(NestGeometry, PartsKeepTheirSpacingAndStayOnTheSheet) {
  {
    const GeometryCase c = geometryCases()[GetParam()];
    NestSettings s;
    s.partSpacing = c.spacing;
    s.borderGap = c.border;
    s.nestFrom = c.nestFrom;
    s.direction = c.direction;
    s.mirrorParts = c.mirror;
    NestSearch search = initNestSearch(c.parts, c.sheet, s, c.maxSheets, kNestSeed);
    // The greedy nest has to run to its end before the search steps, which start from its result.
    while (greedyStep(search, {})) {}
    ASSERT_TRUE(search.hasBest);
    // One trial of the search as well as the greedy nest.
    for (int k = 0; k < 3; ++k) searchStep(search, {});
    // The current trial may score worse than the best, but it must keep the same distances.
    for (const NestResult* result : {&search.best, &search.current}) {
      const test::NestGaps gaps = test::shapelyNestGaps(c.sheet, c.parts, *result);
      const double cell = search.sheet.cellSize;
      SCOPED_TRACE(testing::Message()
                   << c.name << " from " << int(c.nestFrom) << " direction " << int(c.direction)
                   << ": spacing " << gaps.spacing << ", border " << gaps.border << ", cell "
                   << cell << ", placed " << result->placedCount << ", sheets "
                   << result->sheetsUsed);
      std::cout << c.name << " " << int(c.nestFrom) << "/" << int(c.direction)
                << ": smallest spacing " << gaps.spacing << ", smallest border " << gaps.border
                << "\n";
      EXPECT_GT(result->placedCount, 0);
      EXPECT_TRUE(gaps.inside);
      // One cell of slack allows for outlines being placed on a grid. A lone part on its sheet
      // leaves the spacing at 1e300 and passes.
      EXPECT_GE(gaps.spacing, c.spacing - cell);
      EXPECT_GE(gaps.border, c.border - cell);
    }
    if (std::string(c.name) == "rects on sheets") {
      EXPECT_GT(search.best.sheetsUsed, 1);
    }
    if (std::string(c.name) == "into holes") {
      // The two rings and all six small rectangles.
      EXPECT_EQ(search.best.placedCount, 8);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, NestGeometry,
                         testing::Range<std::size_t>(0, geometryCases().size()));

}  // namespace
}  // namespace torlen
