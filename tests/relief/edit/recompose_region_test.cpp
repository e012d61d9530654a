// Oracle: a full composeRelief of a copy of the relief, and sampleHeightGrid of its composed
// grid.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/constants.h"
#include "relief/edit/edit_fixtures.h"
#include "relief/edit/edit_steps.h"
#include "relief/height_sampling.h"

namespace torlen {
namespace {

std::vector<float> fullyComposed(const Relief& relief) {
  Relief copy = relief;
  copy.composed = nullptr;
  copy.components.clear();
  for (const ComponentRef& c : relief.components) copy.components.push_back(cloneComponent(*c));
  copy.dirty = true;
  composeRelief(copy);
  return copy.composed->data;
}

// A plate, a bump and a cut, with a group of two; composed.
ReliefRef regionTestRelief() {
  ReliefRef relief = test::editTestRelief(16, 12);
  relief->cell = 0.5;
  relief->ox = 1;
  relief->oy = -2;
  relief->composed = newHeightGrid(16, 12, {1, -2}, 0.5, 0);
  ComponentRef plate = test::editTestComponent(relief.get(), 0, 0, 16, 12, 5);
  ComponentRef bump = test::editTestComponent(relief.get(), 3, 2, 5, 4, 1.5);
  ComponentRef cut = test::editTestComponent(relief.get(), 9, 6, 4, 3, 2, cmSubtract);
  ComponentRef a = test::editTestComponent(relief.get(), 12, 1, 3, 3, 1, cmMergeHigh);
  ComponentRef b = test::editTestComponent(relief.get(), 13, 2, 4, 2, 0.5, cmAdd);
  bump->mask.assign(20, 255);
  bump->mask[7] = 0;
  for (ComponentRef c : {plate, bump, cut, a, b}) {
    c->field->ox = 1 + static_cast<double>(c->cellX) * 0.5;
    c->field->oy = -2 + static_cast<double>(c->cellY) * 0.5;
    c->field->cell = 0.5;
  }
  EXPECT_TRUE(groupComponents(*relief, {a->id, b->id}, "pair"));
  composeRelief(*relief);
  return relief;
}

TEST(RecomposeRegion, ClampsToTheReliefAndCountsGenerations) {
  ReliefRef relief = regionTestRelief();
  ComponentRef bump = relief->components[1];
  struct Case {
    std::int64_t x0, y0, x1, y1;
    bool nothing;  // wholly outside or empty
  };
  const Case cases[] = {{2, 1, 9, 7, false},
                        {-5, -3, 6, 4, false},
                        {10, 8, 40, 30, false},
                        {-9, -9, -1, 20, true},
                        {16, 0, 20, 11, true},
                        {5, 5, 4, 9, true},
                        {std::numeric_limits<std::int64_t>::min(), 0,
                         std::numeric_limits<std::int64_t>::max(), 11, false}};
  for (const Case& k : cases) {
    // Edit the bump's field behind the relief's back, then bring the rectangle up to date.
    for (float& v : bump->field->data) v += 0.25f;
    const std::int64_t generation = relief->generation;
    const std::vector<float> before = relief->composed->data;
    recomposeRegion(*relief, k.x0, k.y0, k.x1, k.y1);
    const std::vector<float> full = fullyComposed(*relief);
    if (k.nothing) {
      EXPECT_EQ(relief->generation, generation);
      EXPECT_EQ(relief->composed->data, before);
      continue;
    }
    EXPECT_EQ(relief->generation, generation + 1);
    for (std::int64_t y = 0; y < 12; ++y) {
      for (std::int64_t x = 0; x < 16; ++x) {
        const auto i = static_cast<std::size_t>(x + y * 16);
        const bool inside = x >= k.x0 && x <= k.x1 && y >= k.y0 && y <= k.y1;
        EXPECT_EQ(relief->composed->data[i], inside ? full[i] : before[i]) << x << " " << y;
      }
    }
    composeRelief(*relief);
  }
  // A dirty relief is composed whole, even for an empty rectangle.
  for (float& v : bump->field->data) v += 1;
  relief->dirty = true;
  const std::int64_t generation = relief->generation;
  recomposeRegion(*relief, 5, 5, 4, 4);
  EXPECT_EQ(relief->generation, generation + 1);
  EXPECT_FALSE(relief->dirty);
  EXPECT_EQ(relief->composed->data, fullyComposed(*relief));
}

TEST(HeightQueries, HeightAtAndTheGapBelowTheTop) {
  ReliefRef relief = regionTestRelief();
  relief->dirty = true;
  const Vec2 points[] = {{1, -2}, {2.6, -0.7}, {3.3, -1.1}, {6.1, 1.2}, {-4, 9}, {9.2, 3.9}};
  for (const Vec2& p : points) {
    const double h = reliefHeightAt(*relief, p);  // composes first
    EXPECT_FALSE(relief->dirty);
    EXPECT_EQ(h, sampleHeightGrid(*relief->composed, p)) << p.x << " " << p.y;
  }
  EXPECT_TRUE(std::isnan(reliefHeightAt(*relief, {kNaN, 0})));

  double highest = -kInf;
  for (float v : relief->composed->data) highest = std::max(highest, static_cast<double>(v));
  EXPECT_DOUBLE_EQ(materialGap(*relief), relief->modelTop - highest);

  // A model of zeros: the gap is the top plane's height, worked out once per composition.
  ReliefRef empty = test::editTestRelief(8, 6);
  empty->modelTop = 2.5;
  empty->dirty = false;
  EXPECT_EQ(materialGap(*empty), 2.5);
  EXPECT_EQ(empty->composedMaxKey, empty->generation + 1);
  empty->composed->data[3] = 1;  // not seen until the generation moves on
  EXPECT_EQ(materialGap(*empty), 2.5);
  recomposeRegion(*empty, 9, 9, 9, 9);  // outside: still the same generation
  EXPECT_EQ(materialGap(*empty), 2.5);
  recomposeRegion(*empty, 0, 0, 0, 0);
  EXPECT_EQ(materialGap(*empty), 1.5);
}

TEST(HeightQueries, ComponentZExtent) {
  ReliefRef relief = regionTestRelief();
  const ComponentRef plate = relief->components[0];
  const ComponentRef bump = relief->components[1];
  const ComponentRef cut = relief->components[2];
  const ComponentRef pair = relief->components[3];
  const double shift = bump->zShift;  // the layout's lift: modelTop minus the plane
  // The cut spans from its deepest point to the surface it cuts into.
  const ComponentZExtent c = componentZExtent(*relief, *cut);
  ASSERT_TRUE(c.found);
  EXPECT_FLOAT_EQ(c.low, static_cast<float>(5 + plate->zShift) - 2);
  EXPECT_FLOAT_EQ(c.high, static_cast<float>(5 + plate->zShift));
  // A bump on the plate: from the plate's surface to its own top.
  const ComponentZExtent b = componentZExtent(*relief, *bump);
  ASSERT_TRUE(b.found);
  EXPECT_FLOAT_EQ(b.low, static_cast<float>(5 + plate->zShift));
  EXPECT_FLOAT_EQ(b.high, static_cast<float>(5 + plate->zShift) + static_cast<float>(1.5 + shift));
  // A child measures its group's share of the model over the child's own footprint.
  const ComponentRef child = pair->children[1];
  const ComponentZExtent k = componentZExtent(*relief, *child);
  ASSERT_TRUE(k.found);
  EXPECT_GT(k.high, k.low);
  EXPECT_FLOAT_EQ(k.low, static_cast<float>(5 + plate->zShift));

  // Wholly outside the relief, without a field, or not in the relief: not found.
  ComponentRef far = test::editTestComponent(relief.get(), 40, 3, 4, 4, 1);
  far->field->cell = 0.5;
  EXPECT_FALSE(componentZExtent(*relief, *far).found);
  ComponentRef loose = test::editTestComponent(nullptr, 2, 2, 3, 3, 1);
  loose->id = 999;
  EXPECT_FALSE(componentZExtent(*relief, *loose).found);
  ComponentRef bare = newComponent();
  EXPECT_FALSE(componentZExtent(*relief, *bare).found);
}

TEST(HeightQueries, ApplyCellToBufferCombinesByMode) {
  ComponentRef c = test::editTestComponent(nullptr, 3, 4, 2, 2, 0);
  c->field->data = {1, 2, 3, 4};
  c->mask = {255, 0, 1, 9};
  c->zScale = 2;
  c->zShift = 0.5;
  std::vector<float> buffer(12, 1.0f);  // relief cells 2..5 by 3..5
  const CellBufferWindow window{3, 4, 2};
  struct Case {
    CombineMode mode;
    std::int64_t x, y;
    bool applies;
    float want;
  };
  const Case cases[] = {{cmAdd, 3, 4, true, 3.5f},       {cmSubtract, 3, 4, true, -1.5f},
                        {cmMergeHigh, 3, 5, true, 6.5f}, {cmMergeLow, 4, 5, true, 1},
                        {cmMultiply, 4, 5, true, 8.5f},  {cmAdd, 4, 4, false, 1},
                        {cmAdd, 5, 4, false, 1},         {cmAdd, 2, 4, false, 1}};
  for (const Case& k : cases) {
    std::ranges::fill(buffer, 1.0f);
    c->mode = k.mode;
    EXPECT_EQ(applyCellToBuffer(*c, buffer, k.x, k.y, window), k.applies)
        << static_cast<int>(k.mode);
    const auto at = static_cast<std::size_t>((k.y - 3) * 4 + (k.x - 2));
    EXPECT_EQ(buffer[at], k.want) << static_cast<int>(k.mode) << " " << k.x << " " << k.y;
  }
  // A cell of the field that lies outside the buffer is not written.
  EXPECT_FALSE(applyCellToBuffer(*c, buffer, 3, 4, {5, 4, 2}));
}

}  // namespace
}  // namespace torlen
