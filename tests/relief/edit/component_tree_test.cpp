/*
 * Checks the edits that reshape a relief's component tree: grouping, dissolving, hiding, moving,
 * baking, and making components from the visible model, a mesh raster or a placed source. The
 * fixtures number top-level components from 1 through nextId, which is why literal ids appear in
 * the calls. Edits set dirty and leave the composed model as it was, so a test calls composeRelief
 * before it reads composed heights. Where an edit is refused, the tests also look at what must
 * stay untouched, such as the list, nextId or dirty.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "relief/edit/edit_fixtures.h"
#include "relief/render/render.h"
#include "relief/samplers.h"

namespace torlen {
namespace {

using Ids = std::vector<std::int64_t>;

// Returns the message of an OverflowError, or "no error" when f returns normally. Any other
// exception passes through and fails the test.
std::string treeOverflowOf(const auto& f) {
  try {
    f();
  } catch (const OverflowError& e) {
    return e.what();
  }
  return "no error";
}

TEST(ComponentTree, GroupAndUngroupKeepTheGaps) {
  ReliefRef relief = test::editTestRelief(20, 20);
  ComponentRef a = test::editTestComponent(relief.get(), 0, 0, 2, 2, 1);
  ComponentRef cut = test::editTestComponent(relief.get(), 3, 3, 2, 2, 1, cmSubtract);
  ComponentRef b = test::editTestComponent(relief.get(), 6, 1, 3, 2, 2);
  ComponentRef last = test::editTestComponent(relief.get(), 9, 9, 1, 1, 1);
  a->topGap = 2;
  b->topGap = 5;
  cut->topGap = 0.5;
  a->layerId = 7;
  b->layerId = 3;
  cut->layerId = 0;
  const std::int64_t next = relief->nextId;
  // Id 99 is nowhere, so only one component is found; the call returns null and spends no id.
  EXPECT_FALSE(groupComponents(*relief, {b->id, 99}, "one"));  // fewer than two
  EXPECT_EQ(relief->components.size(), 4u);
  EXPECT_EQ(relief->nextId, next);

  ComponentRef group = groupComponents(*relief, {b->id, a->id, cut->id}, "G");
  ASSERT_TRUE(group);
  EXPECT_EQ(group->id, next);
  EXPECT_EQ(relief->nextId, next + 1);
  EXPECT_EQ(group->kind, "group");
  EXPECT_TRUE(group->expanded);
  EXPECT_EQ(group->layerId, 7);  // the first in stacking order
  EXPECT_EQ(group->topGap, 2);   // the smallest of the raising members
  // The ids were passed as b, a, cut, but the children keep their stacking order, and the group
  // takes the place of its first member, ahead of last.
  EXPECT_EQ(test::editIdsOf(group->children), (Ids{a->id, cut->id, b->id}));
  EXPECT_EQ(test::editIdsOf(relief->components), (Ids{group->id, last->id}));
  EXPECT_EQ(group->cellX, 0);
  ASSERT_TRUE(group->field);
  // The members reach from x 0 to b's last cell at 8, so the group's field is 9 wide.
  EXPECT_EQ(group->field->w, 9);
  EXPECT_TRUE(relief->dirty);

  const Ids back = ungroupComponent(*relief, group->id);
  EXPECT_EQ(back, (Ids{a->id, cut->id, b->id}));
  // The children go back to where the group stood, not to the end of the list.
  EXPECT_EQ(test::editIdsOf(relief->components), (Ids{a->id, cut->id, b->id, last->id}));
  EXPECT_EQ(a->topGap, 2);
  EXPECT_EQ(b->topGap, 5);
  EXPECT_EQ(cut->topGap, 0.5);
  // cut had layer 0 and so takes the group's 7; b has a layer of its own and keeps it.
  EXPECT_EQ(cut->layerId, 7);  // from the group
  EXPECT_EQ(b->layerId, 3);
  EXPECT_TRUE(ungroupComponent(*relief, a->id).empty());  // not a group
  EXPECT_TRUE(ungroupComponent(*relief, 1234).empty());

  // The group's own gap moves its raising members when dissolved; subtracting ones stay.
  ComponentRef again = groupComponents(*relief, {a->id, b->id, cut->id}, "G2");
  again->topGap = 3.5;
  ungroupComponent(*relief, again->id);
  // The group's gap went from 2 to 3.5, so a and b both move by 1.5 and stay 3 apart.
  EXPECT_EQ(a->topGap, 3.5);
  EXPECT_EQ(b->topGap, 6.5);
  EXPECT_EQ(cut->topGap, 0.5);

  // A group of subtracting members only has no gap.
  ReliefRef cuts = test::editTestRelief(8, 8);
  test::editTestComponent(cuts.get(), 0, 0, 1, 1, 1, cmSubtract)->topGap = 4;
  test::editTestComponent(cuts.get(), 2, 0, 1, 1, 1, cmMultiply)->topGap = 1;
  EXPECT_EQ(groupComponents(*cuts, {1, 2}, "cuts")->topGap, 0);
}

TEST(ComponentTree, GroupingFarApartLeavesTheTree) {
  ReliefRef relief = test::editTestRelief(8, 8);
  test::editTestComponent(relief.get(), 0, 0, 2, 2, 1);
  test::editTestComponent(relief.get(), 1, 1, 2, 2, 1);
  test::editTestComponent(relief.get(), std::int64_t{1} << 40, 0, 2, 2, 1);
  // The columns run from 0 to 2^40 + 1 and the rows from 0 to 2. The message gives last minus
  // first, with the + 1 that makes it a count still written out.
  EXPECT_EQ(treeOverflowOf([&] {
              groupComponents(*relief, {1, 2, 3}, "far");
            }),
            "height grid too large (1099511627777 + 1 x 2 + 1)");
  EXPECT_EQ(test::editIdsOf(relief->components), (Ids{1, 2, 3}));
  EXPECT_EQ(relief->nextId, 4);
  // Members must not have been moved into a group before the size is refused.
  for (const ComponentRef& c : relief->components) EXPECT_TRUE(c->children.empty());
}

TEST(ComponentTree, VisibleModelCoversTheFootprints) {
  ReliefRef relief = test::editTestRelief(12, 10);
  ComponentRef a = test::editTestComponent(relief.get(), -2, 1, 5, 3, 2);
  ComponentRef b = test::editTestComponent(relief.get(), 4, 4, 4, 4, 1);
  b->mask.assign(16, 255);
  b->mask[5] = 0;  // a hole at relief cell (5, 5)
  ComponentRef off = test::editTestComponent(relief.get(), 9, 0, 2, 2, 3);
  off->visible = false;
  ComponentRef kept = test::editTestComponent(relief.get(), 0, 8, 2, 2, 3);
  kept->hidden = true;
  composeRelief(*relief);
  // A copy of the values, since the later composeRelief writes the composed grid anew.
  const std::vector<float> model = relief->composed->data;
  const std::int64_t next = relief->nextId;
  ComponentRef copy = componentFromVisibleModel(*relief, "Model");
  EXPECT_EQ(copy->id, next);
  EXPECT_EQ(copy->kind, "baked");
  EXPECT_EQ(copy->mode, cmAdd);
  // a begins at cell -2, yet the copy covers just the relief's own 12 columns.
  EXPECT_EQ(copy->cellX, 0);
  EXPECT_EQ(copy->field->w, 12);
  EXPECT_EQ(copy->field->data, model);
  // The copy needs a grid of its own; sharing the composed one would let the next composition
  // change it.
  EXPECT_NE(copy->field, relief->composed);
  EXPECT_EQ(relief->components.back(), copy);
  // The components that made up the model are turned off, or they would count a second time on top
  // of the copy.
  EXPECT_FALSE(a->visible);
  EXPECT_FALSE(b->visible);
  EXPECT_TRUE(kept->visible);  // hidden ones are not part of the visible model
  for (std::int64_t y = 0; y < 10; ++y) {
    for (std::int64_t x = 0; x < 12; ++x) {
      const bool inA = x <= 2 && y >= 1 && y <= 3;
      const bool inB = x >= 4 && x <= 7 && y >= 4 && y <= 7 && !(x == 5 && y == 5);
      // The mask follows the footprints and not the heights: b's hole stays open, and neither off
      // nor kept adds any cells.
      EXPECT_EQ(copy->mask[static_cast<std::size_t>(x + y * 12)], inA || inB ? 1 : 0)
          << x << ", " << y;
    }
  }
  // The copy stands where the model stood.
  composeRelief(*relief);
  EXPECT_EQ(relief->composed->data, model);
}

TEST(ComponentTree, VisibilityInsideGroupsFollowsTheMembers) {
  ReliefRef relief = test::editTestRelief(12, 12);
  ComponentRef top = test::editTestComponent(relief.get(), 0, 0, 2, 2, 4);
  ComponentRef low = test::editTestComponent(relief.get(), 4, 4, 2, 2, 3);
  ComponentRef high = test::editTestComponent(relief.get(), 7, 4, 2, 2, 5);
  high->topGap = -1;
  ComponentRef group = groupComponents(*relief, {low->id, high->id}, "G");
  group->zScale = 2;
  composeRelief(*relief);
  // Within the group the highest top plus gap is max(3 + 0, 5 - 1) = 4. high stands 1 above that
  // because of its gap of -1, so the group's own top is 5, and 10 at scale 2.
  EXPECT_EQ(componentTop(*group), 10);
  const double topGap = top->topGap;
  setComponentVisible(*relief, top.get(), false);
  EXPECT_FALSE(top->visible);
  EXPECT_EQ(top->topGap, topGap);  // a top-level change moves no gap
  EXPECT_TRUE(relief->dirty);
  // A null component must be accepted and do nothing.
  setComponentVisible(*relief, nullptr, true);

  // Hiding the member that stands above the others: the highest top plus gap falls from 4 to
  // 3 and the group's top from 10 to 6, so its gap grows by 2·(3 - 4) - (6 - 10) = 2.
  composeRelief(*relief);
  const double before = group->topGap;
  setComponentVisible(*relief, high.get(), false);
  // The group's top is already up to date here, without a composition in between.
  EXPECT_EQ(componentTop(*group), 6);
  EXPECT_NEAR(group->topGap, before + 2, 1e-12);
  composeRelief(*relief);
  const double hidden = group->topGap;
  setComponentVisible(*relief, high.get(), true);
  EXPECT_EQ(componentTop(*group), 10);
  EXPECT_NEAR(group->topGap, hidden - 2, 1e-12);
  // Repeating the same state must not adjust the group's gap a second time.
  setComponentVisible(*relief, high.get(), true);  // already visible
  EXPECT_NEAR(group->topGap, hidden - 2, 1e-12);
}

TEST(ComponentTree, MovesAndBakes) {
  ReliefRef relief = test::editTestRelief(10, 10);
  for (int k = 0; k < 4; ++k)
    test::editTestComponent(relief.get(), k, k, 2, 2, 1.0f + static_cast<float>(k));
  relief->components[2]->children = {test::editTestComponent(nullptr, 0, 0, 1, 1, 1, cmAdd, 20),
                                     test::editTestComponent(nullptr, 0, 0, 1, 1, 1, cmAdd, 21)};
  relief->dirty = false;
  // An index past the end is held to the last place, and a negative one to the first.
  EXPECT_TRUE(moveComponent(*relief, 1, 99));
  EXPECT_EQ(test::editIdsOf(relief->components), (Ids{2, 3, 4, 1}));
  EXPECT_TRUE(relief->dirty);
  EXPECT_TRUE(moveComponent(*relief, 4, -5));
  EXPECT_EQ(test::editIdsOf(relief->components), (Ids{4, 2, 3, 1}));
  // Id 20 is a child, so the index counts within its parent's children and it stays in that group.
  EXPECT_TRUE(moveComponent(*relief, 20, 1));
  EXPECT_EQ(test::editIdsOf(relief->components[2]->children), (Ids{21, 20}));
  relief->dirty = false;
  EXPECT_FALSE(moveComponent(*relief, 77, 0));
  EXPECT_FALSE(relief->dirty);

  // Baking takes the place of the first listed one and removes every listed id.
  relief->components[2]->children.clear();
  relief->components[2]->children.push_back(
      test::editTestComponent(nullptr, 0, 0, 1, 1, 1, cmAdd, 30));
  const std::int64_t next = relief->nextId;
  // Child 30 adds nothing to the merge, which takes top-level components only, and it goes away
  // together with its parent 3.
  ComponentRef baked = bakeSelected(*relief, {3, 2, 30}, "Bake");
  ASSERT_TRUE(baked);
  EXPECT_EQ(baked->id, next);
  EXPECT_EQ(baked->name, "Bake");
  EXPECT_EQ(test::editIdsOf(relief->components), (Ids{4, baked->id, 1}));
  EXPECT_TRUE(relief->dirty);
  // With nothing left to merge the call returns null, and neither the list nor nextId changes.
  EXPECT_FALSE(bakeSelected(*relief, {30, 77}, "none"));
  EXPECT_EQ(relief->components.size(), 3u);
  EXPECT_EQ(relief->nextId, next + 1);
}

TEST(ComponentTree, MeshComponentFromARaster) {
  ReliefRef relief = test::editTestRelief(40, 40);
  relief->ox = 5;
  relief->oy = -2;
  relief->cell = 0.5;
  MeshRef mesh = newMesh();
  // The two triangles make a flat 4 x 3 rectangle at height 1.
  appendTriangle(*mesh, {0, 0, 1}, {4, 0, 1}, {0, 3, 1});
  appendTriangle(*mesh, {4, 0, 1}, {4, 3, 1}, {0, 3, 1});
  const MeshRaster raster = meshSourceRaster(*mesh, {5, -2}, 0.5, 1, {6, -1}, 0);
  ASSERT_TRUE(raster.src);
  const std::int64_t next = relief->nextId;
  ComponentRef c = newMeshComponent(*relief, raster, "Model", 4, {6, -1}, 0, 2);
  EXPECT_EQ(c->id, next);
  EXPECT_EQ(relief->nextId, next + 1);
  EXPECT_TRUE(relief->components.empty());  // not inserted
  EXPECT_EQ(c->kind, "mesh");
  EXPECT_EQ(c->mode, cmMergeHigh);
  EXPECT_TRUE(c->visible);
  EXPECT_EQ(c->zScale, 1);
  // The field starts at (6, -1) and the relief at (5, -2), so at a cell of 0.5 it lies 1 / 0.5 = 2
  // cells in on both axes.
  EXPECT_EQ(c->cellX, 2);
  EXPECT_EQ(c->cellY, 2);
  EXPECT_EQ(c->field->ox, 6);
  EXPECT_EQ(c->field->cell, 0.5);
  EXPECT_EQ(c->field->data, raster.values);
  EXPECT_EQ(c->mask, raster.mask);
  EXPECT_TRUE(componentCacheValid(*c));
  // The text comparison fixes the order of the keys as well as their values.
  EXPECT_EQ(c->params.get().dump(), R"({"fitWidth":4.0,"x":6.0,"y":-1.0,"zBase":0.0,"upAxis":2})");
  MeshRaster broken = raster;
  // One value too few for the raster's size must be refused, before a field with missing cells can
  // arise.
  broken.values.pop_back();
  EXPECT_THROW(newMeshComponent(*relief, broken, "x", 1, {0, 0}, 0, 2), ValueError);
}

TEST(ComponentTree, TransformedCopiesAtTheSourceCell) {
  // A 4 x 3 source of cell 1, drawn at twice its size on a 0.5 mm relief.
  auto source = std::make_shared<ReliefSource>();
  source->grid.w = 4;
  source->grid.h = 3;
  source->grid.cell = 1;
  source->grid.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  source->mask.assign(12, 255);
  source->cx = 2;
  source->cy = 1.5;
  ComponentRef c = newComponent();
  const double m[4] = {1, 0, 0, 1};
  // The offset of 10.3, 8.1 is off the 0.5 lattice, so the drawn field is a resampled one. The
  // exact source values expected below can only come through the link.
  ASSERT_TRUE(renderComponentFromSource(*c, source, m, {10.3, 8.1}, 1, 0, 0.5, {0, 0}));
  ASSERT_TRUE(componentCacheValid(*c));
  // Added so that the check for empty children shows that the copy leaves them out.
  c->children.push_back(newComponent());
  for (bool relative : {false, true}) {
    const TransformedCopy t = bakeComponentTransform(*c, relative);
    ASSERT_TRUE(t.component);
    const Component& copy = *t.component;
    EXPECT_FALSE(copy.src);
    EXPECT_TRUE(copy.children.empty());
    // The cell position stays 0; the caller gets the place through t.x and t.y.
    EXPECT_EQ(copy.cellX, 0);
    EXPECT_EQ(copy.field->cell, 1);
    EXPECT_EQ(copy.field->w, 4);
    EXPECT_EQ(copy.field->h, 3);
    EXPECT_EQ(copy.field->data, source->grid.data);  // on the source's own lattice
    EXPECT_EQ(copy.mask, source->mask);
    EXPECT_EQ(copy.field->ox, t.x);
    // The source's corner, from the field's centre: the link's offset less half the source;
    // from the placed source's centre when relative.
    EXPECT_NEAR(t.x, relative ? -2 : c->src->ox - 2, 1e-9);
    EXPECT_NEAR(t.y, relative ? -1.5 : c->src->oy - 1.5, 1e-9);
  }
  // Without a current link, or with a placement past the limits or covering nothing: none.
  ComponentRef stale = cloneComponent(*c);
  // One changed height means the field no longer matches what its link would draw, so the link
  // must not be used.
  stale->field->data[0] += 1;
  EXPECT_FALSE(bakeComponentTransform(*stale, false).component);
  // The link is copied before it is altered, so c keeps its own for the cases that follow.
  auto uneven = std::make_shared<SourceLink>(*c->src);
  uneven->m[0] = 1e-3;
  uneven->m[3] = 50000;
  ComponentRef wide = cloneComponent(*c);
  wide->src = uneven;
  EXPECT_FALSE(bakeComponentTransform(*wide, false).component);
  auto bare = std::make_shared<ReliefSource>(*source);
  bare->mask.assign(12, 0);
  auto emptyLink = std::make_shared<SourceLink>(*c->src);
  emptyLink->source = bare;
  ComponentRef empty = cloneComponent(*c);
  empty->src = emptyLink;
  EXPECT_FALSE(bakeComponentTransform(*empty, false).component);
}

}  // namespace
}  // namespace torlen
