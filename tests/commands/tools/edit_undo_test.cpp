// Every click or drag of the node, handle, fillet and Smart Cut tools that changes a vector is
// one undo step under its label, and Undo gives back the project JSON byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "commands/command_fixtures.h"
#include "commands/edit/edit.h"
#include "commands/tools/corners/corners.h"
#include "commands/tools/handles/handles.h"
#include "commands/tools/nodes/nodes.h"
#include "commands/tools/smartcut/smartcut.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/projectjson/project_json.h"
#include "document/undo.h"
#include "geometry/path/path.h"

namespace torlen {
namespace {

// A fresh job with something for each tool to work on: a selected square, a rounded rectangle with
// fillets to take out, a selected Bezier curve, and a line to cut against. The two begin methods
// put the pointer in the state it has after a press, so the edits can be called as the moves of a
// drag.
struct UndoScene {
  AppStateRef app = test::commandApp(300, 200);
  DocObjectPtr square, rounded, curve;
  UndoScene() {
    square = addPathObject(*app->doc, rectPath(0, 0, 20, 20), "Square");
    square->selected = true;
    rounded = addPathObject(*app->doc, roundedRectPath(50, 0, 40, 30, 8), "Rounded");
    Path bezier;
    bezier.verts = {{{100, 0}, skBezier, 0, {105, 10}, {115, 10}}, {{120, 0}, skLine, 0, {}, {}}};
    curve = addPathObject(*app->doc, bezier, "Curve");
    curve->selected = true;
    // Runs up through the square at x 10, from y -5 to 25, and so crosses its bottom and top
    // edges.
    addPathObject(*app->doc, pathFromPoints(std::vector<Vec2>{{10, -5}, {10, 25}}, false), "Line");
  }
  // With undoPending set, the first move that changes something records the undo step and later
  // moves add none. The start is remembered last, once the node and handle are chosen.
  void beginNodeDrag(const DocObjectPtr& object, std::int64_t vertex, std::int64_t handle) {
    app->view.drawTool = dtNodeEdit;
    app->interactiveTools.nodeEdit = {object->id, vertex, {}};
    app->pointer.pickedHandle = handle;
    app->pointer.undoPending = true;
    rememberNodeDragStart(*app);
  }
  void beginBoxDrag(std::int64_t handle) {
    // Taken before any move, so it holds the selected shapes as they were at the press.
    snapshotSelectedObjects(*app);
    app->pointer.pickedHandle = handle;
    app->pointer.undoPending = true;
  }
  FilletToolState& fillet() { return app->interactiveTools.fillet; }
};

// The project JSON but for nextId: undo keeps handing out new ids after a step that made some.
std::string designJson(const Document& doc) {
  nlohmann::ordered_json json = documentToJson(doc);
  json.erase("nextId");
  return json.dump();
}

// Some drags begin with a move of no distance, then go on with real ones. Together they must leave
// a single step that holds the state before the drag.
TEST(ToolUndo, EachEditIsOneStepThatUndoesExactly) {
  struct Case {
    std::string label;
    std::function<void(UndoScene&)> edit;
  };
  // The middle of the fillet at the lower left corner of the rounded rectangle. The arc's centre
  // is (58, 8) and its radius 8, so the point is about (52.34, 2.34).
  const Vec2 roundedArc = Vec2{58, 8} - 8 * Vec2{std::sqrt(0.5), std::sqrt(0.5)};
  std::vector<Case> cases = {
      {"Insert node",
       [](UndoScene& s) {
         // The curve's middle is at (110, 7.5), so this click is 0.1 off it.
         insertNode(*s.app, s.curve, {110, 7.4});
       }},
      {"Move node",
       [](UndoScene& s) {
         s.beginNodeDrag(s.curve, 0, 0);
         for (const Vec2 p : {Vec2{100, 0}, Vec2{101, 1}, Vec2{103, 2}}) moveNode(*s.app, p, false);
       }},
      {"Move node",
       [](UndoScene& s) {
         s.beginNodeDrag(s.curve, 0, 2);
         moveNodeConstrained(*s.app, {5, 5}, {5, 5}, false, false);
         moveNodeConstrained(*s.app, {15, 14}, {5, 5}, false, true);
       }},
      {"Rotate",
       [](UndoScene& s) {
         s.beginBoxDrag(9);
         for (const double a : {0.0, 10.0, 45.0}) rotateSelection(*s.app, a);
       }},
      {"Round fillet",
       [](UndoScene& s) {
         clickCorner(*s.app, {0.5, 0.5}, 2);
       }},
      {"Chamfer",
       [](UndoScene& s) {
         s.fillet().cornerKind = ckChamfer;
         clickCorner(*s.app, {0.5, 0.5}, 2);
       }},
      {"Dog-bone",
       [](UndoScene& s) {
         s.fillet().cornerKind = ckDogBone;
         clickCorner(*s.app, {20, 20}, 2);
       }},
      {"T-bone",
       [](UndoScene& s) {
         s.fillet().cornerKind = ckTBone;
         clickCorner(*s.app, {20, 0}, 2);
       }},
      {"Take out fillet", [roundedArc](UndoScene& s) { clickCorner(*s.app, roundedArc, 1); }},
      {"Smart Cut",
       [](UndoScene& s) {
         clickSmartCut(*s.app, {0, 10}, 1);
       }},
      {"Smart Cut",
       [](UndoScene& s) {
         smartCutAt(*s.app, {20, 10}, 1, true);
       }},
      {"Smart Cut",
       [](UndoScene& s) {
         s.app->interactiveTools.smartCut.smartCutTakeOut = 1;
         smartCutAt(*s.app, {20, 10}, 1, true);
       }},
  };
  for (std::int64_t handle = 0; handle < 8; ++handle) {
    cases.push_back({"Scale", [handle](UndoScene& s) {
                       s.beginBoxDrag(handle);
                       // Measured before the first move, so all three offsets count from where the
                       // handle was at the press, not from where the last move left it.
                       const Rect box = selectionBounds(*s.app->doc);
                       const Vec2 h = boxHandlePoints(box)[static_cast<std::size_t>(handle)];
                       for (const Vec2 d : {Vec2{0, 0}, Vec2{3, 4}, Vec2{-2, 7}})
                         scaleSelectionByHandle(*s.app, h + d, handle % 2 == 0, handle == 5);
                     }});
  }
  for (const Case& c : cases) {
    UndoScene scene;
    Document& doc = *scene.app->doc;
    const std::string before = designJson(doc);
    c.edit(scene);
    // Without this an edit that missed its target would pass the comparison after the undo, having
    // changed nothing.
    EXPECT_NE(designJson(doc), before) << c.label;
    EXPECT_EQ(doc.undoSteps.size(), 1u) << c.label;
    EXPECT_EQ(undoLabel(doc), c.label);
    undoCommand(*scene.app);
    EXPECT_EQ(designJson(doc), before) << c.label;
  }
}

}  // namespace
}  // namespace torlen
