/*
 * Runs the component commands on whole projects and checks what they leave in the relief, the
 * selection, the status line and the undo history. Most commands go through a table: each row
 * prepares a project and runs one command, and test::checkUndoRow judges the step it recorded. The
 * later tests look at results the table can't show, such as names, group membership and boundary
 * areas. Commands act on the current selection or on toolForms, so these must be set before the
 * call. The boundary test also needs Python with shapely.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../command_fixtures.h"
#include "commands/components/components.h"
#include "commands/components/fade_tilt.h"
#include "commands/edit/edit.h"
#include "commands/objects.h"
#include "document/object_query.h"
#include "relief/edit/edit.h"
#include "support/undo_table.h"

namespace torlen {
namespace {

// Writes the selection directly. The last id becomes the primary one, and an empty list gives a
// primary of 0, which means none.
void pick(AppState& app, std::vector<std::int64_t> ids) {
  app.componentSelection.ids = ids;
  app.componentSelection.primary = ids.empty() ? 0 : ids.back();
}

// Leaves exactly one vector selected. The id must exist, because the lookup is used unchecked.
void pickVector(AppState& app, std::int64_t id) {
  deselectAll(*app.doc);
  objectById(*app.doc, id)->selected = true;
}

// A command that gives no result, as a row: true when it recorded a step.
std::function<bool(AppState&)> recorded(std::function<void(AppState&)> command) {
  // Compares the number of steps before and after the call to get the yes or no that a row needs.
  // The command is captured by copy because the row calls it long after this function has
  // returned.
  return [command](AppState& app) {
    const std::size_t before = test::undoTableSteps(app);
    command(app);
    return test::undoTableSteps(app) > before;
  };
}

// The corners go round in order from (x0, y0), and the path is closed, so the square has an inside
// to cut with. It is returned unselected.
DocObjectPtr addSquare(AppState& app, double x0, double y0, double x1, double y1) {
  DocObjectPtr square = test::undoTablePath({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true);
  addObject(*app.doc, square);
  return square;
}

// Every command is one undo step that Undo takes back to the saved project byte for byte; a
// command with nothing to act on records nothing and changes nothing.
TEST(ComponentCommands, EachCommandIsOneUndoStepAndAnIdleOneLeavesNoStep) {
  test::UndoFixtureIds ids;
  // This app is dropped at once; the call is made for the ids it fills in, which the rows below
  // then use.
  test::undoTableApp(ids);
  // The list is captured by value, since the row outlives the call that made it.
  const auto select = [](std::vector<std::int64_t> list) {
    return [list](AppState& app) { pick(app, list); };
  };
  // Clears the vector selection before adding the square, so the square alone does the cutting.
  // Its corners are captured by value for the same reason as the list.
  const auto withSquare = [&](std::vector<std::int64_t> list, Vec2 from, Vec2 to) {
    return [list, from, to](AppState& app) {
      pick(app, list);
      deselectAll(*app.doc);
      addSquare(app, from.x, from.y, to.x, to.y)->selected = true;
    };
  };
  // A last true marks a command that should do nothing: baking a single component, grouping a
  // member with a top-level component, or ungrouping something that is no group. A nullptr
  // preparation runs the command on the project as it comes.
  const std::vector<test::UndoRow> rows = {
      {"bake a group and a part", select({ids.componentGroup, ids.part}),
       [](AppState& a) { return bakeComponents(a); }},
      {"bake one component", select({ids.part}), [](AppState& a) { return bakeComponents(a); },
       true},
      {"bake two members of a group, which gives nothing",
       [&](AppState& app) {
         // The children are looked up in the row's own app, as the fixture ids don't name both of
         // them.
         const ComponentRef group = findComponent(*app.relief, ids.componentGroup);
         pick(app, {group->children[0]->id, group->children[1]->id});
       },
       [](AppState& a) { return bakeComponents(a); }, true},
      {"group two top-level components", select({ids.part, ids.masked}),
       [](AppState& a) { return groupComponents(a); }},
      {"group a member with a top-level component", select({ids.member, ids.part}),
       [](AppState& a) { return groupComponents(a); }, true},
      {"ungroup", select({ids.componentGroup}), [](AppState& a) { return ungroupComponents(a); }},
      {"ungroup a plain component", select({ids.part}),
       [](AppState& a) { return ungroupComponents(a); }, true},
      {"component from the visible model", nullptr,
       [](AppState& a) { return componentFromVisibleModel(a); }},
      {"flat plane from the material", nullptr,
       [](AppState& app) { return flatPlaneComponent(app, true); }},
      {"flat plane from an open vector", [&](AppState& app) { pickVector(app, ids.path); },
       [](AppState& app) { return flatPlaneComponent(app, false); }, true},
      {"boundary of a masked component", select({ids.masked}),
       [](AppState& a) { return componentBoundary(a); }},
      {"size of a part with tabs and a twin", select({ids.part}), recorded([&](AppState& app) {
         setComponentSize(app, {ids.part}, {12, 0, 0}, true, 0, true);
       })},
      {"size that is not a number", select({ids.part}), recorded([&](AppState& app) {
         // NaN makes every ordered comparison false, so it can slip past a simple range test. The
         // command must refuse it without recording a step.
         setComponentSize(app, {ids.part}, {std::numeric_limits<double>::quiet_NaN(), 0, 0}, true,
                          0, true);
       }),
       true},
      {"move to a place", select({ids.part}), recorded([&](AppState& app) {
         moveComponentsTo(app, {ids.part}, {30, 15, false, 1});
       })},
      {"mirror a group", select({ids.componentGroup}),
       recorded([&](AppState& app) { mirrorComponents(app, {ids.componentGroup}, 0, 0, false); })},
      {"mirror copy of a part with tabs", select({ids.part}),
       recorded([&](AppState& app) { mirrorComponents(app, {ids.part}, 2, 1, true); })},
      {"cut a part, moving the inside", withSquare({ids.part}, {20, 10}, {25, 14}),
       [](AppState& app) { return cutComponentByVectors(app, 0); }},
      {"cut a group, copying the inside", withSquare({ids.componentGroup}, {3, 2.5}, {5, 4}),
       [](AppState& app) { return cutComponentByVectors(app, 1); }},
      {"cut a group with vectors beside it",
       [&](AppState& app) {
         // The square spans x 55 to 58 and y 25 to 28, beside the group, so a proper selection of
         // both kinds still leaves nothing to cut.
         pick(app, {ids.componentGroup});
         deselectAll(*app.doc);
         addSquare(app, 55, 25, 58, 28)->selected = true;
       },
       [](AppState& app) { return cutComponentByVectors(app, 2); }, true},
      {"smooth a group", select({ids.componentGroup}),
       [](AppState& app) {
         // The strength is read from toolForms and isn't passed in, so it has to be set before the
         // command runs.
         app.toolForms.smoothStrength = 60;
         app.toolForms.smoothKeepOutline = true;
         return applySmooth(app, false);
       }},
      {"reduce the height of a part", select({ids.part}),
       [](AppState& app) {
         app.toolForms.reduceHeightPercent = 50;
         app.toolForms.reduceKeepDetail = 1;
         return applyReduceHeight(app);
       }},
      {"tilt a group", select({ids.componentGroup}),
       [](AppState& app) {
         // One command does both fading and tilting; fadeTiltMode decides which, and 1 is the
         // value this tilt row uses.
         app.toolForms.fadeAmount = 80;
         app.toolForms.fadeTiltMode = 1;
         return applyFadeTilt(app);
       }},
      {"fade with nothing selected", nullptr, [](AppState& a) { return applyFadeTilt(a); }, true},
  };
  for (const test::UndoRow& row : rows) test::checkUndoRow(row);
}

// The next id names the result; the members of a dissolved group stay selected and a group
// nested in it stays whole.
TEST(ComponentCommands, BakeNamesByTheNextIdAndUngroupKeepsTheMembersSelected) {
  AppStateRef appRef = test::commandApp(100, 100);
  AppState& app = *appRef;
  syncRelief(app);
  Relief& relief = *app.relief;
  // The leaves go straight into the relief without a command, so they add no steps. Each is 5 by 5
  // cells and they don't overlap.
  const ComponentRef a = test::commandLeaf(relief, 2, 2, 5, 5);
  const ComponentRef b = test::commandLeaf(relief, 10, 2, 5, 5);
  const ComponentRef c = test::commandLeaf(relief, 20, 2, 5, 5);
  const ComponentRef d = test::commandLeaf(relief, 30, 2, 5, 5);
  // Fixes the id the bake will take, so that the name Baked 7 and the selected id 7 can be written
  // out below.
  relief.nextId = 7;
  pick(app, {a->id, b->id, c->id});
  ASSERT_TRUE(bakeComponents(app));
  EXPECT_EQ(app.statusMessage, "Baked 3 components into Baked 7");
  EXPECT_EQ(app.componentSelection.ids, std::vector<std::int64_t>{7});

  // This overload works on the relief and takes a name; it is not the command of the same name.
  // The 7 is the component just baked, so inner holds 7 and d, and outer holds inner and e.
  const ComponentRef inner = groupComponents(relief, {7, d->id}, "Inner");
  const ComponentRef e = test::commandLeaf(relief, 40, 2, 5, 5);
  const ComponentRef outer = groupComponents(relief, {inner->id, e->id}, "Outer");
  pick(app, {outer->id});
  ASSERT_TRUE(ungroupComponents(app));
  // The direct members are selected in their order in the group. 7 and d are missing because inner
  // was not opened.
  EXPECT_EQ(app.componentSelection.ids, (std::vector<std::int64_t>{inner->id, e->id}));
  EXPECT_EQ(findComponent(relief, inner->id)->children.size(), 2u);
  // No parent means that inner has moved up to the top level.
  EXPECT_FALSE(findParent(relief, inner->id));
}

TEST(ComponentCommands, FromVisibleModelOnAnEmptyReliefDoesNothing) {
  AppStateRef appRef = test::commandApp(100, 100);
  syncRelief(*appRef);
  EXPECT_FALSE(componentFromVisibleModel(*appRef));
  // Returning false is not enough: the attempt must not leave a step that undoes nothing.
  EXPECT_TRUE(appRef->reliefUndo.modelUndo.empty());
}

// A component whose mask has a hole gets two boundaries; their areas, measured by shapely,
// match the covered cells within half a cell times their perimeter.
TEST(ComponentCommands, BoundaryOfAHoledComponentIsTwoVectorsOfItsArea) {
  AppStateRef appRef = test::commandApp(100, 100);
  AppState& app = *appRef;
  syncRelief(app);
  Relief& relief = *app.relief;
  // 30 by 20 cells, so 600 in all. The position (3, 4) shifts the outlines but has no effect on
  // their areas.
  const ComponentRef c = test::commandLeaf(relief, 3, 4, 30, 20);
  // The mask has one entry for each cell of the field; 1 is covered and 0 is not.
  c->mask.assign(c->field->data.size(), 1);
  // Counts the cleared cells: 8 rows of 12, so 96.
  double hole = 0;
  for (std::int64_t y = 6; y < 14; ++y) {
    for (std::int64_t x = 8; x < 20; ++x) {
      // Rows follow each other in the mask, 30 cells to a row, and x and y count from the
      // component's own corner. Cell (8, 6) is entry 188.
      c->mask[static_cast<std::size_t>(x + y * 30)] = 0;
      ++hole;
    }
  }
  // Added now but not selected, so the first run must leave it out and report two vectors, not
  // three.
  const ComponentRef plain = test::commandLeaf(relief, 50, 50, 10, 10);
  pick(app, {c->id});
  ASSERT_TRUE(componentBoundary(app));
  EXPECT_EQ(app.statusMessage, "Boundary: 2 vector(s)");
  nlohmann::json rings = nlohmann::json::array();
  // The command leaves its new vectors selected, so the selection is the list of rings to measure.
  for (const DocObjectPtr& obj : selectedObjects(*app.doc)) {
    EXPECT_EQ(obj->name, "Leaf boundary");
    nlohmann::json ring = nlohmann::json::array();
    for (const Vertex& v : obj->path.verts) ring.push_back({v.p.x, v.p.y});
    rings.push_back(ring);
  }
  ASSERT_EQ(rings.size(), 2u);
  // The script gets the rings in a JSON file and prints an area and a length for each, in the same
  // order. Measuring outside the program keeps its own geometry code out of the check.
  const nlohmann::json out = test::runCommandOracle(R"(
import json, sys
from shapely.geometry import Polygon
rings = json.load(open(sys.argv[1]))["rings"]
print(json.dumps([[Polygon(r).area, Polygon(r).length] for r in rings]))
)",
                                                    {{"rings", rings}});
  const double cellArea = relief.cell * relief.cell;
  // The outer ring encloses the hole as well, so its area is 504 + 96 = 600 cells, and the inner
  // ring has 96.
  std::vector<double> expected = {(600 - hole) * cellArea + hole * cellArea, hole * cellArea};
  std::vector<std::pair<double, double>> got = {{out[0][0], out[0][1]}, {out[1][0], out[1][1]}};
  // Largest first, to match the expected values whichever ring the command made first.
  std::sort(got.begin(), got.end(), [](auto a, auto b) { return a.first > b.first; });
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_NEAR(got[i].first, expected[i], relief.cell / 2 * got[i].second) << i;

  pick(app, {plain->id});
  ASSERT_TRUE(componentBoundary(app));
  // One selected vector, not three: the new boundary replaces the earlier ones in the selection.
  EXPECT_EQ(selectedObjects(*app.doc).size(), 1u);
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

// A command that finds it has nothing to make takes its step back and leaves a full history
// and the redo steps as they were.
TEST(ComponentCommands, ACommandThatMakesNothingLeavesTheHistoryWhole) {
  test::UndoFixtureIds ids;
  AppStateRef appRef = test::undoTableApp(ids);
  AppState& app = *appRef;
  // Fills the history to its limit. One more step would then push out the oldest, which a command
  // that makes nothing must not cause.
  for (std::size_t i = 0; i < kModelUndoLimit; ++i) pushModelUndo(app, "Step", false, false, false);
  app.reliefUndo.modelRedo.push_back(app.reliefUndo.modelUndo.front());
  // Stamps tell steps apart. The number of steps would stay the same if the oldest were lost and a
  // new one added, so the size alone proves nothing here.
  std::vector<std::uint64_t> stamps;
  for (const ModelUndoStep& step : app.reliefUndo.modelUndo) stamps.push_back(step.stamp);
  const ComponentRef group = findComponent(*app.relief, ids.componentGroup);
  // Two members of the same group: the selection for which baking finds nothing to make.
  pick(app, {group->children[0]->id, group->children[1]->id});
  EXPECT_FALSE(bakeComponents(app));
  std::vector<std::uint64_t> after;
  for (const ModelUndoStep& step : app.reliefUndo.modelUndo) after.push_back(step.stamp);
  EXPECT_EQ(after, stamps);
  EXPECT_EQ(app.reliefUndo.modelRedo.size(), 1u);
}

}  // namespace
}  // namespace torlen
