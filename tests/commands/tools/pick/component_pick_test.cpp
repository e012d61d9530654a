/*
 * Checks how component picking, handle drags, height queries and panel switching read and change
 * the shared AppState. The cases with components lay a relief of 1 mm cells from (0, 0) over a 100
 * x 100 job, so cell positions and sizes read directly as millimetres. A drag needs a selection
 * first, then beginComponentDrag to fill app->componentDrag, then scaleFactorsForHandle for each
 * pointer position.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/constants.h"
#include "commands/components/components.h"
#include "commands/tools/pick/pick.h"
#include "pick_fixtures.h"
#include "state/dock/dock.h"

namespace torlen {
namespace {

// On both axes lower spans 10..30 and upper 20..40, so they share only 20..30.
TEST(ComponentPick, MasksAndStackingDecideTheComponentUnderAPoint) {
  AppStateRef app = test::commandApp(100, 100);
  Relief& relief = test::pickRelief(*app);
  const ComponentRef lower = test::commandLeaf(relief, 10, 10, 20, 20);
  const ComponentRef upper = test::commandLeaf(relief, 20, 20, 20, 20);
  // The upper one covers only its left half.
  upper->mask.assign(400, 0);
  // The mask is stored row by row, 20 cells to a row. Setting columns 0..9 makes upper cover x
  // 20..30 only.
  for (int j = 0; j < 20; ++j)
    for (int i = 0; i < 10; ++i) upper->mask[static_cast<std::size_t>(j * 20 + i)] = 1;
  struct Case {
    Vec2 p;
    ComponentRef expected;
  };
  // (25.5, 25.5) is column 5 of upper, which is set. (35.5, 35.5) is column 15, which is clear,
  // and lower already ends at 30, so nothing is hit.
  const Case cases[] = {
      {{25.5, 25.5}, upper},    // both cover it: the later in the list
      {{35.5, 35.5}, nullptr},  // inside the upper grid where its mask is empty
      {{35.5, 15.5}, nullptr}, {{15.5, 15.5}, lower},
      {{kNaN, 15}, nullptr},  // never converted to a cell index
      {{1e300, 15}, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(componentAt(*app, c.p), c.expected) << c.p.x << "," << c.p.y;
  // A hidden component is passed over, so the point that hit upper now falls through to lower.
  upper->visible = false;
  EXPECT_EQ(componentAt(*app, {25.5, 25.5}), lower);
}

// The component's box is 10..30 by 10..20. A factor is the pointer's distance from the anchor
// divided by the box's size on that axis, so the press point (0, 0) has no part in it.
TEST(ComponentPick, ScaleFactorsAreLimitedAndKeepTheirValueForALostPointer) {
  AppStateRef app = test::commandApp(100, 100);
  Relief& relief = test::pickRelief(*app);
  const ComponentRef c = test::commandLeaf(relief, 10, 10, 20, 10);
  selectComponent(*app, c->id, false);
  beginComponentDrag(*app, 7, {0, 0}, false, false);
  // This refers to the live drag state, so the checks below see what each later call writes into
  // it.
  const ComponentDrag& drag = app->componentDrag;
  ASSERT_EQ(drag.items.size(), 1u);
  EXPECT_EQ(drag.anchor.x, 10);  // the opposite corner, handle 0
  EXPECT_EQ(drag.anchor.y, 10);
  EXPECT_TRUE(app->pointer.undoPending);

  // (40 - 10) / 20 and (25 - 10) / 10 both give 1.5.
  EXPECT_EQ(scaleFactorsForHandle(*app, {40, 25}, false, false), 7);
  EXPECT_DOUBLE_EQ(drag.scaleX, 1.5);
  EXPECT_DOUBLE_EQ(drag.scaleY, 1.5);
  // Taken alone the axes give 40 / 20 = 2 and 5 / 10 = 0.5. The first is 1 away from 1, the second
  // only 0.5, so both become 2.
  scaleFactorsForHandle(*app, {50, 15}, true, false);  // keep proportions: the farther from 1
  EXPECT_DOUBLE_EQ(drag.scaleX, 2);
  EXPECT_DOUBLE_EQ(drag.scaleY, 2);
  // The raw factors are -5 / 20 = -0.25 and -5 / 10 = -0.5. The lower limit of 0.02 keeps the
  // component from being mirrored or shrunk to nothing.
  scaleFactorsForHandle(*app, {5, 5}, false, false);  // past the anchor
  EXPECT_DOUBLE_EQ(drag.scaleX, 0.02);
  EXPECT_DOUBLE_EQ(drag.scaleY, 0.02);
  scaleFactorsForHandle(*app, {kNaN, kNaN}, false, false);
  EXPECT_DOUBLE_EQ(drag.scaleX, 0.02);
  EXPECT_DOUBLE_EQ(drag.scaleY, 0.02);

  // Ctrl mid-drag: the anchor jumps to the centre and the drag is applied again.
  app->componentDrag.appliedScaleX = 1;
  // From the centre (20, 15) the half sizes are 10 and 5, so this pointer gives a factor of 1. The
  // applied scale must go back to -1, a value no limited factor can take, or the unchanged factor
  // of 1 would look already applied.
  scaleFactorsForHandle(*app, {30, 20}, false, true);
  EXPECT_EQ(drag.anchor.x, 20);
  EXPECT_EQ(drag.anchor.y, 15);
  EXPECT_EQ(drag.appliedScaleX, -1);
  EXPECT_DOUBLE_EQ(drag.scaleX, 1);
  app->componentDrag.appliedScaleX = 1;
  scaleFactorsForHandle(*app, {30, 20}, false, true);
  EXPECT_EQ(drag.appliedScaleX, 1);  // no second re-apply while the anchor stays
}

TEST(ComponentPick, HeightAndBaseHandlesAnchorAtTheCentre) {
  AppStateRef app = test::commandApp(100, 100);
  Relief& relief = test::pickRelief(*app);
  const ComponentRef c = test::commandLeaf(relief, 10, 10, 20, 10);
  selectComponent(*app, c->id, false);
  for (const std::int64_t handle : {8, 9, 10}) {
    // Vectors are asked to go along for all three handles, but only handle 10 takes that up.
    beginComponentDrag(*app, handle, {3, 4}, true, false);
    const ComponentDrag& drag = app->componentDrag;
    EXPECT_EQ(drag.anchor.x, 20) << handle;
    EXPECT_EQ(drag.anchor.y, 15) << handle;
    EXPECT_EQ(drag.vectorsAlong, handle == 10) << handle;
    // A one-sided job has no twins; a rotate drag's twins follow when the vectors go along.
    EXPECT_EQ(drag.twinsFollow, handle == 10) << handle;
    EXPECT_EQ(drag.pressPoint.x, 3);
    EXPECT_EQ(scaleFactorsForHandle(*app, {50, 50}, false, false), handle);
    EXPECT_EQ(drag.scaleX, 1);
  }
}

TEST(ComponentPick, AGroupIsAsTallAsItsTallestMemberAboveItsBase) {
  AppStateRef app = test::commandApp(100, 100);
  Relief& relief = test::pickRelief(*app);
  const ComponentRef a = test::commandLeaf(relief, 10, 10, 4, 4, 2);
  const ComponentRef b = test::commandLeaf(relief, 20, 20, 4, 4, 5);
  const double ha = componentHeights(*app, *a), hb = componentHeights(*app, *b);
  EXPECT_GT(hb, ha);
  // componentHeights leaves a component's own base out, so the group's expected height adds these
  // 3 mm to b.
  b->baseHeight = 3;
  ComponentRef group = newComponent(relief, "Group", "group");
  group->children = {a, b};
  // The group replaces the two leaves in the list, so they are reached only as its children.
  relief.components = {group};
  relief.dirty = true;
  EXPECT_NEAR(componentHeights(*app, *group), std::max(componentHeights(*app, *b) + 3, ha), 1e-9);
  const std::pair<double, double> pair = componentHeightPair(*app, *a);
  EXPECT_EQ(pair.second, 0);  // no twin in a one-sided job
}

TEST(ComponentPick, ZRangeOfAFlatSelectionSpansAHundredthAndFollowsAMove) {
  AppStateRef app = test::commandApp(100, 100);
  Relief& relief = test::pickRelief(*app);
  const ComponentRef c = test::commandLeaf(relief, 10, 10, 4, 4, 0);
  // A field of zeros has no height of its own, so the range of 0.01 comes from the minimum span.
  std::fill(c->field->data.begin(), c->field->data.end(), 0.0f);
  selectComponent(*app, c->id, false);
  const ZRange flat = selectedZRange(*app);
  ASSERT_TRUE(flat.valid);
  EXPECT_NEAR(flat.zMax - flat.zMin, 0.01, 1e-12);

  // A raised component moved off the stock keeps the generation until it is composed again; the
  // selection's positions are part of the key, so the range is taken anew.
  std::fill(c->field->data.begin(), c->field->data.end(), 4.0f);
  relief.dirty = true;
  const ZRange raised = selectedZRange(*app);
  ASSERT_TRUE(raised.valid);
  EXPECT_GT(raised.zMax, flat.zMax + 1);
  // Column 500 is far past the relief's 100 cells, which leaves nothing of the selection to
  // measure.
  c->cellX = 500;
  const ZRange moved = selectedZRange(*app);
  EXPECT_FALSE(moved.valid);
  app->componentSelection.ids.clear();
  EXPECT_FALSE(selectedZRange(*app).valid);
}

TEST(ComponentPick, APickBringsTheMatchingPanelForwardOnlyWhereAllowed) {
  AppStateRef app = test::commandApp(100, 100);
  EXPECT_FALSE(isComponentTool(*app));
  app->dock.activeFeature = fkCompSize;
  EXPECT_FALSE(isComponentTool(*app));
  // The fkCompSize page counts as a component tool only once scaleTo is 1.
  app->drawingForms.scaleTo = 1;
  EXPECT_TRUE(isComponentTool(*app));
  EXPECT_TRUE(keepsMixedSelection(*app));
  for (const FeatureKey k : {fkAlign, fkCompAlign, fkCompCut}) {
    app->dock.activeFeature = k;
    EXPECT_TRUE(isComponentTool(*app)) << int(k);
  }
  resetDockLayout(*app);
  app->dock.activeFeature = fkNone;
  struct Case {
    bool setting;
    FeatureKey page;
    bool componentPicked;
    std::int64_t shown;  // -7: nothing brought forward
  };
  // With the setting on, a component brings panel 1 forward and another object panel 0, but only
  // from some pages: fkSweep gives way to a component pick and not to an object pick.
  const Case cases[] = {
      {false, fkNone, true, -7},      {true, fkNone, true, 1},      {true, fkNone, false, 0},
      {true, fkProfile, true, -7},    {true, fkPreview, false, -7}, {true, fkSweep, false, -7},
      {true, fkSweep, true, 1},       {true, fkCompSize, true, -7},  // on components
      {true, fkModelTabs, false, -7},
  };
  for (const Case& c : cases) {
    app->settings.switchTabOnPick = c.setting;
    app->dock.activeFeature = c.page;
    // Put back before each row, so a panel shown by the row before can't pass for this one's
    // result.
    app->dock.lastShownPanel = -7;
    switchPanelOnPick(*app, c.componentPicked);
    EXPECT_EQ(app->dock.lastShownPanel, c.shown) << int(c.page) << " " << c.componentPicked;
  }
}

}  // namespace
}  // namespace torlen
