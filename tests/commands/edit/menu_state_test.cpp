// Oracle: the Edit and context menus' labels and states worked out by hand from the two undo
// histories, the lead's fractions and the node-edited path.
#include <gtest/gtest.h>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "document/object_edit.h"
#include "document/selection.h"
#include "document/undo.h"

namespace torlen {
namespace {

TEST(MenuState, UndoAndRedoNameTheStepTheyWillTake) {
  AppStateRef appRef = test::commandApp(100, 80);
  AppState& app = *appRef;
  EXPECT_EQ(undoItemLabel(app), "");
  EXPECT_FALSE(undoItemEnabled(app));
  EXPECT_FALSE(redoItemEnabled(app));
  syncRelief(app);
  pushUndo(*app.doc, "Move");                         // the document change
  // The menu picks between two separate histories by age. This model step is pushed last, so its
  // stamp has to be higher than the serial of "Move"; the assert checks that first, because the
  // labels below depend on it.
  pushModelUndo(app, "Smooth", false, false, false);  // the model change after it
  ASSERT_GT(app.reliefUndo.modelUndo.back().stamp,
            static_cast<std::uint64_t>(lastUndoSerial(*app.doc)));
  EXPECT_EQ(undoItemLabel(app), "Smooth");
  EXPECT_TRUE(undoItemEnabled(app));
  undoCommand(app);
  EXPECT_EQ(undoItemLabel(app), "Move");
  EXPECT_EQ(redoItemLabel(app), "Smooth");
  undoCommand(app);
  EXPECT_EQ(undoItemLabel(app), "");
  EXPECT_FALSE(undoItemEnabled(app));
  // Both undone: Redo brings back the one undone last, the older.
  EXPECT_EQ(redoItemLabel(app), "Move");
  EXPECT_TRUE(redoItemEnabled(app));
  // Redo has taken "Move" forward again, so "Smooth", the newer of the two, is next in line.
  redoCommand(app);
  EXPECT_EQ(redoItemLabel(app), "Smooth");
}

TEST(MenuState, DeselectKeepsTheComponentForCutByVectors) {
  AppStateRef appRef = test::commandApp(100, 80);
  AppState& app = *appRef;
  syncRelief(app);
  const ComponentRef c = test::commandLeaf(*app.relief, 2, 2, 4, 4);
  DocObjectPtr path = addPathObject(*app.doc, test::commandPolygon({{0, 0}, {5, 0}, {5, 5}}), "P");
  // Both the path and the component are selected again in each pass, since the call under test
  // clears them. The path is deselected either way; only the component's fate depends on the open
  // form.
  for (bool cutOpen : {true, false}) {
    path->selected = true;
    app.componentSelection.ids = {c->id};
    app.componentSelection.primary = c->id;
    app.dock.activeFeature = cutOpen ? fkCompCut : fkNone;
    deselectEverything(app);
    EXPECT_FALSE(path->selected);
    EXPECT_EQ(app.componentSelection.ids.size(), cutOpen ? 1u : 0u);
    EXPECT_EQ(app.componentSelection.primary, cutOpen ? c->id : 0);
  }
}

TEST(MenuState, ALeadsOverlapAndItsMoveToTheStartPoint) {
  AppStateRef appRef = test::commandApp(100, 80);
  AppState& app = *appRef;
  // Clockwise, as the profile form is taken to cut it: the cut runs in the outline's direction.
  DocObjectPtr square =
      addPathObject(*app.doc, test::commandPolygon({{0, 0}, {0, 10}, {10, 10}, {10, 0}}), "Square");
  // The first lead enters at 0.25 and leaves at 0.30, an overlap of 0.30 - 0.25 = 0.05. The second
  // names an id that no object has, so its own fractions must not count: 0.6 - 0.5 would give 0.1
  // instead of 0.
  app.toolpathForm.profile.lead.positions = {{square->id, 0.25, 0.30}, {999, 0.5, 0.6}};
  EXPECT_NEAR(overlapOfLead(app, 0), 0.05, 1e-12);
  EXPECT_EQ(overlapOfLead(app, 1), 0);  // no such vector
  EXPECT_EQ(overlapOfLead(app, 2), 0);  // no such lead
  EXPECT_FALSE(leadAtStart(app, 0));
  // With only two leads in the list, index 5 names none, and a missing lead counts as being at the
  // start already.
  EXPECT_TRUE(leadAtStart(app, 5));
  // Both ends shift by the same amount, 0.25 to 0 and 0.30 to 0.05, so the overlap survives the
  // move.
  moveLeadToStart(app, 0);
  const LeadPosition& lead = app.toolpathForm.profile.lead.positions[0];
  EXPECT_EQ(lead.in, 0);
  EXPECT_NEAR(lead.out, 0.05, 1e-12);
  EXPECT_TRUE(leadAtStart(app, 0));
  clearOverlapOfLead(app, 0);
  EXPECT_EQ(overlapOfLead(app, 0), 0);
}

TEST(MenuState, NodeItemsOnAnOpenPath) {
  AppStateRef appRef = test::commandApp(100, 80);
  AppState& app = *appRef;
  DocObjectPtr line = addPathObject(
      *app.doc, test::commandPolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false), "Open");
  // A segment's shape is stored on the vertex it leaves from: the arc runs from node 1 to node 2,
  // and only node 1 reports it in the cases below.
  line->path.verts[1].kind = skArc;
  line->path.verts[1].bulge = 0.3;
  app.view.drawTool = dtNodeEdit;
  app.interactiveTools.nodeEdit.nodeEditObjectId = line->id;
  // cut holds for the open path only and setStart for the closed one only; arc is the same for
  // both.
  struct Case {
    std::int64_t node;
    bool cut, setStart, arc;
  };
  const Case cases[] = {{0, false, false, false},
                        {1, true, true, true},
                        {2, true, true, false},
                        {3, false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    app.interactiveTools.nodeEdit.pickedNode = c.node;
    EXPECT_EQ(canCutAtNode(app), c.cut);
    // On an open path only the far end can become the start: node 0 is the start already, and
    // nodes 1 and 2 lie inside.
    EXPECT_EQ(canSetStartAtNode(app), c.node == 3);
    EXPECT_EQ(nodeSegmentIsArc(app), c.arc);
  }
  // Closing the path gives every node a segment on both sides, so the two former ends can be cut
  // as well. Any node but 0, the present start, can now become the start.
  line->path.closed = true;
  for (const Case& c : cases) {
    app.interactiveTools.nodeEdit.pickedNode = c.node;
    EXPECT_TRUE(canCutAtNode(app));
    EXPECT_EQ(canSetStartAtNode(app), c.setStart);
  }
}

TEST(MenuState, PasteIsEnabledByEitherClipboard) {
  AppStateRef appRef = test::commandApp(100, 80);
  AppState& app = *appRef;
  app.command.clipboard = {};
  EXPECT_FALSE(canPaste(app));
  app.command.clipboardImportable = true;
  EXPECT_TRUE(canPaste(app));
  // The flag goes back off so that the copied selection alone has to enable Paste.
  app.command.clipboardImportable = false;
  DocObjectPtr path = addPathObject(*app.doc, test::commandPolygon({{0, 0}, {5, 0}, {5, 5}}), "P");
  path->selected = true;
  copySelection(app);
  EXPECT_TRUE(canPaste(app));
}

}  // namespace
}  // namespace torlen
