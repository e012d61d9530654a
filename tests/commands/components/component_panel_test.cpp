/*
 * Exercises the commands behind the component panel, which act on a component handed to them and
 * not on the selection. A table first runs each command on a new project and checks its single
 * undo step, or that there is none. The other tests follow single commands closely: the model's
 * place in the material, resizing about the centre, recovery from a failed resize, twins on the
 * other side, and renames that join into one step. A relief edited by hand is reported with
 * markReliefChanged before anything is measured.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/components/components_steps.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/tools/pick/pick.h"
#include "commands/tools/relief3d/model_measures.h"
#include "relief/edit/edit.h"
#include "state/app/app.h"
#include "support/undo_table.h"

namespace torlen {
namespace {

// Looks the component up at the moment of use. A pointer kept from another app, or from before an
// undo, might not be the one now in the relief.
ComponentRef live(AppState& app, std::int64_t id) { return findComponent(*app.relief, id); }

TEST(ComponentPanel, EachCommandIsOneUndoStepThatGivesTheProjectBack) {
  test::UndoFixtureIds ids;
  test::undoTableApp(ids);  // the ids, the same in every row's fresh fixture
  // Names are trimmed before they are compared, so blanks round the present name change nothing,
  // and a name made of blanks alone is refused. As in other undo tables, a last true marks a row
  // that records no step.
  const std::vector<test::UndoRow> rows = {
      {"hide a part with a twin", nullptr,
       [&](AppState& app) { return setComponentVisibility(app, live(app, ids.part), false); }},
      {"hide a group", nullptr,
       [&](AppState& app) {
         return setComponentVisibility(app, live(app, ids.componentGroup), false);
       }},
      {"show a shown component", nullptr,
       [&](AppState& app) { return setComponentVisibility(app, live(app, ids.member), true); },
       true},
      {"delete a part with a twin and model tabs", nullptr,
       [&](AppState& app) { return deleteComponent(app, live(app, ids.part)); }},
      {"delete a group member", nullptr,
       [&](AppState& app) { return deleteComponent(app, live(app, ids.member)); }},
      {"rename a part with a twin", nullptr,
       [&](AppState& app) { return renameComponent(app, live(app, ids.part), "  Lid \t"); }},
      {"rename to the same name with spaces", nullptr,
       [&](AppState& app) { return renameComponent(app, live(app, ids.part), " Leaf  "); }, true},
      {"rename to blanks", nullptr,
       [&](AppState& app) { return renameComponent(app, live(app, ids.masked), "   "); }, true},
      {"move a part with its twin and tabs", nullptr,
       [&](AppState& app) {
         return moveComponent(app, live(app, ids.part), {10, 5});
       }},
      {"move to a target that is not a number", nullptr,
       [&](AppState& app) {
         // One bad coordinate is enough to refuse the whole move, even though the other is a
         // usable number.
         return moveComponent(app, live(app, ids.masked),
                              {std::numeric_limits<double>::quiet_NaN(), 1});
       },
       true},
      {"move to an infinite target", nullptr,
       [&](AppState& app) {
         return moveComponent(app, live(app, ids.masked),
                              {1, std::numeric_limits<double>::infinity()});
       },
       true},
      {"size a part with a twin and tabs", nullptr,
       [&](AppState& app) {
         // A size of 0 means that this dimension isn't given. That is why a row with all of them
         // left at 0 counts as the size it already has.
         return setComponentSize(app, live(app, ids.part), {20, 0, 0}, false, false);
       }},
      {"size to the size it has", nullptr,
       [&](AppState& app) { return setComponentSize(app, live(app, ids.part), {}, true, true); },
       true},
      {"size that is not a number", nullptr,
       [&](AppState& app) {
         return setComponentSize(app, live(app, ids.part),
                                 {std::numeric_limits<double>::quiet_NaN(), 5, 0}, false, false);
       },
       true},
      {"place the model at the bottom", nullptr,
       [&](AppState& app) { return placeModelInMaterial(app, 0, 0); }},
      {"place it at the bottom again", [&](AppState& app) { placeModelInMaterial(app, 0, 0); },
       [&](AppState& app) { return placeModelInMaterial(app, 0, 0); }, true},
      {"place with a gap that is not finite", nullptr,
       [&](AppState& app) {
         // The gap is checked as well as the place, so an infinite one moves nothing.
         return placeModelInMaterial(app, 2, std::numeric_limits<double>::infinity());
       },
       true},
  };
  for (const test::UndoRow& row : rows) test::checkUndoRow(row);
}

// A 4 mm model in 10 mm of material: Centre Z leaves 3 mm above and below it, At top none
// above, At bottom none below; a relief read without top gaps is not placed.
TEST(ComponentPanel, PlacingTheModelMovesItsTopInTheMaterial) {
  AppStateRef appRef = test::commandApp(100, 80, rsLow, 10);
  AppState& app = *appRef;
  syncRelief(app);
  const ComponentRef c = test::commandLeaf(*app.relief, 2, 2, 6, 5);
  // Every cell is set to 4 mm, which makes the model's thickness known. The data is changed
  // directly, so markReliefChanged has to follow before the measures are read.
  std::ranges::fill(c->field->data, 4.0f);
  markReliefChanged(app);
  // Depths are measured down from the top of the material, so the bottom depth less the top gap is
  // the model's thickness.
  ASSERT_NEAR(modelBottomDepth(app) - modelTopGap(app), 4, 1e-6);

  const std::size_t steps = app.reliefUndo.modelUndo.size();
  // Place 1 is the centre: 10 - 4 leaves 6 mm, so 3 go above, and the bottom lies at 3 + 4 = 7.
  ASSERT_TRUE(placeModelInMaterial(app, 1, 0));
  EXPECT_NEAR(modelTopGap(app), 3, 1e-6);
  EXPECT_NEAR(modelBottomDepth(app), 7, 1e-6);
  EXPECT_EQ(app.reliefUndo.modelUndo.size(), steps + 1);
  EXPECT_EQ(app.reliefUndo.modelUndo.back().label, "Place model in material");
  // Already in place, so there is nothing to record and the command returns false.
  EXPECT_FALSE(placeModelInMaterial(app, 1, 0)) << "centred already";
  ASSERT_TRUE(placeModelInMaterial(app, 0, 0));
  EXPECT_NEAR(modelBottomDepth(app), 10, 1e-6);
  ASSERT_TRUE(placeModelInMaterial(app, 2, 0));
  EXPECT_NEAR(modelTopGap(app), 0, 1e-6);
  // Goes back from the top to the placement before it, at the bottom, where the gap is 10 - 4 = 6.
  undoCommand(app);
  EXPECT_NEAR(modelTopGap(app), 6, 1e-6);

  app.relief->legacyHeights = true;
  EXPECT_FALSE(placeModelInMaterial(app, 1, 0));
  // Three placements were recorded and one was undone, which leaves two. The repeat and the
  // refusal for legacy heights added none.
  EXPECT_EQ(app.reliefUndo.modelUndo.size(), steps + 2);
}

// The panel's size works on the component it shows, not on the selection: its own box, its
// own height; keep proportions takes the factor furthest from 1.
TEST(ComponentPanel, SizeScalesTheComponentItselfAboutItsCentre) {
  AppStateRef appRef = test::commandApp(100, 80, rsLow, 20);
  AppState& app = *appRef;
  syncRelief(app);
  const double cell = app.relief->cell;
  const ComponentRef shown = test::commandLeaf(*app.relief, 10, 10, 8, 4);
  const ComponentRef selected = test::commandLeaf(*app.relief, 30, 30, 2, 2);
  // A different component is selected, so a command that used the selection would resize the wrong
  // one.
  selectComponent(app, selected->id, false);
  markReliefChanged(app);
  // The part starts at cell 10 and is 8 wide, so its centre is at cell 14.
  const double centreX = (10 + 4) * cell;

  // The width goes from 8 to 16 cells, a factor of 2. With proportions kept, the other side goes
  // from 4 to 8.
  ASSERT_TRUE(setComponentSize(app, shown, {16 * cell, 0, 0}, true, false));
  EXPECT_EQ(shown->field->w, 16);
  EXPECT_EQ(shown->field->h, 8) << "the depth followed the width";
  // Half of 16 is 8, so the left edge should land near cell 6 to keep the centre at 14. One cell
  // of tolerance allows for the part having to sit on whole cells.
  EXPECT_NEAR((static_cast<double>(shown->cellX) + 8) * cell, centreX, cell);
  EXPECT_EQ(selected->field->w, 2) << "the selection is not the panel's component";
  EXPECT_EQ(app.reliefUndo.modelUndo.back().label, "Set component size");
  const double height = componentHeights(app, *shown);
  // Proportions are off and both sides are 0, so the height alone is doubled.
  ASSERT_TRUE(setComponentSize(app, shown, {0, 0, height * 2}, false, false));
  EXPECT_NEAR(componentHeights(app, *shown), height * 2, 1e-6);
}

// An error after the undo step puts the relief back and leaves no step behind it.
TEST(ComponentPanel, ASizeThatFailsLeavesNoStepBehind) {
  AppStateRef appRef = test::commandApp(100, 80, rsLow, 20);
  AppState& app = *appRef;
  syncRelief(app);
  const ComponentRef c = test::commandLeaf(*app.relief, 10, 10, 8, 4);
  markReliefChanged(app);
  // A copy of the values, since a reference into the component would follow any change made to it.
  const std::vector<float> before = c->field->data;
  const std::size_t steps = app.reliefUndo.modelUndo.size();
  // A finite number, so it isn't turned away like NaN; the resize starts and then fails because of
  // the sheer size.
  EXPECT_FALSE(setComponentSize(app, c, {1e12, 0, 0}, false, false));
  EXPECT_EQ(app.reliefUndo.modelUndo.size(), steps);
  // Found again by id, because putting the relief back may replace its components and leave c
  // pointing at one that is no longer in it.
  const ComponentRef now = findComponent(*app.relief, c->id);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->field->data, before);
  EXPECT_TRUE(statusLineText(app).starts_with("Set component size failed: "))
      << statusLineText(app);
}

// A twin follows the leaf and every one of its ancestors: showing the leaf alone under a hidden
// group leaves the twin hidden.
TEST(ComponentPanel, ATwinIsShownOnlyWhenItsPartAndAllItsAncestorsAre) {
  test::UndoFixtureIds ids;
  AppStateRef appRef = test::undoTableApp(ids);
  AppState& app = *appRef;
  // Puts the part under a parent of its own. The twin stays on the other side, outside this group,
  // so it can't simply inherit the group's visibility.
  const ComponentRef group = groupComponents(*app.relief, {ids.part, ids.masked}, "Box");
  const ComponentRef twin = findComponent(*reliefOfSide(app, 1), ids.bottomTwin);
  ASSERT_TRUE(twin && twin->visible);

  ASSERT_TRUE(setComponentVisibility(app, group, false));
  EXPECT_FALSE(twin->visible);
  // Hiding and showing the part inside the hidden group are both real changes, so both return
  // true. The twin must stay hidden because the group still is.
  ASSERT_TRUE(setComponentVisibility(app, live(app, ids.part), false));
  ASSERT_TRUE(setComponentVisibility(app, live(app, ids.part), true));
  EXPECT_FALSE(twin->visible);
  // Now the part and its group are both shown, so the twin comes back.
  ASSERT_TRUE(setComponentVisibility(app, group, true));
  EXPECT_TRUE(twin->visible);
  EXPECT_TRUE(app.doc->changed);
}

TEST(ComponentPanel, RenamesWithinASecondAreOneStepAndTheTwinTakesTheName) {
  test::UndoFixtureIds ids;
  AppStateRef appRef = test::undoTableApp(ids);
  AppState& app = *appRef;
  double now = 100;
  // Replaces the clock with a local variable, so the test decides how much time passes and needs
  // no waiting.
  setModelUndoClock([&] { return now; });
  const std::size_t steps = app.reliefUndo.modelUndo.size();
  ASSERT_TRUE(renameComponent(app, live(app, ids.part), "Li"));
  // Renames at 100 and 100.5 are half a second apart and share a step. The one at 102 comes 1.5
  // seconds later and starts another.
  now += 0.5;
  ASSERT_TRUE(renameComponent(app, live(app, ids.part), "Lid"));
  EXPECT_EQ(app.reliefUndo.modelUndo.size(), steps + 1);
  EXPECT_EQ(findComponent(*reliefOfSide(app, 1), ids.bottomTwin)->name, "Lid");
  now += 1.5;
  ASSERT_TRUE(renameComponent(app, live(app, ids.part), "Lid 2"));
  EXPECT_EQ(app.reliefUndo.modelUndo.size(), steps + 2);
  // The first Undo takes back Lid 2. The second goes from Lid straight to Leaf, since Li was
  // joined into the same step.
  undoCommand(app);
  EXPECT_EQ(live(app, ids.part)->name, "Lid");
  undoCommand(app);
  EXPECT_EQ(live(app, ids.part)->name, "Leaf");
  // The clock refers to a variable of this test, so it must be taken out before the test returns
  // or later steps would read a dead variable.
  setModelUndoClock(nullptr);
}

}  // namespace
}  // namespace torlen
