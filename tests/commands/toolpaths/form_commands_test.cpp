/*
 * Checks the commands behind the toolpath form: placing tabs and leads, reversing a rail or
 * profile, saving a toolpath without calculating it, and starting calculations. A test fills
 * app.toolpathForm, selects vectors by id and calls a command, then reads the form, the document
 * and the status message. Calculations run in the background: their results reach the document
 * only while runCalcFrames polls, so whatever a test does before that call happens with the job
 * still pending. Undo is checked by comparing the project's JSON before and after.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/calc/calc.h"
#include "commands/calc/calc_status.h"
#include "commands/toolpaths/calc_scene.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "document/projectjson/project_json.h"
#include "document/selection.h"
#include "document/undo.h"
#include "geometry/path/path_build.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// Two closed squares selected in the Profile form.
struct TabScene : test::CalcScene {
  DocObjectPtr second = addSquare({70, 20}, 20, 20);
  // The base class has already added its square when second is created, so both ids exist here.
  // setTabPositions and editLeadPositions take no form kind, so the scene sets the selection and
  // the open form for them.
  TabScene() {
    const std::vector<std::int64_t> ids = {square->id, second->id};
    selectByIds(*app->doc, ids);
    app->dock.activeFeature = static_cast<FeatureKey>(fmProfile);
  }
};

TEST(FormCommandsTest, TabPositionsByHand) {
  TabScene scene;
  AppState& app = *scene.app;
  // A reference into the form, so each check below sees what the commands changed without fetching
  // it again.
  TabSettings& tabs = app.toolpathForm.profile.tabs;
  tabs.count = 3;
  setTabPositions(app);
  EXPECT_TRUE(tabs.enabled && tabs.manual && app.command.editingTabs);
  std::vector<std::pair<std::int64_t, double>> got;
  for (const TabPosition& p : tabs.positions) got.emplace_back(p.id, p.t);
  const std::int64_t a = scene.square->id, b = scene.second->id;
  // Each vector is divided into three equal parts with a tab in the middle of each: (i + 0.5) / 3
  // gives 1/6, 1/2 and 5/6. The first vector's tabs all come before the second's.
  const std::vector<std::pair<std::int64_t, double>> want = {{a, 1.0 / 6}, {a, 0.5}, {a, 5.0 / 6},
                                                             {b, 1.0 / 6}, {b, 0.5}, {b, 5.0 / 6}};
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].first, want[i].first);
    EXPECT_NEAR(got[i].second, want[i].second, 1e-12);
  }
  // A second press keeps a dragged tab where it was dragged.
  tabs.positions[0].t = 0.9;
  setTabPositions(app);
  // Still six, not twelve: vectors that already have tabs get no new ones.
  EXPECT_EQ(tabs.positions.size(), 6u);
  EXPECT_EQ(tabs.positions[0].t, 0.9);

  // Going back to automatic drops the hand-placed positions and also ends the editing mode.
  automaticTabs(app);
  EXPECT_FALSE(tabs.manual || app.command.editingTabs);
  EXPECT_TRUE(tabs.positions.empty());
  // A count of 0 still gives one tab, in the middle of each vector.
  tabs.count = 0;
  setTabPositions(app);
  ASSERT_EQ(tabs.positions.size(), 2u);
  EXPECT_EQ(tabs.positions[0].t, 0.5);
}

TEST(FormCommandsTest, LeadEntriesOnlyForVectorsWithoutOne) {
  TabScene scene;
  AppState& app = *scene.app;
  std::vector<LeadPosition>& leads = app.toolpathForm.profile.lead.positions;
  // Only the second square has an entry. It must keep its place and values, while the first
  // square's entry is added after it, although that square comes first in the selection.
  leads = {{scene.second->id, 0.25, 0.5}};
  // Tabs and leads are not edited at the same time, so starting on the leads has to switch this
  // off.
  app.command.editingTabs = true;
  editLeadPositions(app);
  ASSERT_EQ(leads.size(), 2u);
  EXPECT_EQ(leads[0].in, 0.25);
  EXPECT_EQ(leads[1].id, scene.square->id);
  EXPECT_EQ(leads[1].in, 0);
  EXPECT_TRUE(app.command.editingLeads);
  EXPECT_FALSE(app.command.editingTabs);
  automaticLeads(app);
  EXPECT_TRUE(leads.empty());
  EXPECT_FALSE(app.command.editingLeads);
}

TEST(FormCommandsTest, ReverseRailOrProfile) {
  test::CalcScene scene;
  AppState& app = *scene.app;
  Document& doc = *app.doc;
  // One vector: the selection message, no undo step.
  selectByIds(doc, std::vector<std::int64_t>{scene.square->id});
  // The scene may already hold undo steps, so the checks count from here instead of from zero.
  const std::size_t steps = doc.undoSteps.size();
  reverseRailOrProfile(app, true);
  EXPECT_EQ(app.statusMessage,
            "Select the drive rail(s), then the profile vector last (Shift-click)");
  EXPECT_EQ(doc.undoSteps.size(), steps);

  // A group as the profile: its nested group's path reverses, its text stays.
  auto inner = std::make_shared<DocObject>();
  inner->kind = okGroup;
  auto leaf = std::make_shared<DocObject>();
  leaf->path = test::commandPolygon({{0, 0}, {5, 0}, {5, 5}}, false);
  inner->children = {leaf};
  auto text = std::make_shared<DocObject>();
  text->kind = okText;
  text->outlines = {test::commandPolygon({{0, 0}, {1, 0}, {1, 1}})};
  auto group = std::make_shared<DocObject>();
  group->kind = okGroup;
  group->id = doc.nextId++;
  group->children = {inner, text};
  doc.objects.push_back(group);
  const Path rail = scene.square->path;
  const Path textBefore = text->outlines[0];
  // The group is listed last, which makes it the profile; the square before it is the drive rail.
  selectByIds(doc, std::vector<std::int64_t>{scene.square->id, group->id});
  // Taken after the group was added, since that push made no undo step and undoing would not
  // remove it.
  const std::string before = documentToJson(doc).dump();
  reverseRailOrProfile(app, true);
  EXPECT_EQ(doc.undoSteps.size(), steps + 1);
  EXPECT_EQ(doc.undoSteps.back().label, "Reverse profile");
  ASSERT_EQ(leaf->path.verts.size(), 3u);
  // The path ran (0, 0), (5, 0), (5, 5), so reversed it starts at (5, 5). The same leaf pointer
  // sees the change because the object is edited in place.
  EXPECT_EQ(leaf->path.verts[0].p.x, 5);
  EXPECT_EQ(leaf->path.verts[0].p.y, 5);
  EXPECT_EQ(text->outlines[0].verts.size(), textBefore.verts.size());
  EXPECT_EQ(text->outlines[0].verts[1].p.x, textBefore.verts[1].p.x);
  EXPECT_EQ(scene.square->path.verts[1].p.x, rail.verts[1].p.x);  // the rail stays

  reverseRailOrProfile(app, false);
  ASSERT_EQ(doc.undoSteps.size(), steps + 2);
  EXPECT_EQ(doc.undoSteps.back().label, "Reverse rail");
  // The square's second vertex had y = 20 and its third y = 50. After the reversal the second has
  // 50, whether or not the start vertex is kept.
  EXPECT_EQ(scene.square->path.verts[1].p.y, rail.verts[2].p.y);
  // One undo for each reversal, the rail first and then the profile, must bring back exactly the
  // saved document.
  undo(doc);
  undo(doc);
  EXPECT_EQ(documentToJson(doc).dump(), before);
}

TEST(FormCommandsTest, ClosedVectorKinds) {
  test::CalcScene scene;
  AppState& app = *scene.app;
  for (FormKind k : {fmPocket, fmVCarve, fmPrismCarve, fmInlay, fmLaserFill})
    EXPECT_TRUE(usesClosedVectors(app, k)) << int(k);
  // Roughing and texture are on this list only because the starting settings do not limit them to
  // vectors; the settings changed below move both to the other answer.
  for (FormKind k : {fmProfile, fmDrill, fmEngrave, fmLaserCut, fmRoughing3d, fmTexture})
    EXPECT_FALSE(usesClosedVectors(app, k)) << int(k);
  app.toolpathForm.rough3d.boundary = mbVectors;
  app.toolpathForm.texture.useSelection = true;
  EXPECT_TRUE(usesClosedVectors(app, fmRoughing3d));
  EXPECT_TRUE(usesClosedVectors(app, fmTexture));
  // The roughing boundary belongs to roughing alone, so finishing still answers from its own
  // settings.
  EXPECT_FALSE(usesClosedVectors(app, fmFinishing3d));
}

TEST(FormCommandsTest, SaveForLaterMakesAnOutOfDateToolpath) {
  test::CalcScene scene;
  AppState& app = *scene.app;
  // Takes the first place in the list, so the toolpath saved next is the second and gets the
  // second palette colour.
  scene.addStoredToolpath(scene.square, fmPocket, "Pocket 1");
  selectByIds(*app.doc, std::vector<std::int64_t>{scene.square->id});
  app.toolpathForm.name = "Profile 2";
  // An id of 0 means the form edits no existing toolpath, so saving adds a new one.
  app.toolpathForm.toolpathId = 0;
  ASSERT_TRUE(saveToolpathForLater(app, fmProfile));
  ASSERT_EQ(app.doc->toolpaths.size(), 2u);
  const ToolpathPtr t = app.doc->toolpaths.back();
  EXPECT_EQ(t->name, "Profile 2");
  EXPECT_EQ(t->color, toolpathPalette[1]);
  EXPECT_TRUE(t->moves.empty());
  EXPECT_EQ(t->needsCalc, 1);
  // The mark is also written to the stored settings and not only to the object's field.
  EXPECT_EQ(t->params.get()["needsCalc"], true);
  EXPECT_EQ(t->sourceIds, std::vector<std::int64_t>{scene.square->id});
  EXPECT_EQ(app.statusMessage,
            "Saved Profile 2 without calculating it: it is out of date until it is calculated");
  // Pocket 1 has no moves either but is not counted, so missing moves alone do not make a toolpath
  // out of date.
  EXPECT_EQ(countOutOfDateToolpaths(app), 1);

  // Saved again from its form: the same toolpath, with the new settings.
  app.toolpathForm.toolpathId = t->id;
  app.toolpathForm.profile.cutDepth = 7.5;
  ASSERT_TRUE(saveToolpathForLater(app, fmProfile));
  ASSERT_EQ(app.doc->toolpaths.size(), 2u);
  // Reads the settings back from the toolpath rather than from the form, which shows that 7.5 was
  // really stored.
  const OpSettings settings = toolpathOpParams(app, *t);
  ASSERT_TRUE(settings.valid);
  EXPECT_EQ(settings.params.profile.cutDepth, 7.5);
}

TEST(FormCommandsTest, CalculateWhileCalculatingQueuesNothing) {
  test::CalcScene scene;
  AppState& app = *scene.app;
  selectByIds(*app.doc, std::vector<std::int64_t>{scene.square->id});
  app.toolpathForm.name = "Pocket 1";
  app.dock.activeFeature = static_cast<FeatureKey>(fmPocket);
  ASSERT_TRUE(calculateFromForm(app, fmPocket));
  // The running job makes a new toolpath, which has no id yet. Asking for 0 must not match it, or
  // anything without an id would look queued.
  EXPECT_TRUE(isToolpathQueued(app, 0) == false);
  // No frame has run since the first call, so that calculation still counts as running and the
  // second is refused.
  EXPECT_FALSE(calculateFromForm(app, fmPocket));
  EXPECT_EQ(app.statusMessage, "Still calculating Pocket 1; please wait");
  ASSERT_TRUE(scene.runCalcFrames());
  // One toolpath, not two: the refused request was not kept for later either.
  ASSERT_EQ(app.doc->toolpaths.size(), 1u);
  EXPECT_FALSE(app.doc->toolpaths[0]->moves.empty());
  // The results close the form and open the Preview; the 2D view shows the toolpath, as the 3D
  // view leaves toolpaths out by default.
  EXPECT_EQ(app.dock.activeFeature, fkPreview);
  EXPECT_EQ(app.view.activeView, 0);

  // Recalc from the list starts that one toolpath under its own name.
  const ToolpathPtr t = app.doc->toolpaths[0];
  ASSERT_TRUE(recalculateToolpath(app, *t));
  EXPECT_EQ(app.calcQueue.calcLabel, "Pocket 1");
  // A recalculation has a target, so its id does show as queued until the frames have run.
  EXPECT_TRUE(isToolpathQueued(app, t->id));
  ASSERT_TRUE(scene.runCalcFrames());
  EXPECT_FALSE(isToolpathQueued(app, t->id));
}

// Save for later during a calculation of the same toolpath: the running job is stopped, so its
// result, made from the old settings, does not mark the toolpath up to date.
TEST(FormCommandsTest, SaveForLaterStopsTheRunningJobOfItsToolpath) {
  test::CalcScene scene;
  AppState& app = *scene.app;
  const ToolpathPtr t = scene.addStoredToolpath(scene.square, fmPocket, "Pocket 1");
  // Starts a job with the stored pocket depth of 2. No frame runs before the save, so its result
  // cannot reach the toolpath first.
  ASSERT_TRUE(recalculateToolpath(app, *t));
  ASSERT_TRUE(isToolpathQueued(app, t->id));
  selectByIds(*app.doc, std::vector<std::int64_t>{scene.square->id});
  app.toolpathForm.name = "Pocket 1";
  app.toolpathForm.toolpathId = t->id;
  app.toolpathForm.pocket.cutDepth = 3.5;
  ASSERT_TRUE(saveToolpathForLater(app, fmPocket));
  // Gives the stopped job every chance to deliver. The moves must still be empty afterwards, and
  // the depth must be the saved 3.5 and not 2.
  ASSERT_TRUE(scene.runCalcFrames());
  ASSERT_EQ(app.doc->toolpaths.size(), 1u);
  EXPECT_TRUE(t->moves.empty());
  EXPECT_EQ(toolpathOpParams(app, *t).params.pocket.cutDepth, 3.5);
  EXPECT_EQ(t->params.get()["needsCalc"], true);
}

}  // namespace
}  // namespace torlen
