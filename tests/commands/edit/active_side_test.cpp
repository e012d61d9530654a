// Switching sides on the undo table's two-sided project, whose top part has a twin on the bottom.
#include <gtest/gtest.h>

#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "document/selection.h"
#include "relief/edit/edit.h"
#include "relief/relief.h"
#include "support/undo_table.h"

namespace torlen {
namespace {

// Makes the last id the primary one. An empty list gives primary 0, which stands for no component.
void pickSideComponents(AppState& app, std::vector<std::int64_t> ids) {
  app.componentSelection.ids = ids;
  app.componentSelection.primary = ids.empty() ? 0 : ids.back();
}

TEST(ActiveSide, TwinsOfTheSelectedComponentsBecomeTheSelection) {
  struct Case {
    const char* name;
    // The group has its own id, so here the selection names the group and the twin has to be found
    // through its member.
    bool groupPartWithMasked;  // select a group holding the part instead of the part
    bool pickPart;             // else the component without a part number
    bool twinSelected;
  };
  const Case cases[] = {
      {"a part", false, true, true},
      {"a group whose member has a twin", true, true, true},
      {"a component without a part", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::UndoFixtureIds ids;
    AppStateRef appRef = test::undoTableApp(ids);
    AppState& app = *appRef;
    const ReliefRef top = app.relief;
    std::int64_t picked = c.pickPart ? ids.part : ids.masked;
    if (c.groupPartWithMasked) picked = groupComponents(*top, {ids.part, ids.masked}, "Pair")->id;
    pickSideComponents(app, {picked});
    // A vector and a toolpath are selected as well, so the switch can be seen to clear both.
    selectByIds(*app.doc, std::vector<std::int64_t>{ids.path});
    app.command.selectedToolpathId = 7;

    setActiveSide(app, 1);
    EXPECT_EQ(app.doc->activeSide, 1);
    // The live relief is the same object as the entry for the active side. Switching changes which
    // one app.relief points to, and the top relief stays in its own slot.
    EXPECT_EQ(app.relief, app.sideReliefs[1]);
    EXPECT_EQ(app.sideReliefs[0], top);
    EXPECT_NE(app.relief, top);
    EXPECT_FALSE(anySelected(*app.doc));
    EXPECT_EQ(app.command.selectedToolpathId, 0);
    EXPECT_EQ(app.statusMessage, "Editing the bottom side");
    if (c.twinSelected) {
      EXPECT_EQ(app.componentSelection.ids, std::vector<std::int64_t>{ids.bottomTwin});
      EXPECT_EQ(app.componentSelection.primary, ids.bottomTwin);
    } else {
      // Without a part number nothing links the component to the other side, so the selection ends
      // up empty with primary 0.
      EXPECT_TRUE(app.componentSelection.ids.empty());
      EXPECT_EQ(app.componentSelection.primary, 0);
    }

    // And back: the top part is the twin of the bottom one.
    setActiveSide(app, 0);
    EXPECT_EQ(app.relief, top);
    EXPECT_EQ(app.statusMessage, "Editing the top side");
    if (c.twinSelected) {
      // The way back follows the twin's part number and so finds the part itself. In the group
      // case the selection is now the member, not the group that was picked first.
      EXPECT_EQ(app.componentSelection.ids, std::vector<std::int64_t>{ids.part});
    }
  }
}

TEST(ActiveSide, TheSideInUseChangesNothing) {
  test::UndoFixtureIds ids;
  AppStateRef appRef = test::undoTableApp(ids);
  AppState& app = *appRef;
  setActiveSide(app, 1);
  // Side 1 is already in use, while 2 and 99 name neither of the two sides. In each case the
  // relief, both selections and the status text must stay as they were.
  for (const std::int64_t side : {1, 2, 99}) {
    pickSideComponents(app, {ids.bottomTwin});
    selectByIds(*app.doc, std::vector<std::int64_t>{ids.path});
    // Cleared first, so a message from this call would show up.
    app.statusMessage.clear();
    const ReliefRef live = app.relief;
    setActiveSide(app, side);
    EXPECT_EQ(app.doc->activeSide, 1) << side;
    EXPECT_EQ(app.relief, live) << side;
    EXPECT_EQ(app.componentSelection.ids, std::vector<std::int64_t>{ids.bottomTwin}) << side;
    EXPECT_TRUE(anySelected(*app.doc)) << side;
    EXPECT_EQ(app.statusMessage, "") << side;
  }
}

TEST(ActiveSide, AFadeTiltPreviewIsPutBackBeforeTheSwitch) {
  test::UndoFixtureIds ids;
  AppStateRef appRef = test::undoTableApp(ids);
  AppState& app = *appRef;
  // The part's own grid and base height are kept here, since the preview below replaces both.
  const ComponentRef part = findComponent(*app.relief, ids.part);
  const HeightGridRef original = part->field;
  const double originalBase = part->baseHeight;
  ComponentPreview& preview = app.componentDialogs.fadeTilt;
  preview.ids = {part->id};
  // The saved entry lines up with the id above it and holds what is needed to put that component
  // back: grid, mask, cell position and base height.
  preview.saved = {{part->field, part->mask, part->cellX, part->cellY, part->baseHeight}};
  preview.grids = {newHeightGrid(part->field->w, part->field->h, {part->field->ox, part->field->oy},
                                 part->field->cell, 9)};
  preview.key = "fade";
  // From here the top part wears the preview, as it would with the form open. If the switch did
  // not restore it first, the trial heights would stay behind in the top relief.
  part->field = preview.grids[0];
  part->baseHeight = 4;

  setActiveSide(app, 1);
  // Expects the very grid the part had before, and an empty id list shows that the preview has
  // ended.
  EXPECT_EQ(part->field, original);
  EXPECT_EQ(part->baseHeight, originalBase);
  EXPECT_TRUE(app.componentDialogs.fadeTilt.ids.empty());
  EXPECT_EQ(app.doc->activeSide, 1);
}

}  // namespace
}  // namespace torlen
