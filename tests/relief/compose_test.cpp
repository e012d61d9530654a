#include "relief/compose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/error_text.h"

namespace torlen {
namespace {

ComponentRef leaf(std::int64_t id, std::int64_t w, std::int64_t h, float value,
                  CombineMode mode = cmAdd) {
  ComponentRef c = newComponent();
  c->id = id;
  c->mode = mode;
  c->field = newHeightGrid(w, h, {0, 0}, 1, value);
  return c;
}

Relief reliefOf(std::int64_t w, std::int64_t h, std::vector<ComponentRef> components) {
  Relief r;
  r.width = w;
  r.height = h;
  r.cell = 1;
  r.components = std::move(components);
  return r;
}

float at(const Relief& r, std::int64_t x, std::int64_t y) {
  return r.composed->data[static_cast<std::size_t>(x + y * r.width)];
}

TEST(Compose, EmptyReliefAndStartValues) {
  Relief r = reliefOf(3, 2, {});
  r.activeSheet = 1;
  r.planes = {std::nan(""), 7};
  r.linkedPlanes = {std::nan(""), 7};
  composeRelief(r);
  EXPECT_EQ(r.modelTop, 7);
  for (float v : r.composed->data) EXPECT_EQ(v, 0);
  EXPECT_FALSE(r.dirty);
  EXPECT_EQ(r.generation, 1);
  refreshRelief(r);
  EXPECT_EQ(r.generation, 1);

  // Merge low and multiply over an empty area leave the start value 0.
  Relief low = reliefOf(2, 1, {leaf(1, 2, 1, 4, cmMergeLow), leaf(2, 1, 1, 3, cmMultiply)});
  composeRelief(low);
  EXPECT_EQ(at(low, 0, 0), 0);
  EXPECT_EQ(at(low, 1, 0), 0);
}

TEST(Compose, SheetPlanesAndShifts) {
  ComponentRef a = leaf(1, 1, 1, 3);
  a->topGap = 2;
  ComponentRef b = leaf(2, 1, 1, 5);
  b->cellX = 1;
  Relief r = reliefOf(3, 1, {a, b});
  composeRelief(r);
  EXPECT_EQ(r.planes, std::vector<double>{5});
  EXPECT_EQ(a->topGap, 2);
  EXPECT_EQ(b->topGap, 0);
  EXPECT_EQ(r.modelTop, 5);
  EXPECT_EQ(a->zShift, 0);
  EXPECT_EQ(at(r, 0, 0), 3);

  // A second sheet with plane 4 beside one with plane 6 is lifted by 2; a subtract component
  // neither moves a plane nor is shifted.
  ComponentRef high = leaf(1, 1, 1, 6);
  high->sheet = 1;
  ComponentRef low = leaf(2, 1, 1, 4);
  low->sheet = 2;
  low->cellX = 1;
  ComponentRef cut = leaf(3, 1, 1, 10, cmSubtract);
  cut->sheet = 3;
  cut->cellX = 2;
  Relief s = reliefOf(3, 1, {high, low, cut});
  composeRelief(s);
  EXPECT_EQ(s.modelTop, 6);
  EXPECT_EQ(low->zShift, 2);
  EXPECT_EQ(cut->zShift, 0);
  EXPECT_EQ(at(s, 1, 0), 6);
  EXPECT_EQ(at(s, 2, 0), -10);
  ASSERT_EQ(s.planes.size(), 2u);  // the subtract sheet holds no raising component
  EXPECT_EQ(s.planes[1], 4);
}

TEST(Compose, CombineModesMasksAndEdges) {
  ComponentRef base = leaf(1, 4, 1, 2);
  ComponentRef high = leaf(2, 2, 1, 0, cmMergeHigh);
  high->field->data = {5, std::nanf("")};
  ComponentRef low = leaf(3, 1, 1, 1, cmMergeLow);
  low->cellX = 2;
  ComponentRef times = leaf(4, 3, 1, 3, cmMultiply);
  times->cellX = 2;  // its last cell lies past the edge and is dropped
  times->mask = {1, 0, 9};
  ComponentRef hidden = leaf(5, 4, 1, 100);
  hidden->hidden = true;
  ComponentRef invisible = leaf(6, 4, 1, 100);
  invisible->visible = false;
  Relief r = reliefOf(4, 1, {base, high, low, times, hidden, invisible});
  composeRelief(r);
  // The hidden and invisible components set the plane without being composed.
  EXPECT_EQ(r.modelTop, 100);
  EXPECT_EQ(base->topGap, 98);
  EXPECT_EQ(base->zShift, 0);
  EXPECT_EQ(at(r, 0, 0), 5);  // merge high
  EXPECT_EQ(at(r, 1, 0), 2);  // a NaN leaves the cell
  EXPECT_EQ(at(r, 2, 0), 3);  // merge low to 1, then times 3
  EXPECT_EQ(at(r, 3, 0), 2);  // masked out of the multiply
}

TEST(Compose, GroupsLineUpAndFollowTheirMoves) {
  ComponentRef a = leaf(2, 2, 2, 1);
  ComponentRef b = leaf(3, 1, 1, 3);
  b->cellX = 3;
  b->cellY = 2;
  ComponentRef g = newComponent();
  g->id = 1;
  g->children = {a, b};
  Relief r = reliefOf(8, 8, {g});
  composeRelief(r);
  ASSERT_TRUE(g->field);
  EXPECT_EQ(g->field->w, 4);
  EXPECT_EQ(g->field->h, 3);
  EXPECT_EQ(g->cellX, 0);
  EXPECT_EQ(g->mask[0], 1);
  EXPECT_EQ(g->mask[2], 0);
  EXPECT_EQ(a->zShift, 2);  // tops lined up at the highest
  EXPECT_EQ(at(r, 0, 0), 3);
  EXPECT_EQ(at(r, 3, 2), 3);

  // Dragging the group moves its children at the next composition.
  g->cellX += 3;
  g->cellY -= 1;
  composeRelief(r);
  EXPECT_EQ(a->cellX, 3);
  EXPECT_EQ(a->cellY, -1);
  EXPECT_EQ(g->cellX, 3);
  EXPECT_EQ(g->cellY, -1);
  EXPECT_EQ(at(r, 3, 0), 3);
  EXPECT_EQ(at(r, 0, 0), 0);

  // Children all hidden: one uncovered 0 cell.
  a->hidden = b->hidden = true;
  composeRelief(r);
  EXPECT_EQ(g->field->w, 1);
  EXPECT_EQ(g->mask, std::vector<std::uint8_t>{0});
  for (float v : r.composed->data) EXPECT_EQ(v, 0);
}

TEST(Compose, ChildrenTooFarApartAreRefusedAndTheGroupKept) {
  ComponentRef a = leaf(2, 1, 1, 1);
  ComponentRef b = leaf(3, 1, 1, 1);
  b->cellX = 40000;
  ComponentRef g = newComponent();
  g->children = {a, b};
  Relief r = reliefOf(4, 4, {g});
  EXPECT_THROW(composeRelief(r), OverflowError);
  EXPECT_FALSE(g->field);
  EXPECT_TRUE(r.dirty);
  EXPECT_EQ(r.generation, 0);
  b->cellX = std::numeric_limits<std::int64_t>::max();
  a->cellX = std::numeric_limits<std::int64_t>::min();
  EXPECT_THROW(composeRelief(r), OverflowError);
}

TEST(Compose, LegacyHeightsUseTheOffset) {
  ComponentRef a = leaf(1, 1, 1, 2);
  a->zOffset = 1.5;
  Relief r = reliefOf(1, 1, {a});
  r.legacyHeights = true;
  r.modelTop = 9;
  composeRelief(r);
  EXPECT_EQ(at(r, 0, 0), 3.5);
  EXPECT_EQ(r.modelTop, 9);
  convertLegacyHeights(r, 1);
  EXPECT_FALSE(r.legacyHeights);
  EXPECT_EQ(a->zOffset, 0);
  EXPECT_EQ(a->topGap, 1);  // the top 3.5 plus the margin, less the top 2 and offset 1.5
  EXPECT_EQ(at(r, 0, 0), 2);
}

}  // namespace
}  // namespace torlen
