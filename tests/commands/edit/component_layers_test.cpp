/*
 * Checks how the selection and the editing modes are brought into line after the document or the
 * active form changes. Layers and sheets are copied onto components as a hidden flag, hidden or
 * foreign items leave the selection, and ids without a component are pruned in a separate call.
 * The tests change layers, sheets or the active form by hand and then call the matching sync
 * function, because the stored state follows only when that call is made. When the primary
 * component is dropped, the last remaining id takes its place, or 0 when none is left.
 */
#include <gtest/gtest.h>

#include "commands/command_fixtures.h"
#include "commands/edit/edit.h"
#include "document/object_edit.h"
#include "document/sheets.h"
#include "support/undo_table.h"

namespace torlen {
namespace {

TEST(SyncComponentLayers, HiddenLayersAndOtherSheetsHideAndDeselect) {
  test::UndoFixtureIds ids;
  AppStateRef appRef = test::undoTableApp(ids);
  AppState& app = *appRef;
  Document& doc = *app.doc;
  const ComponentRef masked = findComponent(*app.relief, ids.masked);
  const ComponentRef part = findComponent(*app.relief, ids.part);
  const ComponentRef group = findComponent(*app.relief, ids.componentGroup);
  masked->layerId = 999;               // no such layer: follows the first one
  group->layerId = doc.layers[1]->id;  // the hidden layer
  // The primary component is the group on the hidden layer, so the sync has to drop it and choose
  // another.
  app.componentSelection = {{ids.masked, ids.componentGroup, ids.part}, ids.componentGroup};
  EXPECT_TRUE(syncComponentLayers(app));
  EXPECT_EQ(part->layerId, doc.activeLayer);
  EXPECT_EQ(part->sheet, 1);
  EXPECT_FALSE(part->hidden);
  EXPECT_FALSE(masked->hidden);
  EXPECT_TRUE(group->hidden);
  // Only the visibility follows the first layer; the unknown id itself is kept.
  EXPECT_EQ(masked->layerId, 999);
  EXPECT_EQ(app.componentSelection.ids, (std::vector<std::int64_t>{ids.masked, ids.part}));
  // The last id still in the list becomes primary.
  EXPECT_EQ(app.componentSelection.primary, ids.part);
  // The bottom relief follows too.
  EXPECT_EQ(findComponent(*app.sideReliefs[1], ids.bottomLeaf)->sheet, 1);

  // Hides both: the part is on this layer, and the masked component falls back to it because layer
  // 999 does not exist.
  doc.layers[0]->visible = false;
  syncComponentLayers(app);
  EXPECT_TRUE(masked->hidden);
  EXPECT_TRUE(part->hidden);
  EXPECT_TRUE(app.componentSelection.ids.empty());
  EXPECT_EQ(app.componentSelection.primary, 0);

  doc.layers[0]->visible = true;
  // The layer is visible again, so the sheet alone hides the part. Components number their sheets
  // from 1, and sheet 1 is the active one here.
  part->sheet = 2;
  syncComponentLayers(app);
  EXPECT_TRUE(part->hidden);
  EXPECT_FALSE(masked->hidden);
  // The argument counts from 0, so 1 activates the second sheet. That is number 2 on a component,
  // and the two components trade visibility.
  activateSheet(doc, 1);
  syncComponentLayers(app);
  EXPECT_FALSE(part->hidden);
  EXPECT_TRUE(masked->hidden);
}

TEST(SyncSelectionToSheet, OtherSheetsAndSidesLeaveTheSelection) {
  test::UndoFixtureIds ids;
  AppStateRef appRef = test::undoTableApp(ids);
  AppState& app = *appRef;
  Document& doc = *app.doc;
  DocObjectPtr back = test::undoTablePath({{1, 1}, {2, 2}}, false);
  addObject(doc, back);
  back->side = 1;
  DocObjectPtr second = test::undoTablePath({{1, 1}, {3, 2}}, false);
  addObject(doc, second);
  // Objects count sheets from 0, so this one is on the second sheet and must be deselected while
  // the first is active.
  second->sheet = 1;
  for (const DocObjectPtr& o : doc.objects) o->selected = true;
  findComponent(*app.relief, ids.part)->sheet = 2;
  app.componentSelection = {{ids.masked, 12345, ids.part}, ids.part};
  syncSelectionToSheet(app);
  EXPECT_FALSE(back->selected);
  EXPECT_FALSE(second->selected);
  EXPECT_TRUE(doc.objects.front()->selected);
  // Ids no longer in the relief stay.
  EXPECT_EQ(app.componentSelection.ids, (std::vector<std::int64_t>{ids.masked, 12345}));
  // The replacement for the primary is simply the last id left, even though no component has it.
  // Removing such ids is the job of pruneComponentRefs.
  EXPECT_EQ(app.componentSelection.primary, 12345);
  // Without a relief no component can be selected, so even the unknown id goes.
  app.relief.reset();
  syncSelectionToSheet(app);
  EXPECT_TRUE(app.componentSelection.ids.empty());
}

TEST(EndPositionEditing, ModesEndWhenTheirFormIsLeft) {
  struct Case {
    FeatureKey form;
    bool tabsStay, leadsStay;
  };
  // Profile keeps both modes, laser cutting keeps only the tabs, and Pocket or no form at all ends
  // both.
  for (const Case c : {Case{fkProfile, true, true}, Case{fkLaserCut, true, false},
                       Case{fkPocket, false, false}, Case{fkNone, false, false}}) {
    AppStateRef app = test::commandApp(100, 50);
    app->command.editingTabs = app->command.editingLeads = true;
    // Any index other than -1 will do, as -1 means that no tab is selected.
    app->command.selectedTab = app->command.selectedLead = 2;
    app->dock.activeFeature = c.form;
    endPositionEditing(*app);
    EXPECT_EQ(app->command.editingTabs, c.tabsStay) << int(c.form);
    EXPECT_EQ(app->command.selectedTab, c.tabsStay ? 2 : -1);
    EXPECT_EQ(app->command.editingLeads, c.leadsStay) << int(c.form);
  }
}

TEST(ResetFormPicks, APickModeEndsWhenItsFormIsNotTheActiveTool) {
  struct Case {
    FeatureKey form;
    bool cornersStay, crossingsStay;
  };
  // Each pick mode belongs to one form, so the form of one mode must still end the other.
  for (const Case c : {Case{fkMoulding, true, false}, Case{fkRope, false, true},
                       Case{fkProfile, false, false}, Case{fkNone, false, false}}) {
    AppStateRef app = test::commandApp(100, 50);
    app->pointer.mouldingCornerPick = app->pointer.ropeCrossingPick = true;
    app->dock.activeFeature = c.form;
    resetFormPicks(*app);
    EXPECT_EQ(app->pointer.mouldingCornerPick, c.cornersStay) << int(c.form);
    EXPECT_EQ(app->pointer.ropeCrossingPick, c.crossingsStay) << int(c.form);
  }
}

TEST(PruneComponentRefs, IdsOfComponentsThatAreGoneAreDropped) {
  test::UndoFixtureIds ids;
  AppStateRef appRef = test::undoTableApp(ids);
  AppState& app = *appRef;
  // A component inside a group counts as much as one at the top.
  app.componentSelection = {{ids.member, 12345, ids.part}, 12345};
  // Ids are held in three places: the selection, the view and the pointer. One that still exists
  // must survive and one that is gone must become 0.
  app.view.pickedComponent = ids.part;
  app.pointer.primaryComponent = 777;
  pruneComponentRefs(app);
  EXPECT_EQ(app.componentSelection.ids, (std::vector<std::int64_t>{ids.member, ids.part}));
  EXPECT_EQ(app.componentSelection.primary, ids.part);
  EXPECT_EQ(app.view.pickedComponent, ids.part);
  EXPECT_EQ(app.pointer.primaryComponent, 0);

  // A primary that still exists is left alone, although it is not the last id in the list.
  app.componentSelection.primary = ids.member;
  pruneComponentRefs(app);
  EXPECT_EQ(app.componentSelection.primary, ids.member);

  app.relief.reset();
  pruneComponentRefs(app);
  EXPECT_TRUE(app.componentSelection.ids.empty());
  EXPECT_EQ(app.componentSelection.primary, 0);
  EXPECT_EQ(app.view.pickedComponent, 0);
}

}  // namespace
}  // namespace torlen
