// Oracle: the project as a save writes it (the document's JSON with both reliefs), compared byte
// for byte before and after each command of the undo table; and a small Python model of the two
// serial-ordered histories run on a seeded random sequence of edits, undos and redos.
#include <gtest/gtest.h>

#include <random>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/objects.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/undo.h"
#include "geometry/core/affine.h"
#include "relief/render/render.h"
#include "support/undo_table.h"

namespace torlen {
namespace {

using test::UndoRow;

void selectObjectIds(AppState& app, std::vector<std::int64_t> ids) { selectByIds(*app.doc, ids); }

void selectComponents(AppState& app, std::vector<std::int64_t> ids) {
  app.componentSelection.ids = ids;
  app.componentSelection.primary = ids.empty() ? 0 : ids.back();
}

// Ids of the fixture's parts are found again on each fresh project: they are the same in each.
test::UndoFixtureIds undoTableIds() {
  test::UndoFixtureIds ids;
  test::undoTableApp(ids);
  return ids;
}

TEST(UndoTable, EditingCommandsGoBackByteForByte) {
  const test::UndoFixtureIds ids = undoTableIds();
  const std::vector<UndoRow> rows = {
      {"delete a part with its twin and tabs",
       [&](AppState& app) { selectComponents(app, {ids.part}); },
       [](AppState& app) {
         const bool any = !selectedComponentIds(app).empty();
         deleteSelectedComponents(app, false);
         return any;
       }},
      {"delete a group with its members",
       [&](AppState& app) { selectComponents(app, {ids.componentGroup}); },
       [](AppState& app) {
         deleteSelectedComponents(app, false);
         return true;
       }},
      {"delete with no component selected", nullptr,
       [](AppState& app) {
         const bool any = !selectedComponentIds(app).empty();
         deleteSelectedComponents(app, false);
         return any;
       },
       true},
      {"mirror a part, its twin and its tabs",
       [&](AppState& app) { selectComponents(app, {ids.part}); },
       [&](AppState& app) {
         pushUndo(*app.doc, "Mirror component");
         pushModelUndo(app, "Mirror component", false, true, true);
         mirrorComponentX(*findComponent(*app.relief, ids.part));
         applyToTwinComponents(app, {ids.part}, "mirrorx", 0, 1, 1);
         applyToTwinObjects(app, {ids.part}, "mirrorx", 0, 1, 1, {24, 13}, {0, 0});
         return true;
       }},
      {"nudge vectors and components together",
       [&](AppState& app) {
         selectObjectIds(app, {ids.path, ids.group});
         selectComponents(app, {ids.masked, ids.part});
       },
       [](AppState& app) {
         return nudgeSelection(app, {0.3, -0.25});
       }},
      {"nudge less than half a cell", [&](AppState& app) { selectComponents(app, {ids.masked}); },
       [](AppState& app) {
         return nudgeSelection(app, {0.04, -0.049});
       },
       true},
      {"nudge too far for the model", [&](AppState& app) { selectComponents(app, {ids.masked}); },
       [](AppState& app) {
         return nudgeSelection(app, {1e300, 0});
       },
       true},
      {"nudge vectors only",
       [&](AppState& app) {
         selectObjectIds(app, {ids.text, ids.bitmap, ids.avoid});
       },
       [](AppState& app) {
         return transformSelectedObjects(app, translateAffine({1, 0}), "Nudge", true);
       }},
      {"move components with model tabs", [](AppState&) {},
       [&](AppState& app) {
         return moveComponents(app, {ids.part, ids.member}, {1.26, 0.5}, "Move component");
       }},
      {"move components without tabs", [](AppState&) {},
       [&](AppState& app) {
         return moveComponents(app, {ids.masked}, {-2, 0.05}, "Move component");
       }},
      {"move by a distance that is not a number", [](AppState&) {},
       [&](AppState& app) {
         return moveComponents(app, {ids.masked}, {kNaN, 0}, "Move");
       },
       true},
  };
  for (const UndoRow& row : rows) test::checkUndoRow(row);
}

TEST(UndoTable, MoveTooLargeSaysSoInTheStatusLine) {
  test::UndoFixtureIds ids;
  AppStateRef app = test::undoTableApp(ids);
  EXPECT_FALSE(moveComponents(*app, {ids.masked}, {3e11, 0}, "Move component"));
  EXPECT_EQ(app->statusMessage, "Move failed: the move is too large for the 3D model");
}

}  // namespace
}  // namespace torlen
