/*
 * Checks resizing, moving and mirroring of components through the size and box the app reports,
 * the cell positions and the undo list. The fixture makes one cell equal 1 mm, so sizes in
 * millimetres and in cells are the same numbers. Most cases build a fresh fixture, so an undo
 * count of one or none belongs to the single command just run. The last test ends with a two-sided
 * job, where a mirrored copy must also reach the other side and the tabs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../command_fixtures.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "support/undo_table.h"

namespace torlen {
namespace {

// A job of 1 mm cells with a flat component of 100 x 50 cells, 10 mm high, selected.
struct SizeFixture {
  // Declared ahead of the reference below, which is bound to what it points to.
  AppStateRef appRef = test::commandApp(600, 600, rsLow);
  AppState& app = *appRef;
  ComponentRef c;
  SizeFixture() {
    // Has to come before the relief is used to make the component.
    syncRelief(app);
    Relief& relief = *app.relief;
    EXPECT_DOUBLE_EQ(relief.cell, 1);
    c = test::commandLeaf(relief, 50, 60, 100, 50);
    std::fill(c->field->data.begin(), c->field->data.end(), 10.0f);
    app.componentSelection.ids = {c->id};
    app.componentSelection.primary = c->id;
  }
};

TEST(ComponentSize, WidthWithProportionsScalesDepthAndWithProportionalHeightTheHeight) {
  struct Case {
    bool proportionalHeight;
    ComponentSize3D expected;
  };
  // Only the width is asked for: 100 to 200 doubles it, so depth goes from 50 to 100. Height goes
  // from 10 to 20 only with proportional height.
  for (const Case& k : {Case{false, {200, 100, 10}}, Case{true, {200, 100, 20}}}) {
    SizeFixture f;
    const ComponentSize3D before = selectionSize3D(f.app);
    ASSERT_NEAR(before.width, 100, 1e-9);
    ASSERT_NEAR(before.depth, 50, 1e-9);
    ASSERT_NEAR(before.height, 10, 1e-6);
    setComponentSize(f.app, {f.c->id}, {200, 0, 0}, true, 1, k.proportionalHeight);
    const ComponentSize3D after = selectionSize3D(f.app);
    EXPECT_NEAR(after.width, k.expected.width, 1e-9);
    EXPECT_NEAR(after.depth, k.expected.depth, 1e-9);
    EXPECT_NEAR(after.height, k.expected.height, 1e-4);
    EXPECT_EQ(f.app.reliefUndo.modelUndo.size(), 1u);
    // The bottom left anchor stays put.
    ComponentBox box;
    computeComponentBox(f.app, box);
    EXPECT_NEAR(box.minX, 50 + f.app.relief->ox, 1e-9);
    EXPECT_NEAR(box.minY, 60 + f.app.relief->oy, 1e-9);
  }
}

TEST(ComponentSize, RequestsThatCannotBeHeldRecordNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The first size is the one the component already has, so there is nothing to record; the others
  // hold a value that is not finite.
  for (const ComponentSize3D& size : {ComponentSize3D{100, 50, 10}, ComponentSize3D{nan, 0, 0},
                                      ComponentSize3D{0, inf, 0}, ComponentSize3D{0, 0, nan}}) {
    SizeFixture f;
    setComponentSize(f.app, {f.c->id}, size, false, 0, false);
    EXPECT_TRUE(f.app.reliefUndo.modelUndo.empty());
    EXPECT_EQ(f.c->field->w, 100);
  }
  SizeFixture f;
  // A zero leaves that dimension as it is, hence the 50 cells of depth in the message.
  setComponentSize(f.app, {f.c->id}, {1e9, 0, 0}, false, 0, false);
  EXPECT_TRUE(f.app.reliefUndo.modelUndo.empty());
  EXPECT_EQ(f.c->field->w, 100);
  EXPECT_EQ(f.app.statusMessage,
            "Set component size failed: the component would be too large (1000000000 x 50 cells)");
}

TEST(ComponentSize, MoveToPlacesTheAnchorAndByADistanceInWholeCells) {
  SizeFixture f;
  const double ox = f.app.relief->ox, oy = f.app.relief->oy;
  // Anchor 8 is the top right corner: 300 - 100 gives cell 200 and 300 - 50 gives cell 250.
  moveComponentsTo(f.app, {f.c->id}, {ox + 300, oy + 300, false, 8});
  EXPECT_EQ(f.c->cellX, 200);
  EXPECT_EQ(f.c->cellY, 250);
  // -2.5 cells round away from zero to -3, so 200 becomes 197; 1.4 rounds to 1, so 250 becomes
  // 251.
  moveComponentsTo(f.app, {f.c->id}, {-2.5, 1.4, true, 0});
  EXPECT_EQ(f.c->cellX, 197);
  EXPECT_EQ(f.c->cellY, 251);
}

TEST(ComponentSize, MirrorAboutItsCentreKeepsTheBoxAndACopyIsNamedSelectedTwinnedAndTabbed) {
  for (const std::int64_t flip : {0, 1, 2}) {
    SizeFixture f;
    f.c->cellX = 51;  // an odd offset, so that rounding comes into it
    ComponentBox before;
    computeComponentBox(f.app, before);
    mirrorComponents(f.app, {f.c->id}, flip, 0, false);
    ComponentBox after;
    computeComponentBox(f.app, after);
    const double cell = f.app.relief->cell;
    // The mirrored box has to land on whole cells, so it may be off by up to one.
    EXPECT_NEAR(after.minX, before.minX, cell + 1e-9) << flip;
    EXPECT_NEAR(after.maxY, before.maxY, cell + 1e-9) << flip;
    EXPECT_EQ(f.app.reliefUndo.modelUndo.size(), 1u);
  }

  test::UndoFixtureIds ids;
  AppStateRef appRef = test::undoTableApp(ids);
  AppState& app = *appRef;
  const std::size_t tabs = app.doc->modelTabs.size();
  const std::size_t bottom = reliefOfSide(app, 1)->components.size();
  mirrorComponents(app, {ids.part}, 0, 1, true);
  const std::vector<std::int64_t> selected = selectedComponentIds(app);
  ASSERT_EQ(selected.size(), 1u);
  const ComponentRef copy = findComponent(*app.relief, selected[0]);
  EXPECT_EQ(copy->name, "Leaf (mirrored)");
  // The copy gets a part number of its own, so it is linked to its own new twin and not to the
  // original's.
  EXPECT_NE(copy->part, ids.partNumber);
  EXPECT_TRUE(findComponent(*app.relief, ids.part));
  EXPECT_EQ(reliefOfSide(app, 1)->components.size(), bottom + 1);
  // The tabs all sit on the mirrored part, so copying them doubles the count.
  EXPECT_EQ(app.doc->modelTabs.size(), 2 * tabs);
}

}  // namespace
}  // namespace torlen
