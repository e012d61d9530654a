/*
 * Presses Escape in the middle of drags and at rest, and checks how much of the user's work it
 * takes back. During a drag it must restore the document, or the relief model, to its state at the
 * press and end the drag, leaving tool and selection alone. At rest it goes back one level per
 * call: first unfinished points or a curve pick, then the tool or panel, then the selection. Each
 * scene holds a selected square above an earlier undo step, which shows when Escape goes too far.
 * The handler reads the UI's key list, so the key has to be queued before the call.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/tools/draw/draw.h"
#include "commands/tools/escape.h"
#include "document/object_edit.h"
#include "document/selection.h"
#include "document/undo.h"
#include "draw/draw_fixtures.h"
#include "geometry/path/shapes.h"

namespace torlen {
namespace {

using test::drawApp;
using test::projectText;

// A selected square and one earlier step that Escape must leave alone.
DocObjectPtr addSquare(AppState& app) {
  // The step comes before the square, so undoing one step too many would take the square away and
  // change the label checked by the tests.
  pushUndo(*app.doc, "Earlier");
  DocObjectPtr square = addPathObject(*app.doc, rectPath(0, 0, 10, 10), "Square");
  square->selected = true;
  return square;
}

// The first change of an editing drag: its step, then the change.
void firstChange(AppState& app, const char* label, const std::function<void()>& change) {
  // The step must be pushed before the change, since it stores the document as it is at that time.
  // Clearing undoPending then marks it as recorded, so that it belongs to this drag.
  pushUndo(*app.doc, label);
  app.pointer.undoPending = false;
  change();
}

// One kind of drag, with the tool in use and the drag state the view is put in before run is
// called.
struct DragCase {
  const char* name;
  DrawTool tool;
  std::uint8_t drag;
  // Runs the press and a few moves on the square.
  std::function<void(AppState&, DocObject&)> run;
};

// The cases differ in what there is to take back. Shape, Bezier and freehand drags have only a
// preview or pending points and no undo step; the others have pushed a step and changed the
// square, and Escape must undo exactly that step.
TEST(EscapeDuringADrag, PutsTheDocumentBackAsAtThePressAndConsumesThePress) {
  const DragCase cases[] = {
      {"shape", dtRectangle, dsToolDrag,
       [](AppState& app, DocObject&) {
         drawingClick(app, {20, 20}, false, false, 0.5, false);
         dragDrawingTool(app, {40, 30}, true, false, false);
       }},
      {"Bezier pull", dtBezier, dsToolDrag,
       [](AppState& app, DocObject&) {
         drawingClick(app, {20, 20}, false, false, 0.5, false);
         dragDrawingTool(app, {40, 30}, true, false, false);
       }},
      {"freehand", dtFreehand, dsToolDrag,
       [](AppState& app, DocObject&) {
         drawingClick(app, {20, 20}, false, false, 0.5, false);
         for (int i = 1; i < 50; ++i)
           dragDrawingTool(app, {20.0 + i, 20.0 + i % 7}, true, false, false);
       }},
      {"node", dtNodeEdit, dsMoveNode,
       [](AppState& app, DocObject& square) {
         app.pointer.undoPending = true;
         firstChange(app, "Move node", [&] { square.path.verts[2].p = {14, 13}; });
         // A second move within the same drag, with no step of its own: going back to the press
         // must undo both.
         square.path.verts[2].p = {18, 16};
       }},
      {"scale", dtSelect, dsScaleVectors,
       [](AppState& app, DocObject& square) {
         app.pointer.undoPending = true;
         firstChange(app, "Scale", [&] { square.path = rectPath(0, 0, 20, 20); });
       }},
      {"rotate", dtSelect, dsRotateVectors,
       [](AppState& app, DocObject& square) {
         app.pointer.undoPending = true;
         firstChange(app, "Rotate", [&] { square.path = rectPath(-5, -5, 10, 10); });
       }},
      {"Smart Cut stroke", dtSmartCut, dsSmartCut,
       [](AppState& app, DocObject& square) {
         // A Smart Cut stroke pushes its step at the start and does not go through undoPending.
         // The counter and the missing vertex stand for a section already cut.
         pushUndo(*app.doc, "Smart Cut");
         app.interactiveTools.smartCut.smartCutStroke.active = true;
         app.interactiveTools.smartCutSectionsRemoved += 1;
         square.path.verts.pop_back();
       }},
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.name);
    AppStateRef app = drawApp(c.tool);
    DocObjectPtr square = addSquare(*app);
    // Taken with the square in place and before the drag begins; this is the state Escape must
    // restore.
    const std::string pressed = projectText(*app);
    beginViewDrag(app->pointer, dv2D, c.drag);
    c.run(*app, *square);
    test::pressKey(*app, keyEscape);
    handleEscapeKey(*app);
    EXPECT_EQ(projectText(*app), pressed);
    EXPECT_EQ(undoLabel(*app->doc), "Earlier");
    // A cancelled drag is dropped altogether: Redo must not bring it back.
    EXPECT_FALSE(canRedo(*app->doc));
    EXPECT_EQ(app->pointer.viewDrag, 0);
    EXPECT_FALSE(test::keyLeft(*app, keyEscape));
    // The rest of the ladder did not run: the tool and the selection stay.
    EXPECT_EQ(app->view.drawTool, c.tool);
    // Read through the document and not through square, so the check is about the object that is
    // there after the step was taken back.
    EXPECT_TRUE(app->doc->objects[0]->selected);
    EXPECT_TRUE(app->drawTools.shapePreview.verts.empty());
    EXPECT_FALSE(strokeStarted(app->interactiveTools.freehand));
    EXPECT_FALSE(app->interactiveTools.smartCut.smartCutStroke.active);
  }
}

// A component move is recorded in the relief's own undo list, apart from the document's. Escape
// must take back the model's step and leave the document's earlier one.
TEST(EscapeDuringADrag, AComponentMoveGoesBackInTheModel) {
  AppStateRef app = drawApp(dtSelect);
  const ReliefRef relief = reliefOfSide(*app, 0);
  app->relief = relief;
  const ComponentRef leaf = test::commandLeaf(*relief, 10, 10, 20, 20);
  app->componentSelection.ids = {leaf->id};
  app->componentSelection.primary = leaf->id;
  addSquare(*app);
  // An entry tied to the serial of the earlier document step. That step stays, so its entry must
  // stay with it.
  app->reliefUndo.vectorShifts.push_back({lastUndoSerial(*app->doc), 99, 0.25});
  const std::size_t modelSteps = app->reliefUndo.modelUndo.size();
  snapshotSelectedComponents(*app);
  beginViewDrag(app->pointer, dv2D, dsMoveComponents);
  app->pointer.undoPending = true;
  pushMoveUndo(*app);  // the model's step alone: no vectors move
  app->pointer.undoPending = false;
  // Moves the leaf from cell 10 to 17, after the step was pushed.
  leaf->cellX += 7;
  // Makes sure the setup did record a model step; otherwise the later comparison with modelSteps
  // would prove nothing.
  ASSERT_EQ(app->reliefUndo.modelUndo.size(), modelSteps + 1);
  test::pressKey(*app, keyEscape);
  handleEscapeKey(*app);
  // Looked up again by id in the current relief, because leaf may still point at the component as
  // it was moved.
  const ComponentRef back = findComponent(*reliefOfSide(*app, 0), leaf->id);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->cellX, 10);
  EXPECT_EQ(back->cellY, 10);
  EXPECT_EQ(app->reliefUndo.modelUndo.size(), modelSteps);
  EXPECT_TRUE(app->reliefUndo.modelRedo.empty());
  EXPECT_EQ(undoLabel(*app->doc), "Earlier");
  EXPECT_EQ(app->reliefUndo.vectorShifts.size(), 1u);
  EXPECT_EQ(app->componentSelection.ids, std::vector<std::int64_t>{leaf->id});
}

// While undoPending is still true the drag has no step of its own. The newest step is then the
// earlier one, and undoing it would remove work done before the press.
TEST(EscapeDuringADrag, ADragThatRecordedNothingJustEnds) {
  AppStateRef app = drawApp(dtSelect);
  addSquare(*app);
  const std::string pressed = projectText(*app);
  beginViewDrag(app->pointer, dv2D, dsMoveVectors);
  app->pointer.undoPending = true;  // pressed, not moved yet
  test::pressKey(*app, keyEscape);
  handleEscapeKey(*app);
  EXPECT_EQ(projectText(*app), pressed);
  EXPECT_EQ(undoLabel(*app->doc), "Earlier");
  EXPECT_EQ(app->pointer.viewDrag, 0);
}

// One level of the ladder: setUp puts the app on it, and check states what a single step back
// leaves. As check runs twice, it must not change the app.
struct LadderCase {
  const char* name;
  std::function<void(AppState&)> setUp;
  std::function<void(AppState&)> check;
};

// Several cases also check that the square is still selected, which shows that the step did not
// run on to the level below. Only the toolpath form and the Select tool give up the selection.
TEST(HandleEscapeKey, StepsBackOneLevelPerPress) {
  const LadderCase cases[] = {
      {"a Bezier curve is dropped whole, the tool stays",
       [](AppState& app) {
         app.view.drawTool = dtBezier;
         drawingClick(app, {0, 0}, false, false, 0.5, false);
         // Two nodes are placed, and one press drops them both; Escape does not take them back one
         // at a time as Backspace does.
         drawingClick(app, {5, 0}, false, false, 0.5, false);
       },
       [](AppState& app) {
         EXPECT_TRUE(app.drawTools.bezierPath.verts.empty());
         EXPECT_EQ(app.view.drawTool, dtBezier);
       }},
      {"polyline points are dropped",
       [](AppState& app) {
         app.view.drawTool = dtPolyline;
         drawingClick(app, {0, 0}, false, false, 0.5, false);
       },
       [](AppState& app) {
         EXPECT_TRUE(app.hover.drawPoints.empty());
         EXPECT_EQ(app.view.drawTool, dtPolyline);
       }},
      {"an idle drawing tool is left", [](AppState& app) { app.view.drawTool = dtBezier; },
       [](AppState& app) { EXPECT_EQ(app.view.drawTool, dtSelect); }},
      {"a curve pick ends", [](AppState& app) { app.textTool.pickingCurve = true; },
       [](AppState& app) {
         EXPECT_FALSE(app.textTool.pickingCurve);
         EXPECT_TRUE(app.doc->objects[0]->selected);
       }},
      {"a toolpath form is left and the vectors deselected",
       [](AppState& app) { app.dock.activeFeature = fkProfile; },
       [](AppState& app) {
         EXPECT_EQ(app.dock.activeFeature, fkNone);
         EXPECT_FALSE(app.doc->objects[0]->selected);
       }},
      {"another panel is only left", [](AppState& app) { app.dock.activeFeature = fkAlign; },
       [](AppState& app) {
         EXPECT_EQ(app.dock.activeFeature, fkNone);
         EXPECT_TRUE(app.doc->objects[0]->selected);
       }},
      {"Node Edit goes back to Select", [](AppState& app) { app.view.drawTool = dtNodeEdit; },
       [](AppState& app) {
         EXPECT_EQ(app.view.drawTool, dtSelect);
         EXPECT_TRUE(app.doc->objects[0]->selected);
       }},
      {"Select clears the vectors and the components",
       [](AppState& app) {
         app.componentSelection.ids = {7};
         app.componentSelection.primary = 7;
       },
       [](AppState& app) {
         EXPECT_FALSE(app.doc->objects[0]->selected);
         EXPECT_TRUE(app.componentSelection.ids.empty());
         EXPECT_EQ(app.componentSelection.primary, 0);
       }},
  };
  for (const LadderCase& c : cases) {
    SCOPED_TRACE(c.name);
    AppStateRef app = drawApp(dtSelect);
    addSquare(*app);
    c.setUp(*app);
    // Two presses are queued, one with Shift, yet they go back one level only: after the curve
    // pick, the square is still selected.
    test::pressKey(*app, keyEscape, keyModShift);
    test::pressKey(*app, keyEscape);
    handleEscapeKey(*app);
    EXPECT_FALSE(test::keyLeft(*app, keyEscape));
    c.check(*app);
    handleEscapeKey(*app);  // nothing pressed any more: nothing changes
    c.check(*app);
  }
}

}  // namespace
}  // namespace torlen
