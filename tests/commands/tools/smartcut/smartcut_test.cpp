/*
 * Runs the Smart Cut tool on small documents: cutting a vector into pieces, taking out the section
 * under the pointer, and the hover preview of both. Each test draws its vectors in a CutScene,
 * sets the tool's options directly, and calls either the full press, which also starts a stroke,
 * or the cut alone. The results are read from the document's objects, the status message and the
 * undo steps. The last test covers the lookup of an object's first path by id.
 */
#include "commands/tools/smartcut/smartcut.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "../handles/drag_cases.h"
#include "commands/command_fixtures.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/undo.h"
#include "geometry/path/path.h"

namespace torlen {
namespace {

struct CutScene {
  AppStateRef app = test::commandApp(300, 200);
  CutScene() { app->view.drawTool = dtSmartCut; }
  DocObjectPtr add(const Path& path, std::string name = "") {
    return addPathObject(*app->doc, path, std::move(name));
  }
  DocObjectPtr line(Vec2 a, Vec2 b) { return add(pathFromPoints(std::vector<Vec2>{a, b}, false)); }
  SmartCutToolState& tool() { return app->interactiveTools.smartCut; }
  std::int64_t steps() const { return static_cast<std::int64_t>(app->doc->undoSteps.size()); }
  std::int64_t indexOf(const DocObjectPtr& object) const {
    return std::ranges::find(app->doc->objects, object) - app->doc->objects.begin();
  }
};

TEST(SmartCut, CutsIntoPiecesAtEveryCrossing) {
  CutScene scene;
  const DocObjectPtr before = scene.line({-50, -50}, {-40, -40});
  const DocObjectPtr square = scene.add(rectPath(0, 0, 20, 20));
  const DocObjectPtr after = scene.line({-50, 50}, {-40, 40});
  scene.line({10, -5}, {10, 25});
  scene.line({15, -5}, {15, 25});
  // A value of 1 cuts into pieces and removes nothing; the tests that leave this option alone get
  // the take-out.
  scene.tool().smartCutTakeOut = 1;
  // The press is on the square's left side. The lines at x = 10 and x = 15 each cross its bottom
  // and its top, which makes the four crossings.
  ASSERT_TRUE(smartCutAt(*scene.app, {0, 10}, 1, true));
  // Four crossings of a closed square: four pieces, the first in the square's object.
  EXPECT_EQ(scene.app->statusMessage, "Cut into 4 pieces");
  EXPECT_EQ(scene.steps(), 1);
  EXPECT_EQ(undoLabel(*scene.app->doc), "Smart Cut");
  EXPECT_EQ(scene.app->interactiveTools.smartCutVectorsCut, 1);
  const std::vector<DocObjectPtr>& objects = scene.app->doc->objects;
  // Five vectors were drawn and the cut adds three, since the first piece reuses the square's
  // object. The new ones go in straight after it, which moves the later line from index 2 to 5 and
  // keeps the drawing order.
  ASSERT_EQ(objects.size(), 8u);
  EXPECT_EQ(objects[0], before);
  EXPECT_EQ(objects[1], square);
  EXPECT_FALSE(square->path.closed);
  double total = pathLength(square->path);
  for (std::size_t k = 2; k < 5; ++k) {
    EXPECT_EQ(objects[k]->name, "Cut") << k;
    EXPECT_EQ(objects[k]->layer, square->layer);
    EXPECT_EQ(objects[k - 1]->path.verts.back().p, firstPoint(objects[k]->path)) << k;
    total += pathLength(objects[k]->path);
  }
  // The last piece must end where the first begins, closing the ring, and the lengths must add up
  // to the square's 4 x 20 mm.
  EXPECT_EQ(objects[4]->path.verts.back().p, firstPoint(square->path));
  EXPECT_NEAR(total, 80, 1e-9);
  EXPECT_EQ(objects[5], after);

  // A vector nothing crosses: nothing to cut.
  ASSERT_FALSE(smartCutAt(*scene.app, {-45, -45}, 1, true));
  EXPECT_EQ(scene.app->statusMessage, "Nothing crosses that vector: nothing to cut");
  // The refused cut must leave no empty undo step behind.
  EXPECT_EQ(scene.steps(), 1);
}

TEST(SmartCut, TakesOutTheSectionAroundThePointer) {
  CutScene scene;
  const DocObjectPtr square = scene.add(rectPath(0, 0, 20, 20), "Frame");
  scene.line({10, -5}, {10, 25});
  // The press of a stroke: its one step first, then the cut.
  clickSmartCut(*scene.app, test::kSmartCutStroke[0].press, 1);
  EXPECT_EQ(scene.app->statusMessage, test::kSmartCutStroke[0].status);
  EXPECT_EQ(scene.steps(), 1);
  // What is left runs from (10, 20) round the right side to (10, 0), in the square's object.
  EXPECT_FALSE(square->path.closed);
  // The left half is gone; 10 + 20 + 10 = 40 mm of the 80 mm outline remain.
  EXPECT_NEAR(pathLength(square->path), test::kSmartCutStroke[0].remaining, 1e-9);
  EXPECT_EQ(scene.app->interactiveTools.smartCutPieces, std::vector<std::int64_t>{square->id});
  EXPECT_EQ(scene.app->interactiveTools.smartCutSectionsRemoved, 1);
  // Its ends are no crossings: with nothing crossing it now, the next take-out deletes it, also
  // within one stroke where neither the undo serial nor the object count changed.
  const Vec2 second = test::kSmartCutStroke[1].press;
  updateSmartCutHover(*scene.app, second, 1);
  EXPECT_EQ(scene.tool().smartCutHoverId, square->id);
  EXPECT_TRUE(scene.tool().smartCutHoverCrossings.empty());
  ASSERT_TRUE(smartCutAt(*scene.app, second, 1, false));
  EXPECT_EQ(scene.app->statusMessage, test::kSmartCutStroke[1].status);
  // Looked up by id because the test's own pointer keeps the object alive after it has left the
  // document.
  EXPECT_EQ(objectById(*scene.app->doc, square->id), nullptr);
}

// Hover results must not go stale. The selection flags are changed here without an undo step, so a
// change of selection alone has to bring new crossings, and so does an edit of the target.
TEST(SmartCut, TheCrossingsFollowTheSelectionWhenTheSelectedVectorsCut) {
  CutScene scene;
  const DocObjectPtr target = scene.line({0, 10}, {100, 10});
  const DocObjectPtr a = scene.line({20, 0}, {20, 20});
  const DocObjectPtr b = scene.line({70, 0}, {70, 20});
  // A value of 1 lets only selected vectors cut.
  scene.tool().smartCutBy = 1;
  updateSmartCutHover(*scene.app, {50, 10}, 1);
  EXPECT_TRUE(scene.tool().smartCutHoverCrossings.empty());  // nothing selected
  // The section a take-out would remove: the whole line.
  EXPECT_NEAR(pathLength(scene.tool().smartCutHoverSection), 100, 1e-9);
  // Each turn selects one cutter and drops the other, so the single crossing must jump from x = 20
  // to x = 70.
  for (const DocObjectPtr& cutter : {a, b}) {
    a->selected = cutter == a;
    b->selected = cutter == b;
    updateSmartCutHover(*scene.app, {50, 10}, 1);
    ASSERT_EQ(scene.tool().smartCutHoverCrossings.size(), 1u);
    EXPECT_NEAR(scene.tool().smartCutHoverCrossings[0].x, firstPoint(cutter->path).x, 1e-9);
  }
  scene.tool().smartCutTakeOut = 1;
  updateSmartCutHover(*scene.app, {50, 10}, 1);
  EXPECT_EQ(scene.tool().smartCutHoverCrossings.size(), 1u);
  // Cutting into pieces removes nothing, so there is no section to preview, though the crossing is
  // still shown.
  EXPECT_TRUE(scene.tool().smartCutHoverSection.verts.empty());
  // Moving the target (an undo step) recomputes them too.
  pushUndo(*scene.app->doc, "Move");
  // The line now runs from x = 60 to 160. Vector b, still selected from the loop's last turn,
  // crosses it at 70 as before, but at another place along the line.
  for (Vertex& v : target->path.verts) v.p.x += 60;
  updateSmartCutHover(*scene.app, {90, 10}, 1);
  EXPECT_TRUE(scene.tool().smartCutHoverCrossings.size() == 1u &&
              std::abs(scene.tool().smartCutHoverCrossings[0].x - 70) < 1e-9);
  (void)target;
}

// The object pressed is a group. The press cuts nothing and says why, yet it still records its
// undo step and starts the stroke, so the drag can go on from that point to other vectors.
TEST(SmartCut, APressOnATextExplainsAndKeepsItsStep) {
  CutScene scene;
  auto group = std::make_shared<DocObject>();
  group->kind = okGroup;
  auto child = std::make_shared<DocObject>();
  child->path = rectPath(0, 0, 10, 10);
  group->children.push_back(child);
  addObject(*scene.app->doc, group);
  clickSmartCut(*scene.app, {0, 5}, 1);
  EXPECT_EQ(scene.app->statusMessage,
            "Smart Cut cuts plain vectors: ungroup it, or turn the text into vectors, first");
  EXPECT_EQ(scene.steps(), 1);
  EXPECT_EQ(scene.app->pointer.viewDrag, dsSmartCut);
  EXPECT_TRUE(scene.tool().smartCutStroke.active);
  EXPECT_EQ(scene.tool().smartCutStroke.lastPoint, (Vec2{0, 5}));
  EXPECT_EQ(group->children[0]->path.verts.size(), 4u);
}

// The target is the only selected vector and does not count as its own cutter, while the line
// crossing it at x = 20 is not selected. With no crossing to stop at, the section is the whole
// vector, and only the other line is left.
TEST(SmartCut, WithOnlyTheSelectedVectorsCuttingATakeOutDeletesAnUncrossedVector) {
  CutScene scene;
  const DocObjectPtr target = scene.line({0, 10}, {100, 10});
  scene.line({20, 0}, {20, 20});
  target->selected = true;
  scene.tool().smartCutBy = 1;
  ASSERT_TRUE(smartCutAt(*scene.app, {50, 10}, 1, true));
  EXPECT_EQ(scene.app->statusMessage, "Deleted the vector: nothing crosses it");
  EXPECT_EQ(scene.app->doc->objects.size(), 1u);
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

TEST(FirstPathOf, GivesTheObjectsFirstPathOrAnEmptyOne) {
  CutScene scene;
  const DocObjectPtr square = scene.add(rectPath(0, 0, 10, 10));
  auto group = std::make_shared<DocObject>();
  group->kind = okGroup;
  // Two children at different places, so that the check for (50, 0) shows the first one was taken.
  for (const double x : {50.0, 70.0}) {
    auto child = std::make_shared<DocObject>();
    child->path = rectPath(x, 0, 5, 5);
    group->children.push_back(child);
  }
  addObject(*scene.app->doc, group);
  EXPECT_EQ(firstPathOf(*scene.app, square->id).verts.size(), 4u);
  EXPECT_EQ(firstPoint(pickedPath(*scene.app, group->id)), (Vec2{50, 0}));
  EXPECT_TRUE(firstPathOf(*scene.app, 999).verts.empty());
  removeObject(*scene.app->doc, square->id);
  // An id whose object has been removed gives an empty path, just like the unknown id 999, so a
  // caller can hold on to an id and test the path for vertices.
  EXPECT_TRUE(pickedPath(*scene.app, square->id).verts.empty());
}

}  // namespace
}  // namespace torlen
