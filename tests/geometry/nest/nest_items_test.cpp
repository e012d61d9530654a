// Oracle: shapely (intersection areas of the outer outlines).
#include "geometry/nest/nest.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "nest_fixtures.h"
#include "nest_oracle.h"

namespace torlen {
namespace {

using test::rectSet;

NestItem pathItem(std::vector<Path> paths) {
  NestItem item;
  item.paths = std::move(paths);
  return item;
}

NestItem rectItem(double x, double y, double w, double h) {
  NestItem item;
  item.isRect = true;
  item.rectMin = {x, y};
  item.rectMax = {x + w, y + h};
  return item;
}

NestItem lineItem(Polyline line) {
  NestItem item;
  item.polylines.push_back(std::move(line));
  return item;
}

// A letter-like outline: a ring with a hole, or a bar.
std::vector<Path> glyph(double x, double y, double s, int kind) {
  if (kind % 2 == 0) {
    Path hole = rectPath(x + 0.3 * s, y + 0.3 * s, 0.4 * s, 0.4 * s);
    return {rectPath(x, y, s, s), hole};
  }
  return {rectPath(x, y, 0.3 * s, s)};
}

TEST(NestItems, Outlines) {
  // A rectangle item is one anticlockwise ring.
  const PolygonSet r = itemOutline(rectItem(1, 2, 3, 4));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(polygonArea(r[0]), 12.0);
  // A circle inside a rectangle is a hole.
  const PolygonSet plate = itemOutline(pathItem({rectPath(0, 0, 40, 30), circlePath({20, 15}, 5)}));
  EXPECT_NEAR(polygonsArea(plate), 1200 - 78.54, 1.0);
  EXPECT_EQ(plate.size(), 2u);
  // An open line alone is a band 0.2 wide with rounded ends.
  const PolygonSet band = itemOutline(lineItem({{0, 0}, {10, 0}}));
  EXPECT_NEAR(polygonsArea(band), 2 + 3.14159 * 0.01, 0.02);
  const Rect b = polylinesBounds(band);
  EXPECT_NEAR(b.minX, -0.1, 1e-3);
  EXPECT_NEAR(b.maxY, 0.1, 1e-3);
  // Bands merge with the closed paths.
  NestItem both = pathItem({rectPath(0, 0, 10, 10)});
  both.polylines.push_back({{5, 5}, {20, 5}});
  EXPECT_NEAR(polygonsArea(itemOutline(both)), 100 + 10 * 0.2, 0.05);
  // A group's rectangle item becomes a band along its border.
  const NestItem items[] = {rectItem(0, 0, 10, 10)};
  EXPECT_NEAR(polygonsArea(groupOutline(items)), 4 * 10 * 0.2, 0.1);
  EXPECT_TRUE(itemOutline(NestItem{}).empty());
  // A letter on a plate is a hole of the part's outline.
  const NestItem plateAndText[] = {pathItem({rectPath(0, 0, 60, 30)}),
                                   pathItem(glyph(5, 10, 10, 1))};
  const PolygonSet part = groupOutline(plateAndText);
  EXPECT_EQ(part.size(), 2u);
  EXPECT_NEAR(polygonsArea(part), 1800 - 30, 1e-6);
}

TEST(NestItems, ContainmentAgreesWithShapely) {
  const PolygonSet plate =
      itemOutline(pathItem({rectPath(0, 0, 100, 60), circlePath({30, 30}, 10)}));
  std::vector<std::pair<PolygonSet, PolygonSet>> pairs = {
      {rectSet(10, 10, 20, 20), plate},                       // inside
      {test::pathSet(circlePath({30, 30}, 4)), plate},        // in the plate's hole: still inside
      {rectSet(0, 0, 100, 60), rectSet(1, 1, 100, 60)},       // equal size: never inside
      {rectSet(0, 0, 100, 60), rectSet(0, 0, 100.05, 60)},    // within 0.999
      {rectSet(90, 10, 19, 10), plate},                       // 10 of 19 inside
      {rectSet(90, 10, 21, 10), plate},                       // 10 of 21 inside
      {rectSet(200, 0, 5, 5), plate},                         // apart
      {rectSet(100, 0, 5, 5), plate},                         // touching only
      {itemOutline(lineItem({{10, 10}, {50, 50}})), plate},   // a line on the plate
      {itemOutline(lineItem({{-9, 30}, {10, 30}})), plate},   // more than half on
      {itemOutline(lineItem({{-11, 30}, {10, 30}})), plate},  // less than half on
      {plate, rectSet(10, 10, 20, 20)},
  };
  const std::vector<test::OuterAreas> areas = test::shapelyOuterAreas(pairs);
  ASSERT_EQ(areas.size(), pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(liesInside(pairs[i].first, pairs[i].second), test::insideByAreas(areas[i]));
    EXPECT_EQ(overlapsOutline(pairs[i].first, pairs[i].second), areas[i].common > 1e-6);
  }
  EXPECT_TRUE(liesInside(pairs[1].first, pairs[1].second));
  EXPECT_FALSE(liesInside(pairs[2].first, pairs[2].second));
  EXPECT_FALSE(liesInside(pairs[2].second, pairs[2].first));
  EXPECT_TRUE(liesInside(pairs[4].first, pairs[4].second));
  EXPECT_FALSE(liesInside(pairs[5].first, pairs[5].second));
  EXPECT_TRUE(liesInside(pairs[9].first, pairs[9].second));
  EXPECT_FALSE(liesInside(pairs[10].first, pairs[10].second));
}

// Plates of text, rings and scattered pieces, grouped by our rule and by a
// plain union-find over shapely's areas of every pair.
TEST(NestItems, GroupingAgreesWithShapely) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> pos(0, 150);
  std::uniform_real_distribution<double> size(3, 40);
  std::vector<NestItem> items;
  for (int plate = 0; plate < 3; ++plate) {
    const double x = plate * 70.0;
    items.push_back(pathItem({rectPath(x, 0, 60, 30)}));
    for (int k = 0; k < 4; ++k) items.push_back(pathItem(glyph(x + 5 + 13 * k, 10, 10, k)));
  }
  for (int k = 0; k < 14; ++k) items.push_back(rectItem(pos(gen), pos(gen), size(gen), size(gen)));
  items.push_back(lineItem({{2, 2}, {20, 25}}));
  items.push_back(NestItem{});
  std::vector<PolygonSet> outlines;
  for (const NestItem& item : items) outlines.push_back(itemOutline(item));
  const auto groups = groupItems(outlines);

  std::vector<std::pair<PolygonSet, PolygonSet>> pairs;
  for (std::size_t j = 0; j < outlines.size(); ++j) {
    for (std::size_t k = j + 1; k < outlines.size(); ++k)
      pairs.push_back({outlines[j], outlines[k]});
  }
  const std::vector<test::OuterAreas> areas = test::shapelyOuterAreas(pairs);
  ASSERT_EQ(areas.size(), pairs.size());
  std::vector<std::size_t> parent(outlines.size());
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  auto root = [&](std::size_t i) {
    while (parent[i] != i) i = parent[i];
    return i;
  };
  std::size_t at = 0;
  for (std::size_t j = 0; j < outlines.size(); ++j) {
    for (std::size_t k = j + 1; k < outlines.size(); ++k, ++at) {
      if (outlines[j].empty() || outlines[k].empty()) continue;
      const test::OuterAreas& x = areas[at];
      const test::OuterAreas swapped{x.b, x.a, x.common};
      if (root(j) != root(k) && (test::insideByAreas(x) || test::insideByAreas(swapped))) {
        parent[root(k)] = root(j);
      }
    }
  }
  std::vector<std::vector<std::int64_t>> expected;
  std::vector<std::int64_t> groupOf(outlines.size(), -1);
  for (std::size_t i = 0; i < outlines.size(); ++i) {
    if (outlines[i].empty()) continue;
    const std::size_t r = root(i);
    if (groupOf[r] < 0) {
      groupOf[r] = static_cast<std::int64_t>(expected.size());
      expected.emplace_back();
    }
    expected[static_cast<std::size_t>(groupOf[r])].push_back(static_cast<std::int64_t>(i));
  }
  EXPECT_EQ(groups, expected);
  // Each plate carries its letters.
  EXPECT_EQ(groups[0].size() >= 5, true);
  EXPECT_EQ(groups[0][1], 1);
}

TEST(NestItems, CompanionsFollowTheFirstPartTheyOverlap) {
  const std::vector<PolygonSet> parts = {rectSet(0, 0, 10, 10), rectSet(20, 0, 10, 10),
                                         rectSet(40, 0, 10, 10)};
  const std::vector<PolygonSet> companions = {
      rectSet(5, 2, 20, 2),    // over parts 0 and 1
      rectSet(42, 2, 2, 2),    // on part 2
      rectSet(12, 2, 2, 2),    // between parts
      {},                      // empty
      rectSet(10, 0, 10, 10),  // touching 0 and 1 only
      rectSet(22, 5, 30, 1),   // over parts 1 and 2
  };
  const auto attached = attachCompanions(parts, companions);
  ASSERT_EQ(attached.size(), 3u);
  EXPECT_EQ(attached[0], (std::vector<std::int64_t>{0}));
  EXPECT_EQ(attached[1], (std::vector<std::int64_t>{5}));
  EXPECT_EQ(attached[2], (std::vector<std::int64_t>{1}));
}

}  // namespace
}  // namespace torlen
