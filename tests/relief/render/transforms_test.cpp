// Oracle: numpy's rot90 and flip of the field and mask.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "relief/compose.h"
#include "relief/render/render_fixtures.h"
#include "relief/render/render_steps.h"
#include "support/error_text.h"

namespace torlen {
namespace {

// Both values are exact in binary, so the tests can place grids on this lattice without rounding:
// cell 4 starts at exactly 3.5 + 4 * 0.5 = 5.5.
constexpr Vec2 kOrigin{3.5, -2.0};
constexpr double kCell = 0.5;

// Builds a leaf whose grid corner sits on lattice cell (x, y); the default cell (4, 6) gives the
// corner (5.5, 1). The same size and seed give the same heights and mask, which the tests that
// compare two leaves depend on. No source link is set here.
ComponentRef plainLeaf(std::int64_t w, std::int64_t h, unsigned seed, std::int64_t x = 4,
                       std::int64_t y = 6) {
  ComponentRef c = newComponent();
  c->cellX = x;
  c->cellY = y;
  c->field = newHeightGrid(
      w, h,
      {kOrigin.x + static_cast<double>(x) * kCell, kOrigin.y + static_cast<double>(y) * kCell},
      kCell, 0);
  std::mt19937 rng(seed);
  for (float& v : c->field->data) v = std::uniform_real_distribution<float>(0.5, 9)(rng);
  c->mask.resize(c->field->data.size());
  for (std::size_t i = 0; i < c->mask.size(); ++i) {
    c->mask[i] = std::array<std::uint8_t, 3>{255, 128, 0}[rng() % 3];
    // Heights are drawn from 0.5 upwards, so after this step a zero height occurs exactly where
    // the mask is 0.
    if (c->mask[i] == 0) c->field->data[i] = 0;
  }
  return c;
}

// A valid link whose every re-render passes the size limits, so the transforms take their
// fallbacks on the field.
void linkTooLarge(Component& c) {
  auto link = std::make_shared<SourceLink>();
  link->source = test::makeSource(1, 1, {1});
  // One source cell then spans 25000 world units, or 50000 lattice cells, each way: 2.5 billion
  // cells for a source of a single cell.
  link->m[0] = link->m[3] = 50000 * kCell;
  // The hash ties the link to the present field and mask, so call this only once the leaf's
  // contents are final.
  link->hash = gridMaskHash(*c.field, c.mask);
  c.src = link;
}

// Collects the inputs for one batched numpy run. Each add appends two cases, the field and then
// the mask, so the answers to the i-th add are at 2 * i and 2 * i + 1. The data is encoded at the
// call, so add has to run before the component is changed.
struct Oracle {
  nlohmann::json cases = nlohmann::json::array();
  void add(const Component& c, const char* op, const char* key, int value) {
    cases.push_back({{"op", op},
                     {"a", test::hexOf(c.field->data)},
                     {"w", c.field->w},
                     {"h", c.field->h},
                     {key, value}});
    cases.push_back({{"op", op},
                     {"a", test::hexOf(c.mask)},
                     {"u8", true},
                     {"w", c.field->w},
                     {"h", c.field->h},
                     {key, value}});
  }
};

TEST(Transforms, QuarterTurnsAndMirrorsMatchNumpyThroughLinkAndFallback) {
  // Rows grow downwards, so numpy's rot90 with k = 1 is a clockwise turn here.
  struct Op {
    const char* name;
    void (*apply)(Component&);
    const char* op;
    const char* key;
    int value;
  };
  // Each entry pairs a transform with the numpy call that must give the same array. Flipping axis
  // 1 reverses the columns, which is the mirror in x; axis 0 reverses the rows.
  const Op ops[] = {
      {"anticlockwise", [](Component& c) { rotateComponent90(c, true); }, "rot90", "k", -1},
      {"clockwise", [](Component& c) { rotateComponent90(c, false); }, "rot90", "k", 1},
      {"half turn", [](Component& c) { rotateComponent(c, 180); }, "rot90", "k", 2},
      {"mirror x", mirrorComponentX, "flip", "axis", 1},
      {"mirror y", mirrorComponentY, "flip", "axis", 0},
  };
  Oracle oracle;
  std::vector<ComponentRef> results;
  for (const Op& op : ops) {
    for (const bool fallback : {false, true}) {
      // Both routes start from the same seed, so they must reach the same answer.
      ComponentRef c = plainLeaf(5, 3, 7);
      oracle.add(*c, op.op, op.key, op.value);
      if (fallback) linkTooLarge(*c);
      op.apply(*c);
      SCOPED_TRACE(op.name);
      test::expectFieldOnLattice(*c, kOrigin, kCell);
      // A half turn's second quarter starts from the field the first one left.
      if (!fallback || op.op == std::string("flip")) {
        // Through the link the cache must stay valid, while a mirror by the fallback must leave it
        // invalid. Fallback turns are left out of this check.
        EXPECT_EQ(componentCacheValid(*c), !fallback);
      }
      results.push_back(c);
    }
  }
  // Five operations by two routes give 10 results and 20 cases. Result i belongs to operation i /
  // 2, and an odd i is the fallback.
  const auto answers = test::runRenderOracle(oracle.cases);
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(ops[i / 2].name);
    SCOPED_TRACE(i % 2 ? "fallback" : "link");
    // Equality is exact because these transforms only move values to other cells; any
    // interpolation would show up here.
    EXPECT_EQ(results[i]->field->data, test::fromHex<float>(answers[2 * i]));
    EXPECT_EQ(results[i]->mask, test::fromHex<std::uint8_t>(answers[2 * i + 1]));
  }
}

TEST(Transforms, FourQuarterTurnsReturnToTheStartingCells) {
  for (const bool fallback : {false, true}) {
    ComponentRef c = plainLeaf(3, 2, 3, 0, 0);
    const std::vector<float> start = c->field->data;
    if (fallback) linkTooLarge(*c);
    // Each row holds width, height, cellX and cellY after one more turn. The 3 by 2 leaf has its
    // centre at (1.5, 1) cells, so a 2 by 3 grid around it would start at (0.5, -0.5), off the
    // lattice. That is why the corner shifts by a cell on the way and is back at (0, 0) after the
    // fourth turn.
    const std::int64_t want[4][4] = {{2, 3, 0, 0}, {3, 2, -1, 0}, {2, 3, 0, -1}, {3, 2, 0, 0}};
    // Through the link the turns keep to the pivot's cells; the fallback rounds each centre.
    for (const auto& w : want) {
      rotateComponent90(*c, true);
      EXPECT_EQ(c->field->w, w[0]);
      EXPECT_EQ(c->field->h, w[1]);
      if (!fallback) {
        EXPECT_EQ(c->cellX, w[2]);
        EXPECT_EQ(c->cellY, w[3]);
      }
      test::expectFieldOnLattice(*c, kOrigin, kCell);
    }
    EXPECT_EQ(c->field->data, start);
  }
}

TEST(Transforms, AnglesFactorsAndNonFiniteValues) {
  ComponentRef a = plainLeaf(6, 4, 11);
  ComponentRef b = plainLeaf(6, 4, 11);
  rotateComponent(*a, -90);
  rotateComponent(*b, 270);
  EXPECT_EQ(a->field->data, b->field->data);
  EXPECT_EQ(a->cellX, b->cellX);
  // Nothing happens for a whole turn, a unit scale, or values that are not finite.
  const double nan = std::nan(""), inf = INFINITY;
  ComponentRef c = plainLeaf(6, 4, 11);
  const HeightGridRef field = c->field;
  rotateComponent(*c, 720.0000000001);
  scaleComponent(*c, 1, 1.0000000001);
  rotateComponent(*c, nan);
  rotateComponent(*c, inf);
  scaleComponent(*c, nan, 2);
  scaleComponent(*c, 2, inf);
  // A negative factor is ignored as well; it does not act as a mirror.
  scaleComponent(*c, -1, 2);
  const double t[4] = {1, nan, 0, 1};
  EXPECT_FALSE(transformComponent(*c, t, {0, 0}, {0, 0}));
  // Comparing the references shows that the grid was not even replaced by an equal one.
  EXPECT_EQ(c->field, field);
  EXPECT_EQ(c->cellX, 4);
  EXPECT_FALSE(c->src);
}

TEST(Transforms, LinkedTurnsAndScalesRenderFromTheSource) {
  ComponentRef once = plainLeaf(9, 7, 5);
  ComponentRef twice = plainLeaf(9, 7, 5);
  // Two turns by 10 degrees must match one by 20. Resampling the first result for the second turn
  // would blur the heights by more than the tolerance.
  rotateComponent(*once, 20);
  rotateComponent(*twice, 10);
  rotateComponent(*twice, 10);
  // The sizes are asserted because the loop below indexes both leaves with one count.
  ASSERT_EQ(once->field->w, twice->field->w);
  ASSERT_EQ(once->field->h, twice->field->h);
  EXPECT_EQ(once->cellX, twice->cellX);
  EXPECT_EQ(once->cellY, twice->cellY);
  for (std::size_t i = 0; i < once->field->data.size(); ++i) {
    EXPECT_NEAR(once->field->data[i], twice->field->data[i], 1e-5) << i;
    EXPECT_NEAR(once->mask[i], twice->mask[i], 1) << i;
  }
  test::expectFieldOnLattice(*twice, kOrigin, kCell);
  // Scaled by two from the source, and a second edit still starts from that source.
  ComponentRef c = plainLeaf(4, 4, 9);
  ensureSourceLink(*c);
  const ReliefSourceRef source = c->src->source;
  scaleComponent(*c, 2, 2);
  EXPECT_EQ(c->src->source, source);
  // Twice the cell size makes each source cell cover two lattice cells. The centre (6, 8) passed
  // below is the leaf's own: 4 + 4 / 2 and 6 + 4 / 2.
  const double m[4] = {2 * kCell, 0, 0, 2 * kCell};
  const SourcePatch direct = renderSourcePatch(*source, m, {6, 8}, kCell, 1, 0, kUnboundedClip);
  EXPECT_EQ(c->field->data, direct.data);
  EXPECT_EQ(c->cellX, direct.x0);
  test::expectFieldOnLattice(*c, kOrigin, kCell);
}

TEST(Transforms, FallbackPastTheLimitsRaisesAndLeavesTheComponent) {
  ComponentRef c = plainLeaf(1000, 1, 2);
  linkTooLarge(*c);
  const HeightGridRef field = c->field;
  const SourceLinkRef link = c->src;
  // 1000 cells times 10000 gives the width in the message. The checks after it show that the error
  // comes before the field, link or position is touched.
  EXPECT_EQ(test::valueErrorOf([&] { scaleComponent(*c, 10000, 1); }),
            "height grid too large (10000000 x 1)");
  EXPECT_EQ(c->field, field);
  EXPECT_EQ(c->src, link);
  EXPECT_EQ(c->cellX, 4);
}

TEST(Transforms, AGroupTurnsThroughItsLeaves) {
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked);
    Relief relief;
    relief.cell = kCell;
    relief.ox = kOrigin.x;
    relief.oy = kOrigin.y;
    ComponentRef group = newComponent();
    // The first two leaves overlap in cells (4, 3) and (4, 4), and the third stands apart, so the
    // group has both shared cells and gaps. Together they span 6 by 5 cells, so a turn has to swap
    // unequal sides.
    group->children = {plainLeaf(3, 2, 1, 2, 3), plainLeaf(2, 4, 2, 4, 1),
                       plainLeaf(1, 1, 3, 7, 5)};
    for (const ComponentRef& leaf : group->children) {
      for (float& v : leaf->field->data) v = std::round(v);
      leaf->mask.clear();
      // Linking comes after the rounding and the cleared mask, so that the link describes the
      // final contents.
      if (linked) ensureSourceLink(*leaf);
    }
    composeGroup(relief, *group);
    // A copy by value, since the turn changes the group's own grid.
    const HeightGrid old = *group->field;
    rotateComponent90(*group, false);
    test::expectFieldOnLattice(*group, kOrigin, kCell);
    ASSERT_EQ(group->field->w, old.h);
    ASSERT_EQ(group->field->h, old.w);
    for (std::int64_t y = 0; y < old.w; ++y) {
      for (std::int64_t x = 0; x < old.h; ++x) {
        // The new cell (0, 0) takes the old cell (old.w - 1, 0), the end of the first row, just as
        // numpy's rot90 with k = 1 does.
        EXPECT_EQ(group->field->data[static_cast<std::size_t>(x + y * old.h)],
                  old.data[static_cast<std::size_t>(old.w - 1 - y + x * old.w)])
            << x << ", " << y;
      }
    }
    // The next composition moves no child again.
    std::vector<std::int64_t> cells;
    for (const ComponentRef& leaf : group->children) cells.push_back(leaf->cellX);
    const std::int64_t gx = group->cellX;
    composeGroup(relief, *group);
    EXPECT_EQ(group->cellX, gx);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      EXPECT_EQ(group->children[i]->cellX, cells[i]);
      test::expectFieldOnLattice(*group->children[i], kOrigin, kCell);
    }
  }
}

}  // namespace
}  // namespace torlen
