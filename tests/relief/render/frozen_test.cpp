/*
 * Checks that a frozen snapshot of a relief, a list of EvalNode values, renders like the live
 * relief and stays independent of it. Seeded random component trees are frozen with
 * freezeComponentsInRect, rendered with renderEvalNodes or renderEvalNodesGrid, and compared with
 * what composeRelief writes into r.composed. Hand-built trees cover selection, hidden children,
 * rectangle edges and source-linked components. The last test renders one snapshot on a second
 * thread while the relief it came from is edited.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>

#include "relief/compose.h"
#include "relief/render/render_fixtures.h"
#include "relief/render/render_steps.h"

namespace torlen {
namespace {

constexpr double kFrozenCell = 0.25;
constexpr Vec2 kFrozenOrigin{0.3, -1.7};

// Builds a leaf or, one time in four above depth 2, a group of one to three children, so recursion
// stops at depth 2. nextId is passed by reference to keep ids unique across the tree. Cell
// positions start at -3 and run close to the far edges, so some fields overhang the relief.
ComponentRef randomFrozenComponent(std::mt19937& rng, int depth, std::int64_t& nextId) {
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  ComponentRef c = newComponent();
  c->id = nextId++;
  c->mode = static_cast<CombineMode>(pick(5));
  c->visible = pick(10) != 0;
  c->hidden = pick(10) == 0;
  c->cellX = pick(26) - 3;
  c->cellY = pick(22) - 3;
  c->zScale = std::array{1.0, 0.5, 2.0, -1.0, 0.3}[static_cast<std::size_t>(pick(5))];
  c->topGap = pick(3) == 0 ? 1.5 : 0;
  if (depth < 2 && pick(4) == 0) {
    for (int i = 0, n = 1 + pick(3); i < n; ++i) {
      c->children.push_back(randomFrozenComponent(rng, depth + 1, nextId));
    }
    return c;
  }
  c->field = newHeightGrid(1 + pick(6), 1 + pick(6),
                           {kFrozenOrigin.x + static_cast<double>(c->cellX) * kFrozenCell,
                            kFrozenOrigin.y + static_cast<double>(c->cellY) * kFrozenCell},
                           kFrozenCell);
  for (float& v : c->field->data) {
    // About one height in fifteen is NaN, which is why withinOneStep has to accept a pair of NaNs.
    v = pick(15) == 0 ? std::nanf("") : std::uniform_real_distribution<float>(-5, 10)(rng);
  }
  if (pick(2)) {
    for (std::size_t i = 0; i < c->field->data.size(); ++i) {
      // A third of the bytes are 0, and the rest span 1 to 255. Half of the leaves keep an empty
      // mask, so both forms are exercised.
      c->mask.push_back(pick(3) == 0 ? 0 : static_cast<std::uint8_t>(1 + pick(255)));
    }
  }
  return c;
}

Relief randomFrozenRelief(unsigned seed) {
  std::mt19937 rng(seed);
  Relief r;
  r.width = 24;
  r.height = 20;
  r.cell = kFrozenCell;
  r.ox = kFrozenOrigin.x;
  r.oy = kFrozenOrigin.y;
  std::int64_t id = 1;
  for (int i = 0; i < 12; ++i) r.components.push_back(randomFrozenComponent(rng, 0, id));
  // Groups get their composed state here, before some are shifted below; the dirty flag then makes
  // the later composeRelief work from the shifted positions.
  refreshRelief(r);
  // Groups moved after their children were composed.
  for (const ComponentRef& c : r.components) {
    if (hasChildren(*c) && rng() % 2) shiftComponent(*c, 2, -1);
  }
  r.dirty = true;
  return r;
}

// Two NaNs match, and a NaN never matches a number. Otherwise the tolerance is twice the gap from
// the larger magnitude to the next float: near 1 the gap is about 1.19e-7, so a difference of
// 2.38e-7 passes.
bool withinOneStep(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::abs(a - b) <= 2 * (std::nextafter(std::max(std::abs(a), std::abs(b)), INFINITY) -
                                 std::max(std::abs(a), std::abs(b)));
}

TEST(Frozen, UnlinkedTreesRenderAsCompositionDoes) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    Relief r = randomFrozenRelief(seed);
    // The snapshot is taken before composeRelief runs, so it cannot lean on the composition it is
    // compared with.
    const std::vector<EvalNode> nodes = freezeComponentsInRect(r, reliefWorldRect(r), {});
    composeRelief(r);
    const HeightGridRef grid = renderEvalNodesGrid(nodes, {r.ox, r.oy}, r.cell, r.width, r.height);
    for (std::size_t i = 0; i < grid->data.size(); ++i) {
      EXPECT_TRUE(withinOneStep(grid->data[i], r.composed->data[i]))
          << i << ": " << grid->data[i] << " vs " << r.composed->data[i];
    }
  }
}

TEST(Frozen, SelectionOfAGroupCoversItsChildren) {
  Relief r;
  r.width = 12;
  r.height = 10;
  r.cell = 1;
  ComponentRef group = newComponent();
  group->id = 7;
  ComponentRef a = newComponent(), b = newComponent(), hidden = newComponent(),
               other = newComponent();
  a->field = newHeightGrid(3, 2, {1, 1}, 1, 2);
  a->cellX = a->cellY = 1;
  // Row by row over 3 x 2 cells: (1,1), (3,1), (1,2) and (2,2) are covered. The 9 checks that a
  // partly covered cell is selected too.
  a->mask = {255, 0, 9, 255, 255, 0};
  b->field = newHeightGrid(2, 2, {5, 4}, 1, 1);
  b->cellX = 5;
  b->cellY = 4;
  hidden->field = newHeightGrid(2, 2, {8, 8}, 1, 5);
  hidden->cellX = hidden->cellY = 8;
  hidden->hidden = true;
  group->children = {a, b, hidden};
  other->id = 9;
  other->mode = cmSubtract;
  other->field = newHeightGrid(4, 1, {0, 4}, 1, 0.5);
  other->cellY = 4;
  r.components = {group, other};
  const std::vector<EvalNode> nodes = freezeComponentsInRect(r, reliefWorldRect(r), {7});
  ASSERT_EQ(nodes.size(), 2u);
  // The hidden child is dropped from the node, and its cells at (8,8) must stay unselected below.
  EXPECT_EQ(nodes[0].children.size(), 2u);
  const EvalGrid out = renderEvalNodes(nodes, {0, 0}, 1, 12, 10);
  for (std::int64_t y = 0; y < 10; ++y) {
    for (std::int64_t x = 0; x < 12; ++x) {
      const auto at = static_cast<std::size_t>(x + y * 12);
      const bool inA = x >= 1 && x < 4 && y >= 1 && y < 3 &&
                       a->mask[static_cast<std::size_t>(x - 1 + (y - 1) * 3)] != 0;
      const bool inB = x >= 5 && x < 7 && y >= 4 && y < 6;
      EXPECT_EQ(out.selection[at] != 0, inA || inB) << x << ", " << y;
    }
  }
  // The second component subtracts where they overlap.
  composeRelief(r);
  EXPECT_EQ(out.grid->data, r.composed->data);
  EXPECT_FLOAT_EQ(out.grid->data[5 + 4 * 12], r.composed->data[5 + 4 * 12]);
  // Touching edges do not count; an empty rectangle has no finest cell.
  EXPECT_TRUE(freezeComponentsInRect(r, Rect{12, 0, 20, 10}, {}).empty());
  EXPECT_TRUE(std::isinf(finestCellInRect(r, Rect{12, 0, 20, 10})));
  EXPECT_DOUBLE_EQ(finestCellInRect(r, reliefWorldRect(r)), 1);
  // The left edge 0 comes from the subtracting component and the right edge 7 from b, at 5 + 2.
  // The hidden child would have pushed it to 10.
  const Rect bounds = visibleComponentsBounds(r, reliefWorldRect(r));
  EXPECT_EQ(bounds.minX, 0);
  EXPECT_EQ(bounds.maxX, 7);
}

// Links a component to the source at relief cell 1 and origin (0, 0). A 16 x 12 source at half
// scale covers 8 x 6 cells around (6, 5). The check is EXPECT_TRUE because gtest's ASSERT macros
// cannot be used in a function that returns a value.
ComponentRef meshComponent(const ReliefSourceRef& source) {
  ComponentRef mesh = newComponent();
  mesh->id = 3;
  const double m[4] = {0.5, 0, 0, 0.5};  // half a relief cell per source cell
  EXPECT_TRUE(renderComponentFromSource(*mesh, source, m, {6, 5}, 1, 0, 1, {0, 0}));
  return mesh;
}

TEST(Frozen, MeshComponentsRenderFromTheirSourceAtTheJobsCell) {
  std::vector<float> fine(16 * 12);
  for (std::size_t i = 0; i < fine.size(); ++i) fine[i] = static_cast<float>((i * 13) % 17);
  const ReliefSourceRef source = test::makeSource(16, 12, fine);
  Relief r;
  r.width = 12;
  r.height = 10;
  r.cell = 1;
  r.components = {meshComponent(source)};
  const std::vector<EvalNode> nodes = freezeComponentsInRect(r, reliefWorldRect(r), {});
  const HeightGridRef half = renderEvalNodesGrid(nodes, {0, 0}, 0.5, 24, 20);
  const double m[4] = {0.5, 0, 0, 0.5};
  // The patch takes its centre in target cells, so the world point (6, 5) becomes (12, 10) at cell
  // 0.5. The 16 x 12 patch then starts at 12 - 8 = 4 and 10 - 6 = 4.
  const SourcePatch direct =
      renderSourcePatch(*source, m, {12, 10}, 0.5, 1, 0, CellClip{0, 0, 24, 20});
  for (std::int64_t y = 0; y < direct.h; ++y) {
    for (std::int64_t x = 0; x < direct.w; ++x) {
      EXPECT_EQ(half->data[static_cast<std::size_t>(x + direct.x0 + (y + direct.y0) * 24)],
                direct.data[static_cast<std::size_t>(x + y * direct.w)]);
    }
  }
  EXPECT_EQ(half->data[static_cast<std::size_t>(4 + 4 * 24)], fine[0]);  // detail the relief lacks
}

// The worker renders a frozen tree while the owner of the relief sculpts, turns and removes the
// same components.
TEST(Frozen, WorkersRenderWhileTheReliefChanges) {
  Relief r = randomFrozenRelief(3);
  std::vector<float> fine(16 * 12, 2.0f);
  r.components.push_back(meshComponent(test::makeSource(16, 12, fine)));
  const std::vector<EvalNode> nodes = freezeComponentsInRect(r, reliefWorldRect(r), {3});
  const EvalGrid before = renderEvalNodes(nodes, {r.ox, r.oy}, 0.125, 48, 40);
  std::atomic<bool> same{true};
  // The worker reads nodes, before and the relief origin by reference, so the loop on the main
  // thread must not write any of them.
  std::thread worker([&] {
    for (int i = 0; i < 6; ++i) {
      const EvalGrid again = renderEvalNodes(nodes, {r.ox, r.oy}, 0.125, 48, 40);
      // Bytes are compared because a NaN height is unequal to itself under ==.
      if (std::memcmp(again.grid->data.data(), before.grid->data.data(),
                      before.grid->data.size() * sizeof(float)) != 0 ||
          again.selection != before.selection) {
        same = false;
      }
    }
  });
  for (int i = 0; i < 6; ++i) {
    for (const ComponentRef& c : allComponents(r)) {
      if (c->field && !hasChildren(*c)) {
        // Heights change in place, so a snapshot that shared this storage would render
        // differently.
        for (float& v : c->field->data) v += 1;
        rotateComponent(*c, 30);
      }
    }
    if (!r.components.empty()) removeComponent(r, r.components.back()->id);
  }
  // Joining comes before same is read and before the captured locals go out of scope.
  worker.join();
  EXPECT_TRUE(same);
}

}  // namespace
}  // namespace torlen
