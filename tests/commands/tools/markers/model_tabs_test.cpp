/*
 * Exercises the tabs set on the parts of a relief model: adding by a click, outlines and picking,
 * handle drags, deleting, sliding and automatic placing. The tests write tabs straight into the
 * document or let the tool add them, then compare tab values, part numbers and undo lists. A tab
 * names its part by number, and a part without one is numbered when it first gets a tab, so the
 * number counter is followed along with the tab list. A handle drag needs its begin call first;
 * the step is recorded by the first drag call that changes the tab.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/tools/markers/angles.h"
#include "commands/tools/markers/markers.h"
#include "document/stock.h"
#include "document/undo.h"
#include "geometry/core/affine.h"

namespace torlen {
namespace {

// A tab at (x, y) facing (dx, dy), 8 wide, reaching 2 behind its point and 10 ahead. At (50, 50)
// facing +x it covers x 48 to 60 and y 46 to 54, the numbers the drag cases start from. Part and
// sheet keep their defaults.
ModelTab toolTab(double x, double y, double dx, double dy) {
  ModelTab t;
  t.x = x;
  t.y = y;
  t.dx = dx;
  t.dy = dy;
  t.width = 8;
  t.inward = 2;
  t.length = 10;
  return t;
}

// A 100 x 100 job with one leaf of 10 x 10 cells at cell (10, 10), selected, without a part
// number yet.
struct PartScene {
  AppStateRef app = test::commandApp(100, 100, rsLow);
  ComponentRef leaf;
  double cell = 0;
  Rect box;  // the leaf's cells in world mm
  PartScene() {
    // Has to run first: the lines below dereference the relief for the leaf and the cell size.
    syncRelief(*app);
    leaf = test::commandLeaf(*app->relief, 10, 10, 10, 10, 2);
    cell = app->relief->cell;
    box = componentRect(*app, *leaf);
    app->componentSelection.ids = {leaf->id};
  }
};

TEST(ModelTabsTool, AClickBesideAPartAddsATabAndNumbersThePartUnderItsStep) {
  PartScene s;
  AppState& app = *s.app;
  // The click lies 1 mm off the right side at mid height, so a reach of 0.5 misses the part and a
  // reach of 2 finds it.
  const Vec2 right{s.box.maxX + 1, (s.box.minY + s.box.maxY) / 2};
  // A search that finds nothing within reach gives no number and records nothing.
  EXPECT_EQ(addModelTab(app, right, 0.5), -1);
  EXPECT_EQ(s.leaf->part, 0);
  EXPECT_EQ(app.doc->nextPart, 1);
  // The leaf is selected, but part 0 means no number yet, so it adds nothing to the list.
  EXPECT_TRUE(selectedPartIds(app).empty());
  EXPECT_FALSE(canUndo(*app.doc));
  EXPECT_TRUE(app.reliefUndo.modelUndo.empty());

  ASSERT_EQ(addModelTab(app, right, 2), 0);
  EXPECT_EQ(s.leaf->part, 1);
  EXPECT_EQ(app.doc->nextPart, 2);
  EXPECT_EQ(selectedPartIds(app), (std::vector<std::int64_t>{1}));
  // This reference holds only until the next add, which may move the vector's elements; the checks
  // after that index the list again.
  const ModelTab& tab = app.doc->modelTabs[0];
  EXPECT_EQ(tab.part, 1);
  // The tab sits on the outline found in the cells, which may differ from the box's edge by a
  // fraction of a cell.
  EXPECT_NEAR(tab.x, s.box.maxX, 0.3 * s.cell);
  EXPECT_NEAR(tab.dx, 1, 1e-9);
  EXPECT_NEAR(tab.dy, 0, 1e-9);
  EXPECT_EQ(tab.width, app.doc->tabWidth);
  EXPECT_EQ(tab.inward, app.doc->tabInward);
  EXPECT_EQ(tab.length, app.doc->tabLength);
  EXPECT_EQ(undoLabel(*app.doc), "Add tab");
  EXPECT_EQ(app.doc->undoSteps.size(), 1u);
  // Giving the leaf its number changes the model too, hence one entry here beside the document's
  // step.
  EXPECT_EQ(app.reliefUndo.modelUndo.size(), 1u);
  EXPECT_TRUE(app.doc->changed);

  // A numbered part takes one document step per tab and keeps its number.
  ASSERT_EQ(addModelTab(app, {s.box.minX - 1, (s.box.minY + s.box.maxY) / 2}, 2), 1);
  EXPECT_EQ(app.doc->modelTabs[1].part, 1);
  EXPECT_NEAR(app.doc->modelTabs[1].dx, -1, 1e-9);
  EXPECT_EQ(app.doc->undoSteps.size(), 2u);
  EXPECT_EQ(app.reliefUndo.modelUndo.size(), 1u);
  EXPECT_EQ(app.doc->nextPart, 2);

  // Undo takes the tab back with the step.
  undo(*app.doc);
  EXPECT_EQ(app.doc->modelTabs.size(), 1u);
}

TEST(ModelTabsTool, OnlySelectedPartsOfTheCurrentSheetTakeTabs) {
  PartScene s;
  AppState& app = *s.app;
  const Vec2 right{s.box.maxX + 1, (s.box.minY + s.box.maxY) / 2};
  s.leaf->sheet = 2;  // the second sheet
  // The leaf is still selected, so its sheet alone is the reason for the refusal; in the next
  // check it is the empty selection alone.
  EXPECT_EQ(addModelTab(app, right, 2), -1);
  s.leaf->sheet = 0;
  app.componentSelection.ids.clear();
  EXPECT_EQ(addModelTab(app, right, 2), -1);
  EXPECT_TRUE(app.doc->modelTabs.empty());
  // A refused click must not use up a part number.
  EXPECT_EQ(s.leaf->part, 0);
}

TEST(ModelTabsTool, OutlinesPicksAndHandles) {
  AppStateRef ref = test::commandApp(100, 100, rsLow);
  AppState& app = *ref;
  app.doc->tabWidth = 6;
  // The direction has length 2 on purpose: the outline below is still 12 long, so it is brought to
  // unit length before use.
  ModelTab wide = toolTab(50, 50, 2, 0);
  wide.width = 0;  // the default
  // Without a direction the outline shrinks to four copies of the tab's point, yet the tab stays
  // listed, which keeps the indices in step with the document's list.
  ModelTab still = toolTab(20, 20, 0, 0);
  ModelTab elsewhere = toolTab(80, 80, 1, 0);
  elsewhere.sheet = 1;
  app.doc->modelTabs = {wide, still, elsewhere};
  const std::vector<TabOutline> outlines = modelTabOutlines(app);
  ASSERT_EQ(outlines.size(), 2u);
  EXPECT_EQ(outlines[0].index, 0);
  EXPECT_EQ(outlines[0].points, (std::vector<Vec2>{{48, 47}, {60, 47}, {60, 53}, {48, 53}}));
  EXPECT_EQ(outlines[1].index, 1);
  for (const Vec2 p : outlines[1].points) EXPECT_EQ(p, (Vec2{20, 20}));
  EXPECT_LT(outlines[0].zBottom, outlines[0].zTop);

  EXPECT_EQ(pickModelTab(app, {55, 51}, 0), 0);   // inside
  // Half the width is 3, so 8 - 3 = 5 is within the reach of 6, while 10 - 3 = 7 on the next line
  // is not.
  EXPECT_EQ(pickModelTab(app, {50, 58}, 6), 0);   // 8 from its point, less half the width
  EXPECT_EQ(pickModelTab(app, {50, 60}, 6), -1);  // 7 away
  EXPECT_EQ(pickModelTab(app, {80, 80}, 6), -1);  // another sheet's tab

  const std::vector<TabHandle> handles = modelTabHandles(app, 0, 1);
  ASSERT_EQ(handles.size(), 12u);
  EXPECT_EQ(handles[0].point, (Vec2{48, 47}));
  EXPECT_EQ(handles[4].point, (Vec2{60, 50}));
  // Position in the list and handle index differ from here on: after the eight size handles, entry
  // 8 carries index 10. Its point is the corner (48, 47) moved out by the margin of 1 on both
  // axes.
  EXPECT_EQ(handles[8].index, 10);
  EXPECT_EQ(handles[8].point, (Vec2{47, 46}));
  EXPECT_EQ(handles[10].point, (Vec2{61, 54}));
  EXPECT_TRUE(modelTabHandles(app, 3, 1).empty());

  // The bottom side of a two-sided job sees every outline through the side flip, still
  // anticlockwise, and picks at the mirrored point.
  JobSetup job = app.doc->job;
  job.doubleSided = true;
  test::setCommandJob(app, job);
  app.doc->activeSide = 1;
  const Affine2 flip = flipSideTransform(app.doc->job);
  const std::vector<TabOutline> bottom = modelTabOutlines(app);
  ASSERT_EQ(bottom.size(), 2u);
  double area = 0;
  // Adds up the cross products of neighbouring corners, which is twice the signed area and
  // positive for an anticlockwise ring. Mirroring alone would reverse the order and make it
  // negative. The ring may start at another corner, so each point is looked for among all the
  // mirrored ones.
  for (std::size_t i = 0; i < 4; ++i) {
    const Vec2 a = bottom[0].points[i], b = bottom[0].points[(i + 1) % 4];
    area += a.x * b.y - b.x * a.y;
    bool mirrored = false;
    for (const Vec2 q : outlines[0].points) {
      const Vec2 m = applyAffine(flip, q);
      mirrored = mirrored || (std::abs(m.x - a.x) < 1e-9 && std::abs(m.y - a.y) < 1e-9);
    }
    EXPECT_TRUE(mirrored) << i;
  }
  EXPECT_GT(area, 0);
  EXPECT_EQ(pickModelTab(app, applyAffine(flip, {55, 51}), 0), 0);
}

TEST(ModelTabsTool, AngleSnapping) {
  struct Case {
    bool shift, ctrl;
    double snapped;
  };
  // With both keys down Shift wins: 22 becomes 15, as with Shift alone.
  for (const Case& c : {Case{false, false, 22}, Case{true, false, 15}, Case{false, true, 20},
                        Case{true, true, 15}}) {
    EXPECT_DOUBLE_EQ(snapAngle(22, c.shift, c.ctrl), c.snapped);
    const double a = 22 * std::numbers::pi / 180;
    // The press is 2 from the centre and the pointer 1, so the result can depend on directions
    // only.
    EXPECT_NEAR(dragAngle({1, 1}, {3, 1}, {1 + std::cos(a), 1 + std::sin(a)}, c.shift, c.ctrl),
                c.snapped, 1e-9);
  }
  // Half turns come out as +180 and not -180, here from a start at 0 degrees and below from one at
  // -90.
  EXPECT_NEAR(dragAngle({0, 0}, {1, 0}, {-1, 0}, false, false), 180, 1e-9);
  EXPECT_NEAR(dragAngle({0, 0}, {0, -1}, {0, 1}, false, false), 180, 1e-9);
}

// Tab 0 at (50, 50) facing +x in an empty 100 x 100 job: its free run is the 50 mm to the
// stock's edge.
TEST(ModelTabsTool, HandleDragsResizeAndTurnWithinTheirLimits) {
  AppStateRef ref = test::commandApp(100, 100, rsLow);
  AppState& app = *ref;
  app.doc->modelTabs = {toolTab(50, 50, 1, 0)};
  EXPECT_DOUBLE_EQ(modelTabReach(app, app.doc->modelTabs[0]), 50);
  struct Case {
    std::int64_t handle;
    Vec2 pointer;
    bool shift, ctrl;
    double width, inward, length, angle;
  };
  // Lengths are the pointer's distance ahead of the tab's point: 99.6 gives 49.6, past 50 - 0.5,
  // and becomes 0, while 99.4 stays 49.4. The width is twice the distance from the tab's axis,
  // which keeps the tab centred: 53.44 gives 2 x 3.44 = 6.88, rounded to 6.9.
  const Case cases[] = {
      {4, {99.6, 50}, false, false, 8, 2, 0, 0},      // at the free run less 0.5: automatic
      {4, {99.4, 77}, false, false, 8, 2, 49.4, 0},   // an edge middle keeps the width
      {4, {80.04, 50}, false, false, 8, 2, 30, 0},    // rounded to 0.1
      {4, {50.1, 50}, false, false, 8, 2, 0.5, 0},    // at least 0.5
      {2, {60, -150}, false, false, 200, 2, 10, 0},   // width at most 200
      {2, {60, 50.1}, false, false, 0.5, 2, 10, 0},   // and at least 0.5
      {6, {55, 53.44}, false, false, 6.9, 2, 10, 0},  // the top middle sets the width only
      {3, {-100, 50}, false, false, 8, 100, 10, 0},   // inward at most 100
      {3, {60, 50}, false, false, 8, 0, 10, 0},       // and at least 0
      {0, {46.96, 46}, false, false, 8, 3, 10, 0},    // a corner behind: inward and width
      {10, {0, 0}, false, false, 8, 2, 10, 0},        // replaced below by turns
  };
  for (const Case& c : cases) {
    if (c.handle == 10) continue;
    beginTabDrag(app, 0, c.handle);
    dragTabHandle(app, 0, {50, 50}, c.pointer, c.shift, c.ctrl);
    const ModelTab& t = app.doc->modelTabs[0];
    EXPECT_NEAR(t.width, c.width, 1e-9) << c.handle << " " << c.pointer.x << "," << c.pointer.y;
    EXPECT_NEAR(t.inward, c.inward, 1e-9) << c.handle << " " << c.pointer.x << "," << c.pointer.y;
    EXPECT_NEAR(t.length, c.length, 1e-9) << c.handle << " " << c.pointer.x << "," << c.pointer.y;
    // Puts the starting tab back, or the sizes of one row would carry over into the next.
    app.doc->modelTabs = {toolTab(50, 50, 1, 0)};
  }
  // Turns: 22 degrees about the tab's point, snapped, then limited to -89..89.
  struct Turn {
    double degrees;
    bool shift, ctrl;
    double angle;
  };
  for (const Turn& turn :
       {Turn{22, false, false, 22}, Turn{22, true, false, 15}, Turn{22, false, true, 20},
        Turn{22, true, true, 15}, Turn{120, false, false, 89}, Turn{-95, false, false, -89}}) {
    app.doc->modelTabs = {toolTab(50, 50, 1, 0)};
    beginTabDrag(app, 0, 11);
    const double a = turn.degrees * std::numbers::pi / 180;
    // The press lies on the tab's axis, 10 from its point, and the pointer on the circle of that
    // radius, so the angle between them is exactly the row's degrees.
    dragTabHandle(app, 0, {60, 50}, {50 + 10 * std::cos(a), 50 + 10 * std::sin(a)}, turn.shift,
                  turn.ctrl);
    EXPECT_DOUBLE_EQ(app.doc->modelTabs[0].angle, turn.angle) << turn.degrees;
  }
}

// A press on a handle records nothing; the drag's first change records one step, labelled by
// the handle.
TEST(ModelTabsTool, AHandleDragRecordsOneStepAtItsFirstChange) {
  AppStateRef ref = test::commandApp(100, 100, rsLow);
  AppState& app = *ref;
  app.doc->modelTabs = {toolTab(50, 50, 1, 0)};
  const std::vector<ModelTab> before = app.doc->modelTabs;
  beginTabDrag(app, 0, 4);
  EXPECT_EQ(app.componentSelection.selectedModelTab, 0);
  EXPECT_EQ(app.componentSelection.tabHandle, 4);
  dragTabHandle(app, 0, {60, 50}, {60, 50}, false, false);  // the length it has
  EXPECT_FALSE(canUndo(*app.doc));
  dragTabHandle(app, 0, {60, 50}, {70, 50}, false, false);
  dragTabHandle(app, 0, {60, 50}, {75, 50}, false, false);
  // Measured from the tab's point, 75 - 50 = 25; the move through 70 leaves no trace and no second
  // step.
  EXPECT_EQ(app.doc->modelTabs[0].length, 25);
  ASSERT_EQ(app.doc->undoSteps.size(), 1u);
  EXPECT_EQ(undoLabel(*app.doc), "Resize tab");
  // Two presses without a drag: neither may add a step.
  beginTabDrag(app, 0, 12);
  beginTabDrag(app, 0, 8);
  EXPECT_EQ(app.doc->undoSteps.size(), 1u);
  beginTabDrag(app, 0, 12);
  // A quarter turn, held at the limit of 89; it still changes the tab, so a second step follows.
  dragTabHandle(app, 0, {60, 50}, {50, 60}, false, false);
  EXPECT_EQ(undoLabel(*app.doc), "Turn tab");
  undo(*app.doc);
  undo(*app.doc);
  // The whole list is compared, so both length and angle must be back after the two undos.
  EXPECT_EQ(app.doc->modelTabs, before);
  beginTabDrag(app, 5, 4);  // out of range: nothing
  EXPECT_EQ(app.componentSelection.selectedModelTab, 0);
}

TEST(ModelTabsTool, DeleteKeepsTheSelectionOnItsTab) {
  AppStateRef ref = test::commandApp(100, 100, rsLow);
  AppState& app = *ref;
  app.doc->modelTabs = {toolTab(10, 10, 1, 0), toolTab(20, 20, 1, 0), toolTab(30, 30, 1, 0)};
  app.componentSelection.selectedModelTab = 2;
  deleteModelTab(app, 0);
  // The selected tab is the one at x 30; with an earlier entry gone it moves from index 2 to 1,
  // and the selection moves with it.
  EXPECT_EQ(app.componentSelection.selectedModelTab, 1);
  EXPECT_EQ(undoLabel(*app.doc), "Delete tab");
  deleteModelTab(app, 1);
  // Deleting the selected tab itself leaves none selected, rather than passing the selection to a
  // neighbour.
  EXPECT_EQ(app.componentSelection.selectedModelTab, -1);
  deleteModelTab(app, 5);
  deleteModelTab(app, -1);
  ASSERT_EQ(app.doc->modelTabs.size(), 1u);
  EXPECT_EQ(app.doc->modelTabs[0].x, 20);
  // Two deletions, two steps: the indices 5 and -1 are out of range and record nothing.
  EXPECT_EQ(app.doc->undoSteps.size(), 2u);
}

TEST(ModelTabsTool, ASlideFollowsThePartsOutline) {
  PartScene s;
  AppState& app = *s.app;
  ASSERT_EQ(addModelTab(app, {s.box.maxX + 1, s.box.minY + 3}, 2), 0);
  const std::size_t steps = app.doc->undoSteps.size();
  // The pointer is 4 mm above the middle of the top side, so the tab leaves the right side and
  // turns to face +y.
  slideModelTab(app, 0, {(s.box.minX + s.box.maxX) / 2, s.box.maxY + 4});
  const ModelTab& tab = app.doc->modelTabs[0];
  EXPECT_NEAR(tab.y, s.box.maxY, 0.3 * s.cell);
  EXPECT_NEAR(tab.dy, 1, 1e-9);
  EXPECT_EQ(app.doc->undoSteps.size(), steps);  // the view records "Move tab"
  slideModelTab(app, 4, {0, 0});
}

TEST(PlaceTabs, ReplacesTheTabsOfThePartsInScope) {
  PartScene s;
  AppState& app = *s.app;
  EXPECT_FALSE(placeModelTabs(*test::commandApp(100, 100, rsLow), 4));
  const ComponentRef other = test::commandLeaf(*app.relief, 40, 40, 8, 8, 2);
  other->part = 7;
  // The number 7 was written by hand, so the counter is moved past it; the unnumbered leaf then
  // gets 8.
  app.doc->nextPart = 8;
  ModelTab kept = toolTab(1, 1, 1, 0);
  kept.part = 7;
  app.doc->modelTabs = {kept};
  // A length of 0 stands for automatic and must reach the placed tabs unchanged.
  app.doc->tabLength = 0;
  ASSERT_TRUE(placeModelTabs(app, 3));
  EXPECT_EQ(s.leaf->part, 8);
  EXPECT_EQ(undoLabel(*app.doc), "Place tabs");
  // The tab of part 7 stays, as that part is not selected, and three new ones follow it: 1 + 3 =
  // 4.
  ASSERT_EQ(app.doc->modelTabs.size(), 4u);
  EXPECT_EQ(app.doc->modelTabs[0], kept);
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(app.doc->modelTabs[i].part, 8);
    EXPECT_EQ(app.doc->modelTabs[i].length, 0);
    EXPECT_EQ(app.doc->modelTabs[i].width, app.doc->tabWidth);
  }
  // Twice: only the second set; with nothing selected every part of the sheet.
  ASSERT_TRUE(placeModelTabs(app, 2));
  EXPECT_EQ(app.doc->modelTabs.size(), 3u);
  app.componentSelection.ids.clear();
  app.componentSelection.primary = 0;
  ASSERT_TRUE(placeModelTabs(app, 1));
  // One tab for each of the two parts; with part 7 now in scope, its old tab is replaced as well.
  ASSERT_EQ(app.doc->modelTabs.size(), 2u);
  EXPECT_EQ(app.doc->modelTabs[0].part, 8);
  EXPECT_EQ(app.doc->modelTabs[1].part, 7);
  // The parts come in the order the leaves were made, not sorted by number.
  EXPECT_EQ(tabParts(app), (std::vector<std::int64_t>{8, 7}));
}

TEST(PlaceTabs, WithoutAModelItSaysSoAndRecordsNothing) {
  AppStateRef ref = test::commandApp(100, 100, rsLow);
  // The relief is there but holds no parts, unlike the job above that was never synced.
  syncRelief(*ref);
  EXPECT_FALSE(placeModelTabs(*ref, 4));
  EXPECT_EQ(ref->statusMessage, "There is no 3D model to put tabs on");
  EXPECT_FALSE(canUndo(*ref->doc));
}

}  // namespace
}  // namespace torlen
