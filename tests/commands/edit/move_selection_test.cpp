/*
 * Checks how selected vectors and relief components move together, and when the handles around a
 * component show. Components sit on whole cells, so a distance is rounded to cells first and the
 * vectors or tabs then follow by that rounded distance. Document and model keep separate undo
 * histories, and a move that changes both records a step in each, with the model step marked as
 * joined. MoveScene supplies the shared start for most tests; the others build a plain app or use
 * the undo table's fixture.
 */
#include <gtest/gtest.h>

#include "base/constants.h"
#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/undo.h"
#include "geometry/core/affine.h"
#include "support/undo_table.h"

namespace torlen {
namespace {

// A 300 x 150 mm job with cells of 0.5 mm, one selected square and one selected component.
struct MoveScene {
  AppStateRef app = test::commandApp(300, 150, rsLow);
  DocObjectPtr square;
  ComponentRef component;
  MoveScene() {
    // The relief has to be synced before anything below reads it or adds a component to it.
    syncRelief(*app);
    EXPECT_DOUBLE_EQ(app->relief->cell, 0.5);
    square = test::undoTablePath({{10, 10}, {20, 10}, {20, 20}, {10, 20}}, true);
    addObject(*app->doc, square);
    square->selected = true;
    // Position and size are in cells: cell 40 at 0.5 mm puts the left edge at 20 mm, and 10 cells
    // make it 5 mm wide.
    component = test::undoTableLeaf(*app->relief, 40, 40, 10, 10, 1);
    addComponent(*app->relief, component, true);
    app->componentSelection = {{component->id}, component->id};
  }
};

// In cells of 0.5 mm, 0.3 is 0.6 of a cell and rounds to 1, while -0.75 is -1.5 cells and rounds
// to -2. The component goes from 40, 40 to 41, 38, and the square moves by the same 0.5 and -1 mm
// rather than by the distance asked for.
TEST(NudgeSelection, MovesVectorsAndComponentsByTheSameWholeCells) {
  MoveScene s;
  EXPECT_TRUE(nudgeSelection(*s.app, {0.3, -0.75}));
  EXPECT_EQ(s.component->cellX, 41);
  EXPECT_EQ(s.component->cellY, 38);
  EXPECT_DOUBLE_EQ(s.square->path.verts[0].p.x, 10.5);
  EXPECT_DOUBLE_EQ(s.square->path.verts[0].p.y, 9);
  EXPECT_EQ(undoLabel(*s.app->doc), "Move");
  EXPECT_TRUE(s.app->reliefUndo.modelUndo.back().joined);
  // The drag snapshots must be gone afterwards, or stale start positions would be left for a later
  // drag.
  EXPECT_TRUE(s.app->pointer.dragStartCopies.empty());
  EXPECT_TRUE(s.app->pointer.componentDragStarts.empty());

  // Less than half a cell moves nothing and records nothing.
  EXPECT_FALSE(nudgeSelection(*s.app, {0.2, -0.2}));
  // 0.2 mm is 0.4 of a cell, which rounds to 0 on both axes.
  EXPECT_EQ(s.component->cellX, 41);
  EXPECT_EQ(s.app->doc->undoSteps.size(), 1u);
  EXPECT_EQ(s.app->reliefUndo.modelUndo.size(), 1u);
}

TEST(NudgeSelection, ADistanceBeyondTheModelIsRefusedWithNothingChanged) {
  // Infinity and NaN have no cell count, and 2e9 mm would be 4e9 cells, more than a 32-bit integer
  // holds. Each distance gets a fresh scene, so the untouched state is checked separately for
  // each.
  for (const Vec2 d : {Vec2{kInf, 0}, Vec2{0, kNaN}, Vec2{2e9, 0}}) {
    MoveScene s;
    EXPECT_FALSE(nudgeSelection(*s.app, d));
    EXPECT_EQ(s.app->statusMessage, "Move failed: the move is too large for the 3D model");
    EXPECT_EQ(s.component->cellX, 40);
    EXPECT_FALSE(canUndo(*s.app->doc));
    EXPECT_TRUE(s.app->reliefUndo.modelUndo.empty());
  }
}

TEST(MoveComponents, TabsAddADocumentStepJoinedToTheModelStep) {
  test::UndoFixtureIds ids;
  AppStateRef app = test::undoTableApp(ids);
  // 1.04 mm is 10.4 cells of 0.1 mm and rounds to 10, so everything moves by 1 mm. A tab moved by
  // the raw distance would end at 29.04 instead of 29.
  EXPECT_TRUE(moveComponents(*app, {ids.part}, {1.04, 0}, "Move component"));
  EXPECT_EQ(app->doc->undoSteps.size(), 1u);
  ASSERT_EQ(app->reliefUndo.modelUndo.size(), 1u);
  EXPECT_TRUE(app->reliefUndo.modelUndo.back().joined);
  EXPECT_EQ(app->reliefUndo.modelUndo.back().otherSide.size(), 1u);
  // The tabs move by the rounded distance (10 cells of 0.1 mm), the twin stays mirrored.
  EXPECT_NEAR(app->doc->modelTabs[0].x, 29, 1e-9);
  const ComponentRef twin = findComponent(*app->sideReliefs[1], ids.bottomTwin);
  const ComponentRef part = findComponent(*app->relief, ids.part);
  EXPECT_EQ(part->cellX, 210);
  EXPECT_EQ(twin->cellX, 210);
  // The twin is mirrored in y across the 300 rows of the model: a part at row 100 with a height of
  // 50 has its twin at row 150. The columns are the same on both sides.
  EXPECT_EQ(twin->cellY, 300 - part->cellY - part->field->h);

  // This component takes no tabs along, so the document history stays at one step and the new
  // model step stands alone.
  EXPECT_TRUE(moveComponents(*app, {ids.masked}, {0, -1}, "Move component"));
  EXPECT_EQ(app->doc->undoSteps.size(), 1u);
  EXPECT_EQ(app->reliefUndo.modelUndo.size(), 2u);
  EXPECT_FALSE(app->reliefUndo.modelUndo.back().joined);
  EXPECT_FALSE(moveComponents(*app, {}, {1, 1}, "Move component"));
}

TEST(ApplyDragToObjects, SnapshotsGoToTheObjectsOfTheirIds) {
  AppStateRef app = test::commandApp(300, 150, rsLow);
  Document& doc = *app->doc;
  DocObjectPtr a = test::undoTablePath({{0, 0}, {1, 0}}, false);
  DocObjectPtr b = test::undoTablePath({{50, 50}, {60, 50}, {60, 60}}, true);
  DocObjectPtr c = test::undoTablePath({{100, 0}, {100, 5}}, false);
  for (const DocObjectPtr& o : {a, b, c}) addObject(doc, o);
  // Picked out of document order, then one snapshot's object is deselected and one removed.
  selectByIds(doc, std::vector<std::int64_t>{c->id, a->id, b->id});
  // The copies are taken while all three are selected. Changing the selection afterwards means a
  // match by position could hand an object another one's copy, so the ids have to decide.
  snapshotSelectedObjects(*app);
  b->selected = false;
  removeObject(doc, c->id);
  applyDragToObjects(*app, translateAffine({2, 3}));
  // Its own copy gives a two points, the second at 1 + 2 = 3 and 0 + 3 = 3. The copy of c would
  // put that point at 102, 8. The deselected b stays at 50.
  EXPECT_EQ(a->path.verts.size(), 2u);
  EXPECT_DOUBLE_EQ(a->path.verts[1].p.x, 3);
  EXPECT_DOUBLE_EQ(a->path.verts[1].p.y, 3);
  EXPECT_DOUBLE_EQ(b->path.verts[0].p.x, 50);
}

TEST(ComponentBox, FlatComponentsGetAHeightAndFormsThatPickObjectsHideIt) {
  MoveScene s;
  AppState& app = *s.app;
  // With a field of zeros the box would have no thickness, so it is given a height of 0.01.
  std::fill(s.component->field->data.begin(), s.component->field->data.end(), 0.0f);
  const ComponentBox box = selectedComponentsBox(app);
  ASSERT_TRUE(box.valid);
  EXPECT_DOUBLE_EQ(box.minX, 20);
  EXPECT_DOUBLE_EQ(box.maxX, 25);
  EXPECT_NEAR(box.zMax - box.zMin, 0.01, 1e-12);
  EXPECT_TRUE(showComponentHandles(app, false));
  EXPECT_TRUE(showComponentHandles(app, true));

  struct Case {
    FeatureKey form;
    std::int64_t scaleTo;
    bool shown;
  };
  // The align and cut forms hide the handles whatever scaleTo says. Under the scale form scaleTo
  // decides, 1 hiding them and 0 showing them, and under Move the same 1 has no effect.
  for (const Case c : {Case{fkAlign, 0, false}, Case{fkCompAlign, 0, false},
                       Case{fkScale, 1, false}, Case{fkScale, 0, true}, Case{fkCompSize, 1, false},
                       Case{fkCompCut, 0, false}, Case{fkMove, 1, true}}) {
    app.dock.activeFeature = c.form;
    app.drawingForms.scaleTo = c.scaleTo;
    EXPECT_EQ(showComponentHandles(app, false), c.shown) << int(c.form);
  }
  app.dock.activeFeature = fkNone;
  // The setting matters only to the call that passes true; the other still shows the handles.
  app.settings.showVectors3D = false;
  EXPECT_FALSE(showComponentHandles(app, true));
  EXPECT_TRUE(showComponentHandles(app, false));
  // Only the document is passed here, so componentSelection still names the component; the handles
  // go because no vector is selected any more.
  deselectAll(*app.doc);
  EXPECT_FALSE(showComponentHandles(app, false));
  // The selected id remains but there is no relief left to find it in, so the box must come back
  // invalid.
  app.relief.reset();
  EXPECT_FALSE(selectedComponentsBox(app).valid);
}

TEST(TransformSelectedObjects, OneNudgeStepWithoutRounding) {
  MoveScene s;
  s.app->componentSelection = {};
  // The matrix is applied as given: 10 becomes 10.3, where nudgeSelection turned the same 0.3 into
  // 0.5.
  EXPECT_TRUE(transformSelectedObjects(*s.app, translateAffine({0.3, 0}), "Nudge", true));
  EXPECT_DOUBLE_EQ(s.square->path.verts[0].p.x, 10.3);
  EXPECT_EQ(undoLabel(*s.app->doc), "Nudge");
  EXPECT_EQ(s.app->doc->undoSteps.size(), 1u);
  deselectAll(*s.app->doc);
  // With nothing selected the call returns false and must not add an empty step.
  EXPECT_FALSE(transformSelectedObjects(*s.app, translateAffine({1, 0}), "Nudge", true));
  EXPECT_EQ(s.app->doc->undoSteps.size(), 1u);
}

}  // namespace
}  // namespace torlen
