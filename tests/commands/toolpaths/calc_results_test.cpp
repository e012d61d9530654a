/*
 * Checks what happens after a toolpath calculation: the status line and message box, the depth cut
 * into the spoilboard and the question asked about it, and the storing or dropping of results.
 * Most tests put toolpaths with hand-written moves into a CalcScene document and call one
 * reporting step directly, while others run calculateNow through the scene. The steps share the
 * app's command state: toolpath ids wait in spoilboardCheckIds until askSpoilboard turns them into
 * a prompt and empties the list. Measured depths are remembered by movesRevision, so a test that
 * edits moves must also change the revision.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/toolpaths/calc_scene.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "document/sheets.h"
#include "document/stock.h"
#include "state/app/app.h"
#include "toolpaths/toolpath.h"

namespace torlen {
namespace {

using test::CalcScene;

// A toolpath of the scene's document that dives to z: home, a rapid down, a feed across.
ToolpathPtr addDivingToolpath(CalcScene& scene, const std::string& name, std::int64_t id,
                              double z) {
  // The deepest point is the end of the first feed, which is also the start of the second, so the
  // cut depth is the stock bottom minus z. The revision comes from the id (12 gives 1200), so
  // toolpaths with different ids start with different revisions.
  ToolpathPtr t = newToolpath(name, "Profile", newTool("End mill", tkEndMill, 6));
  t->id = id;
  t->moves = {Move{mkRapid, 0, 0, z + 5}, Move{mkFeed, 10, 0, z}, Move{mkFeed, 20, 0, 2}};
  t->movesRevision = static_cast<std::uint64_t>(id) * 100;
  scene.app->doc->toolpaths.push_back(t);
  return t;
}

TEST(CalcResults, SummaryFigures) {
  CalcScene scene;
  const std::vector<ToolpathPtr> three = {newToolpath("A", "Profile", nullptr),
                                          newToolpath("B", "Profile", nullptr),
                                          newToolpath("C", "Profile", nullptr)};
  // The time is shown with two decimals but kept in full: 1.234 s reads 1.23 and is stored as 1234
  // ms. The machining time that follows in the text is not fixed here, so only the start of the
  // message is compared.
  reportCalculated(*scene.app, three, 1.234);
  EXPECT_EQ(
      scene.app->statusMessage.rfind("Calculated 3 toolpath(s) in 1.23 s, machining time ", 0), 0u)
      << scene.app->statusMessage;
  EXPECT_DOUBLE_EQ(scene.app->command.lastCalcMs, 1234);
  reportCalculated(*scene.app, std::vector<ToolpathPtr>{three[0]}, 0.5);
  EXPECT_EQ(scene.app->statusMessage.rfind("Calculated 1 toolpath(s) in 0.50 s", 0), 0u);

  // Those rest machining emptied are named after the summary; alone, they are all it says.
  for (const ToolpathPtr& t : {three[1], three[2]}) t->restEmptied = true;
  // The count still includes the emptied toolpaths: three are reported although B and C have
  // nothing to cut.
  reportCalculated(*scene.app, three, 0.5);
  EXPECT_TRUE(scene.app->statusMessage.starts_with("Calculated 3 toolpath(s) in 0.50 s"));
  EXPECT_TRUE(scene.app->statusMessage.ends_with("; B, C: nothing left to cut (rest machining)"))
      << scene.app->statusMessage;
  reportCalculated(*scene.app, std::vector<ToolpathPtr>{three[1]}, 0.5);
  EXPECT_EQ(scene.app->statusMessage, "B: nothing left to cut (rest machining)");
}

TEST(CalcResults, NoCutsMessages) {
  CalcScene scene;
  ToolpathParams a = startingToolpathParams();
  a.name = "Pocket 1";
  ToolpathParams b = a;
  b.name = "Pocket 2";
  // This sentence is common to the messages for new and for recalculated toolpaths. The tool name
  // in it comes from the scene's library.
  const std::string w =
      "The tool (End mill) may be too big to fit the shapes or the model, or the depths may "
      "leave nothing to cut. ";
  // The last argument selects the wording: false speaks of toolpaths that were not made, true of
  // existing ones that keep their earlier cuts.
  reportNoCuts(*scene.app, std::vector<ToolpathParams>{a, b}, false);
  EXPECT_EQ(scene.app->statusMessage, "No toolpath made: Pocket 1, Pocket 2 has nothing to cut");
  EXPECT_EQ(scene.app->messageBox.title, "No toolpath made");
  EXPECT_EQ(scene.app->messageBox.text,
            "There is nothing to cut, so no toolpath was made. " + w +
                "Pick a smaller tool or change the settings, then calculate again.");
  // Each message is read (OK) before the next: a message does not replace an unread one.
  closeMessageBox(*scene.app);
  reportNoCuts(*scene.app, std::vector<ToolpathParams>{a}, true);
  EXPECT_EQ(scene.app->statusMessage, "Not recalculated: Pocket 1 has nothing to cut");
  EXPECT_EQ(scene.app->messageBox.text,
            "There is nothing to cut in Pocket 1, so it was not recalculated and keeps its earlier "
            "cuts. " +
                w +
                "Edit the toolpath to pick a smaller tool or change the settings, then calculate "
                "again.");
  closeMessageBox(*scene.app);
  // With more than one name the sentence changes to the plural, "they were not recalculated".
  reportNoCuts(*scene.app, std::vector<ToolpathParams>{a, b}, true);
  EXPECT_NE(scene.app->messageBox.text.find(
                "they were not recalculated and keep their earlier cuts. The tool (End mill)"),
            std::string::npos);
  closeMessageBox(*scene.app);
  // An empty library names the default tool, never reads past its end.
  scene.app->tools.clear();
  reportNoCuts(*scene.app, std::vector<ToolpathParams>{a}, false);
  EXPECT_NE(scene.app->messageBox.text.find("The tool (End Mill 6mm)"), std::string::npos);
}

TEST(CalcResults, SpoilboardDepthAndQuestion) {
  CalcScene scene;
  const double bottom = stockBottomZ(sheetJobSetup(*scene.app->doc, 0));  // -18
  const ToolpathPtr exact = addDivingToolpath(scene, "Exact", 10, bottom);
  // 5e-7 below the bottom counts as no cut, so rounding in the moves does not raise the question.
  const ToolpathPtr hair = addDivingToolpath(scene, "Hair", 11, bottom - 5e-7);
  const ToolpathPtr a = addDivingToolpath(scene, "A", 12, bottom - 0.2);
  const ToolpathPtr b = addDivingToolpath(scene, "B", 15, bottom - 0.7);
  EXPECT_EQ(measureSpoilboardCut(*scene.app, *exact), 0);
  EXPECT_EQ(measureSpoilboardCut(*scene.app, *hair), 0);
  EXPECT_NEAR(measureSpoilboardCut(*scene.app, *a), 0.2, 1e-9);
  // The rapid down does not count; a feed that starts low and rises counts with its start.
  a->moves = {Move{mkRapid, 0, 0, bottom - 3}, Move{mkFeed, 10, 0, 0}};
  // The moves were edited in place, so without a new revision the depth remembered for the earlier
  // moves, 0.2, would be given again.
  a->movesRevision += 1;
  EXPECT_NEAR(measureSpoilboardCut(*scene.app, *a), 3, 1e-9);
  // Here both the dive and the climb are rapids, and the feed runs from 0 to -1, well above the
  // bottom at -18. The depth is therefore 0.
  a->moves = {Move{mkRapid, 0, 0, bottom - 3}, Move{mkRapid, 5, 0, 0}, Move{mkFeed, 10, 0, -1}};
  a->movesRevision += 1;
  EXPECT_EQ(measureSpoilboardCut(*scene.app, *a), 0);
  // Puts back a cut 0.2 below the bottom, so that A and B are the toolpaths the prompt has to
  // name.
  a->moves = {Move{mkRapid, 0, 0, 0}, Move{mkFeed, 10, 0, bottom - 0.2}};
  a->movesRevision += 1;

  // Toolpath 10 only touches the bottom and 99 does not exist, so both drop out. That leaves 12
  // and 15, and the message gives the deeper cut of the two, 0.7 mm.
  scene.app->command.spoilboardCheckIds = {10, 12, 15, 99};
  askSpoilboard(*scene.app);
  EXPECT_TRUE(scene.app->command.spoilboardCheckIds.empty());
  // A reference, so the check at the end of the test reads the second prompt through the same
  // name.
  const ConfirmPromptState& prompt = scene.app->confirmPrompt;
  EXPECT_EQ(prompt.title, "Cut into the spoilboard?");
  EXPECT_EQ(prompt.message.rfind("2 toolpaths (A, B) cut up to 0.7 mm below the bottom of the "
                                 "material, into the spoilboard. Cut into",
                                 0),
            0u)
      << prompt.message;
  // The ids travel inside the action text, so either answer applies to exactly the toolpaths the
  // question named.
  EXPECT_EQ(prompt.confirmAction, "spoil-cut:12,15");
  EXPECT_EQ(prompt.cancelAction, "spoil-stop:12,15");
  EXPECT_EQ(prompt.confirmLabel, "Cut into the spoilboard");
  EXPECT_EQ(prompt.cancelLabel, "Stop at the material bottom");

  // One toolpath in an inch job; a made choice is never asked about.
  JobSetup job = scene.app->doc->job;
  job.units = unInches;
  test::setCommandJob(*scene.app, job);
  // B now has its choice stored, so only A is left to ask about, although both ids are queued
  // again.
  b->spoilBoard = sbCut;
  // Moves stay in millimetres in an inch job and only the message converts: 0.5 / 25.4 is 0.0197,
  // shown as 0.02 in.
  a->moves.back().z = bottom - 0.5;
  a->movesRevision += 1;
  scene.app->command.spoilboardCheckIds = {12, 15};
  askSpoilboard(*scene.app);
  EXPECT_EQ(prompt.message.rfind("A cuts 0.02 in below", 0), 0u) << prompt.message;
}

TEST(CalcResults, DepthCacheFollowsTheMovesRevisionNotTheStorage) {
  CalcScene scene;
  const double bottom = stockBottomZ(sheetJobSetup(*scene.app->doc, 0));
  const ToolpathPtr t = addDivingToolpath(scene, "T", 12, bottom - 0.2);
  EXPECT_NEAR(measureSpoilboardCut(*scene.app, *t), 0.2, 1e-9);
  // Same storage and count, new content: the revision tells.
  t->moves[1].z = bottom - 1;
  t->movesRevision += 1;
  EXPECT_NEAR(measureSpoilboardCut(*scene.app, *t), 1, 1e-9);
  // Another toolpath of the same id in the same place of the list is measured anew.
  const ToolpathPtr replaced = addDivingToolpath(scene, "T", 12, bottom - 0.4);
  // The helper gives id 12 the revision 1200 again, which the first toolpath also had. 7777 is new
  // for this id, so the depth has to come from the new moves.
  replaced->movesRevision = 7777;
  EXPECT_NEAR(measureSpoilboardCut(*scene.app, *replaced), 0.4, 1e-9);
}

TEST(CalcResults, CalculateNowStoresAndAsks) {
  CalcScene scene;
  // 20 mm in 18 mm of material goes 2 mm into the spoilboard, which is what brings up the prompt
  // checked at the end.
  scene.app->toolpathForm.profile.cutDepth = 20;  // below the 18 mm material
  const ToolpathPtr made = scene.calculateFrom(scene.square, fmProfile, "Profile 1");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(scene.app->doc->toolpaths.size(), 1u);
  EXPECT_TRUE(hasCuts(*made));
  EXPECT_EQ(made->params.get()["name"], "Profile 1");
  EXPECT_EQ(made->needsCalc, 0);
  // The stored hash equals one computed afresh from the document, so the new toolpath does not
  // count as changed since its calculation.
  EXPECT_EQ(made->sourceHash, toolpathSourceHash(*scene.app, *made, 0));
  EXPECT_EQ(scene.app->statusMessage.rfind("Calculated 1 toolpath(s) in ", 0), 0u);
  EXPECT_EQ(scene.app->confirmPrompt.confirmAction, "spoil-cut:" + std::to_string(made->id));
  EXPECT_TRUE(scene.app->command.spoilboardCheckIds.empty());
}

TEST(CalcResults, NothingToCutStoresNothing) {
  CalcScene scene;
  const DocObjectPtr tiny = scene.addSquare({70, 60}, 2, 2);  // smaller than the pocket tool
  // The cutter has to stay inside a pocket's outline, and a 6 mm mill does not fit into a 2 mm
  // square.
  EXPECT_EQ(scene.calculateFrom(tiny, fmPocket, "Pocket 1"), nullptr);
  EXPECT_TRUE(scene.app->doc->toolpaths.empty());
  EXPECT_EQ(scene.app->statusMessage, "No toolpath made: Pocket 1 has nothing to cut");
}

TEST(CalcResults, CalculateNowWaitsForTheWorker) {
  CalcScene scene;
  // The flag is set by hand and no worker runs, so the refusal does not depend on timing.
  scene.app->calcQueue.calcRunning = true;
  scene.app->calcQueue.calcLabel = "2 toolpath(s)";
  // This id stands for the run in progress. The refused call must leave it alone, as that run
  // still needs its list.
  scene.app->command.replacedToolpathIds = {44};
  EXPECT_EQ(scene.calculateFrom(scene.square, fmProfile, "Profile 1"), nullptr);
  EXPECT_EQ(scene.app->statusMessage, "Still calculating 2 toolpath(s); please wait");
  EXPECT_TRUE(scene.app->doc->toolpaths.empty());
  EXPECT_EQ(scene.app->command.replacedToolpathIds, std::vector<std::int64_t>{44});
}

TEST(CalcResults, DroppedResultChangesNothing) {
  CalcScene scene;
  const ToolpathPtr kept = addDivingToolpath(scene, "Kept", 12, -30);
  const std::string before = kept->params.get().dump();
  scene.app->command.replacedToolpathIds = {50};
  // The result is addressed to toolpath 50, which is listed as replaced, so it must be dropped. It
  // must not be appended or written into Kept, and its cut to -30 must not queue a spoilboard
  // question.
  CalcOp op;
  op.kind = fmProfile;
  op.params = scene.app->toolpathForm;
  op.toolpathId = 50;  // taken out earlier in this run
  ToolpathPtr result = newToolpath("Late", "Profile", newTool("End mill", tkEndMill, 6));
  result->moves = {Move{mkFeed, 0, 0, -30}};
  EXPECT_FALSE(storeCalcResult(*scene.app, op, std::vector<ToolpathPtr>{result}));
  EXPECT_EQ(scene.app->doc->toolpaths, std::vector<ToolpathPtr>{kept});
  EXPECT_EQ(kept->params.get().dump(), before);
  EXPECT_TRUE(scene.app->command.spoilboardCheckIds.empty());
  // An empty result stores nothing either and reports false as well.
  EXPECT_FALSE(storeCalcResult(*scene.app, op, std::vector<ToolpathPtr>{}));
}

}  // namespace
}  // namespace torlen
