/*
 * Checks how components are selected, looked up and deleted, and how a distance turns into a count
 * of cells. Apart from the cell count test, a test builds its own app, calls one command at a time
 * and reads the result back from the component selection, the reliefs of both sides and the undo
 * lists. Selection state carries over from one call to the next within a test, so the order of the
 * calls matters. The two-sided tests follow a part to its linked twin on side 1, and the delete
 * test follows it on through undo.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/constants.h"
#include "base/errors.h"
#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/objects.h"
#include "document/selection.h"
#include "document/undo.h"
#include "support/error_text.h"
#include "support/undo_table.h"

namespace torlen {
namespace {

TEST(CellsFor, RoundsHalvesAwayFromZeroAndRefusesWhatIsNoCellCount) {
  struct Case {
    double distance, cell;
    std::int64_t cells;
  };
  // Exact halves go away from zero: 0.25 / 0.5 = 0.5 gives 1, -0.25 / 0.5 gives -1, and 1.75 / 0.5
  // = 3.5 gives 4. The last case, 2^31 cells, is still accepted; one more is refused below.
  const Case cases[] = {{0.3, 0.5, 1},    {0.2, 0.5, 0},   {0.25, 0.5, 1},
                        {-0.25, 0.5, -1}, {-0.3, 0.5, -1}, {1.75, 0.5, 4},
                        {0, 0.1, 0},      {-0.0, 0.1, 0},  {2147483648.0, 1, 2147483648LL}};
  for (const Case& c : cases) EXPECT_EQ(cellsFor(c.distance, c.cell), c.cells) << c.distance;
  // Both operands of the last pair are finite, but 1e300 / 1e-300 overflows to infinity, so the
  // quotient has to be checked as well as the inputs.
  const double refused[][2] = {{kNaN, 0.5},    {kInf, 0.5}, {-kInf, 0.5},      {1, 0},
                               {1, -0.5},      {1, kNaN},   {2147483649.0, 1}, {-3e18, 1},
                               {1e300, 1e-300}};
  for (const auto& r : refused) {
    EXPECT_EQ(test::valueErrorOf([&] { cellsFor(r[0], r[1]); }),
              "the move is too large for the 3D model")
        << r[0] << " / " << r[1];
  }
}

TEST(SelectComponent, ClicksAndCtrlClicks) {
  AppStateRef app = test::commandApp(100, 50);
  // A reference into the app, so it shows the state after each later call.
  const auto& sel = app->componentSelection;
  selectComponent(*app, 4, false);
  EXPECT_EQ(sel.ids, (std::vector<std::int64_t>{4}));
  EXPECT_EQ(sel.primary, 4);
  selectComponent(*app, 7, true);
  selectComponent(*app, 9, true);
  EXPECT_EQ(sel.ids, (std::vector<std::int64_t>{4, 7, 9}));
  EXPECT_EQ(sel.primary, 9);
  // Another selected one only becomes primary.
  selectComponent(*app, 4, true);
  EXPECT_EQ(sel.ids, (std::vector<std::int64_t>{4, 7, 9}));
  EXPECT_EQ(sel.primary, 4);
  // The primary toggles off; the last one left becomes primary.
  selectComponent(*app, 4, true);
  EXPECT_EQ(sel.ids, (std::vector<std::int64_t>{7, 9}));
  EXPECT_EQ(sel.primary, 9);
  // Id 0 is a click on no component. With Ctrl it clears the primary but keeps the ids; without
  // Ctrl, further down, it empties both.
  selectComponent(*app, 0, true);
  EXPECT_EQ(sel.ids, (std::vector<std::int64_t>{7, 9}));
  EXPECT_EQ(sel.primary, 0);
  selectComponent(*app, 0, false);
  EXPECT_TRUE(sel.ids.empty());
  EXPECT_EQ(sel.primary, 0);
}

TEST(SelectAllComponents, TakesVisibleUnlockedComponentsOfTheActiveSheet) {
  test::UndoFixtureIds ids;
  AppStateRef appRef = test::undoTableApp(ids);
  AppState& app = *appRef;
  Relief& relief = *app.relief;
  const LayerPtr locked = app.doc->layers[2];
  // Three components must stay out of the result for different reasons: this one for its layer,
  // the next for its sheet and the last for being invisible.
  findComponent(relief, ids.masked)->layerId = locked->id;
  ComponentRef other = test::undoTableLeaf(relief, 10, 200, 10, 10, 1);
  other->sheet = 2;
  addComponent(relief, other, true);
  ComponentRef off = test::undoTableLeaf(relief, 100, 200, 10, 10, 1);
  off->visible = false;
  addComponent(relief, off, true);
  selectAllComponents(app);
  EXPECT_EQ(app.componentSelection.ids, (std::vector<std::int64_t>{ids.componentGroup, ids.part}));
  EXPECT_EQ(selectedObjects(*app.doc).size(), 5u);

  // Emptied first, so that an empty selection afterwards shows that the call added nothing.
  app.componentSelection = {};
  app.dock.activeFeature = fkCompCut;
  selectAllComponents(app);
  EXPECT_TRUE(app.componentSelection.ids.empty());
  app.dock.activeFeature = fkNone;
  app.settings.showComponents2D = false;
  selectAllComponents(app);
  EXPECT_TRUE(app.componentSelection.ids.empty());
  // The 2D setting is still off here, yet both components are selected: it does not hold back this
  // view.
  app.view.activeView = 1;
  selectAllComponents(app);
  EXPECT_EQ(app.componentSelection.ids.size(), 2u);
}

TEST(OutermostComponents, DropsMembersOfSelectedGroupsAndRepeats) {
  test::UndoFixtureIds ids;
  AppStateRef app = test::undoTableApp(ids);
  // The member goes because its group is listed too, the second part because it repeats, and 999
  // because it matches no component. The rest keep the order in which they were given.
  const std::vector<ComponentRef> out =
      outermostComponents(*app, {ids.member, ids.part, ids.componentGroup, ids.part, 999});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0]->id, ids.part);
  EXPECT_EQ(out[1]->id, ids.componentGroup);
  // Without its group in the list, a member counts as outermost.
  EXPECT_EQ(outermostComponents(*app, {ids.member}).front()->id, ids.member);
}

TEST(LinkedComponent, OnlyInTwoSidedJobsAndForParts) {
  test::UndoFixtureIds ids;
  AppStateRef appRef = test::undoTableApp(ids);
  AppState& app = *appRef;
  const ComponentRef part = findComponent(*app.relief, ids.part);
  EXPECT_EQ(linkedComponent(app, *part).twin->id, ids.bottomTwin);
  // The masked component adds no part number to the list, which is also why it has no twin and no
  // tabs below.
  EXPECT_EQ(partIdsOf(app, {ids.part, ids.masked}), (std::vector<std::int64_t>{ids.partNumber}));
  EXPECT_TRUE(componentsHaveModelTabs(app, {ids.part}));
  EXPECT_FALSE(componentsHaveModelTabs(app, {ids.masked}));
  EXPECT_TRUE(hasLinkedTwin(app, {ids.part}));
  EXPECT_FALSE(hasLinkedTwin(app, {ids.masked}));
  const SidedComponent found = componentOfPart(app, ids.partNumber);
  EXPECT_EQ(found.side, 0);
  EXPECT_EQ(found.component->id, ids.part);
  EXPECT_FALSE(componentOfPart(app, 0).component);

  // Single-sided: no twin, and twin operations leave the other side alone.
  JobSetup job = app.doc->job;
  job.doubleSided = false;
  setJobSetup(*app.doc, job);
  EXPECT_FALSE(linkedComponent(app, *part).twin);
  EXPECT_FALSE(hasLinkedTwin(app, {ids.part}));
  const ComponentRef twin = findComponent(*app.sideReliefs[1], ids.bottomTwin);
  const std::int64_t cellX = twin->cellX;
  // The twin still exists in the other relief, so these calls would delete or move it if they
  // looked for it without asking whether the job is two-sided.
  applyToTwinComponents(app, {ids.part}, "delete", 0, 1, 1);
  applyToTwinComponents(app, {ids.part}, "mirrorx", 0, 1, 1);
  EXPECT_TRUE(findComponent(*app.sideReliefs[1], ids.bottomTwin));
  EXPECT_EQ(twin->cellX, cellX);
}

TEST(DeleteSelectedComponents, TabsMakeADocumentStepThatUndoesWithTheModel) {
  test::UndoFixtureIds ids;
  AppStateRef appRef = test::undoTableApp(ids);
  AppState& app = *appRef;
  app.componentSelection = {{ids.part}, ids.part, 1};
  deleteSelectedComponents(app, false);
  EXPECT_FALSE(findComponent(*app.relief, ids.part));
  EXPECT_FALSE(findComponent(*app.sideReliefs[1], ids.bottomTwin));
  EXPECT_TRUE(app.doc->modelTabs.empty());
  EXPECT_EQ(app.componentSelection.selectedModelTab, -1);
  EXPECT_TRUE(app.componentSelection.ids.empty());
  ASSERT_EQ(app.doc->undoSteps.size(), 1u);
  EXPECT_EQ(undoLabel(*app.doc), "Delete component");
  ASSERT_EQ(app.reliefUndo.modelUndo.size(), 1u);
  // Joined ties the model step to the document step that holds the tabs, so the single undoCommand
  // below takes back both.
  EXPECT_TRUE(app.reliefUndo.modelUndo.back().joined);
  // The twin's removal is kept in the same model step, as its other side.
  EXPECT_EQ(app.reliefUndo.modelUndo.back().otherSide.size(), 1u);
  undoCommand(app);
  EXPECT_TRUE(findComponent(*app.relief, ids.part));
  // The side 1 relief is asked for again after the undo, instead of using one fetched earlier.
  EXPECT_TRUE(findComponent(*reliefOfSide(app, 1), ids.bottomTwin));
  EXPECT_EQ(app.doc->modelTabs.size(), 2u);
  EXPECT_FALSE(canUndo(*app.doc));
  EXPECT_TRUE(app.reliefUndo.modelUndo.empty());

  // Without tabs, or with the document step already taken: the model step alone.
  app.componentSelection = {{ids.masked}, ids.masked};
  deleteSelectedComponents(app, false);
  EXPECT_FALSE(canUndo(*app.doc));
  EXPECT_FALSE(app.reliefUndo.modelUndo.back().joined);
}

}  // namespace
}  // namespace torlen
