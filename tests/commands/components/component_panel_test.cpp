#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "commands/components/components.h"
#include "commands/components/components_steps.h"
#include "commands/edit/edit.h"
#include "relief/edit/edit.h"
#include "support/undo_table.h"

namespace torlen {
namespace {

ComponentRef live(AppState& app, std::int64_t id) { return findComponent(*app.relief, id); }

TEST(ComponentPanel, EachCommandIsOneUndoStepThatGivesTheProjectBack) {
  test::UndoFixtureIds ids;
  test::undoTableApp(ids);  // the ids, the same in every row's fresh fixture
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
  };
  for (const test::UndoRow& row : rows) test::checkUndoRow(row);
}

// A twin follows the leaf and every one of its ancestors: showing the leaf alone under a hidden
// group leaves the twin hidden.
TEST(ComponentPanel, ATwinIsShownOnlyWhenItsPartAndAllItsAncestorsAre) {
  test::UndoFixtureIds ids;
  AppStateRef appRef = test::undoTableApp(ids);
  AppState& app = *appRef;
  const ComponentRef group = groupComponents(*app.relief, {ids.part, ids.masked}, "Box");
  const ComponentRef twin = findComponent(*reliefOfSide(app, 1), ids.bottomTwin);
  ASSERT_TRUE(twin && twin->visible);

  ASSERT_TRUE(setComponentVisibility(app, group, false));
  EXPECT_FALSE(twin->visible);
  ASSERT_TRUE(setComponentVisibility(app, live(app, ids.part), false));
  ASSERT_TRUE(setComponentVisibility(app, live(app, ids.part), true));
  EXPECT_FALSE(twin->visible);
  ASSERT_TRUE(setComponentVisibility(app, group, true));
  EXPECT_TRUE(twin->visible);
  EXPECT_TRUE(app.doc->changed);
}

TEST(ComponentPanel, RenamesWithinASecondAreOneStepAndTheTwinTakesTheName) {
  test::UndoFixtureIds ids;
  AppStateRef appRef = test::undoTableApp(ids);
  AppState& app = *appRef;
  double now = 100;
  setModelUndoClock([&] { return now; });
  const std::size_t steps = app.reliefUndo.modelUndo.size();
  ASSERT_TRUE(renameComponent(app, live(app, ids.part), "Li"));
  now += 0.5;
  ASSERT_TRUE(renameComponent(app, live(app, ids.part), "Lid"));
  EXPECT_EQ(app.reliefUndo.modelUndo.size(), steps + 1);
  EXPECT_EQ(findComponent(*reliefOfSide(app, 1), ids.bottomTwin)->name, "Lid");
  now += 1.5;
  ASSERT_TRUE(renameComponent(app, live(app, ids.part), "Lid 2"));
  EXPECT_EQ(app.reliefUndo.modelUndo.size(), steps + 2);
  undoCommand(app);
  EXPECT_EQ(live(app, ids.part)->name, "Lid");
  undoCommand(app);
  EXPECT_EQ(live(app, ids.part)->name, "Leaf");
  setModelUndoClock(nullptr);
}

}  // namespace
}  // namespace torlen
