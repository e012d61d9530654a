/*
 * Starts toolpath calculations, pumps frames until the queue is idle, and checks what reached the
 * document and what the user was told. The common path is to store toolpaths in a scene, call
 * recalculateToolpaths, interfere while the jobs run, then let runCalcFrames collect the results.
 * Stopped jobs are checked against a copy of the toolpath taken beforehand. Further tests cover
 * the spoilboard choice, recalculation after changed preferences, a failed recovery of an
 * autosave, and the batch size of the rest simulation.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/calc/calc.h"
#include "commands/files/files.h"
#include "commands/toolpaths/calc_scene.h"
#include "commands/workers_phase.h"
#include "document/sheets.h"
#include "document/stock.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using test::CalcScene;

// What a stopped job must leave exactly as it was.
struct KeptToolpath {
  std::vector<Move> moves;
  std::string params;
  std::int64_t sourceHash = 0;
  std::int64_t needsCalc = 0;
  std::array<float, 3> color{};

  // Copies values instead of keeping the pointer, because a job that wrongly wrote into the same
  // object would otherwise change both sides of the comparison. The parameters are compared as
  // dumped text.
  explicit KeptToolpath(const Toolpath& t)
      : moves(t.moves),
        params(t.params.get().dump()),
        sourceHash(t.sourceHash),
        needsCalc(t.needsCalc),
        color(t.color) {}
  bool operator==(const KeptToolpath&) const = default;
};

// A pocket over a 400 x 300 mm rectangle at a 0.5 mm stepover: long enough to be caught running.
struct LongJobScene : CalcScene {
  DocObjectPtr large;
  // Replaces the base scene's app with one whose sheet holds the large rectangle (10 + 400 = 410
  // of 420 mm). The new app has its own document, tools and form, so the tool and the small square
  // are set up again as well.
  LongJobScene() {
    app = test::commandApp(420, 320);
    ToolPtr mill = newTool("End mill", tkEndMill, 6);
    mill->id = 1;
    mill->stepover = 0.5;
    mill->passDepth = 2;
    app->tools = {mill};
    app->toolpathForm = startingToolpathParams();
    app->toolpathForm.rest = false;
    app->toolpathForm.pocket.cutDepth = 2;
    large = addSquare({10, 10}, 400, 300);
    square = addSquare({20, 20}, 40, 30);
  }
};

TEST(WorkersPhase, SourceMovedWhileCalculatingStopsItsJob) {
  LongJobScene scene;
  const ToolpathPtr pocket = scene.addStoredToolpath(scene.large, fmPocket, "Pocket 2");
  const KeptToolpath before(*pocket);
  ASSERT_TRUE(recalculateToolpaths(*scene.app, false, false, {}));
  EXPECT_EQ(scene.app->calcQueue.calcLabel, "1 toolpath(s)");
  // A second start is refused while this one runs.
  EXPECT_FALSE(recalculateToolpaths(*scene.app, false, false, {}));
  EXPECT_EQ(scene.app->statusMessage, "Still calculating 1 toolpath(s); please wait");
  // Moves the left edge from x = 10 to 20 while the job runs on the old outline. The result would
  // no longer fit its source, so it has to be thrown away.
  scene.large->path = test::commandPolygon({{20, 10}, {410, 10}, {410, 310}, {20, 310}});
  ASSERT_TRUE(scene.runCalcFrames());
  EXPECT_EQ(scene.app->statusMessage,
            "Stopped calculating Pocket 2: its vectors or model changed meanwhile");
  EXPECT_EQ(scene.app->calcQueue.calcReason, "changed while calculating");
  ASSERT_EQ(scene.app->doc->toolpaths.size(), 1u);
  // The very same object must still be in place, and its contents must match the copy taken before
  // the start.
  EXPECT_EQ(scene.app->doc->toolpaths[0], pocket);
  EXPECT_TRUE(KeptToolpath(*pocket) == before);
}

TEST(WorkersPhase, EditsStopNothingWhileAProjectLoads) {
  CalcScene scene;
  const ToolpathPtr profile = scene.addStoredToolpath(scene.square, fmProfile, "Profile 1");
  // Set before the start: this purpose is what makes the running jobs tolerate the edit below,
  // which would otherwise stop them as in the test above.
  scene.app->calcQueue.calcPurpose = "load";
  ASSERT_TRUE(recalculateToolpaths(*scene.app, true, false, {}));
  scene.square->path = test::commandPolygon({{22, 20}, {60, 20}, {60, 50}, {22, 50}});
  ASSERT_TRUE(scene.runCalcFrames());
  ASSERT_EQ(scene.app->doc->toolpaths.size(), 1u);
  EXPECT_FALSE(scene.app->doc->toolpaths[0]->moves.empty());
  // Compared by id, which holds whether the result is stored in the old object or in a new one.
  EXPECT_EQ(scene.app->doc->toolpaths[0]->id, profile->id);
  EXPECT_TRUE(scene.app->calcQueue.calcPurpose.empty());
}

TEST(WorkersPhase, CancelledJobsKeepTheirToolpaths) {
  CalcScene scene;
  const DocObjectPtr second = scene.addSquare({65, 10}, 20, 20);
  const ToolpathPtr a = scene.addStoredToolpath(scene.square, fmProfile, "A");
  const ToolpathPtr b = scene.addStoredToolpath(second, fmProfile, "B");
  const ToolpathPtr c = scene.addStoredToolpath(second, fmPocket, "C");
  // Made-up moves, hash and flag give B contents that no calculation would produce, so any write
  // by the stopped job shows up.
  b->moves = {Move{mkRapid, 0, 0, 5}, Move{mkFeed, 1, 1, -1}};
  b->sourceHash = 77;
  b->needsCalc = 1;
  const KeptToolpath keptB(*b), keptC(*c);
  ASSERT_TRUE(recalculateToolpaths(*scene.app, false, false, {}));
  EXPECT_EQ(scene.app->calcQueue.calcLabel, "3 toolpath(s)");
  // The reason is set before the jobs are stopped, and the closing status is worded from it. Jobs
  // 1 and 2 are B and C, in document order; job 0 is left to finish and becomes the "1 other" in
  // the message.
  scene.app->calcQueue.calcReason = "cancelled";
  stopCalcJob(*scene.app, 1);
  stopCalcJob(*scene.app, 2);
  ASSERT_TRUE(scene.runCalcFrames());
  EXPECT_EQ(scene.app->statusMessage,
            "Calculation cancelled: B, C; 1 other toolpath(s) calculated");
  ASSERT_EQ(scene.app->doc->toolpaths.size(), 3u);
  EXPECT_FALSE(scene.app->doc->toolpaths[0]->moves.empty());
  EXPECT_EQ(scene.app->doc->toolpaths[1], b);
  EXPECT_EQ(scene.app->doc->toolpaths[2], c);
  EXPECT_TRUE(KeptToolpath(*b) == keptB);
  EXPECT_TRUE(KeptToolpath(*c) == keptC);
}

TEST(WorkersPhase, ResultsWithoutCutsAndErrors) {
  CalcScene scene;
  // A 2 x 2 mm square leaves the pocket nothing to cut. Both toolpaths are reported in one status
  // line and once more in the message box, and neither gets any moves.
  const DocObjectPtr tiny = scene.addSquare({70, 60}, 2, 2);
  scene.addStoredToolpath(tiny, fmPocket, "Pocket 1");
  scene.addStoredToolpath(tiny, fmPocket, "Pocket 2");
  ASSERT_TRUE(recalculateToolpaths(*scene.app, false, false, {}));
  ASSERT_TRUE(scene.runCalcFrames());
  EXPECT_EQ(scene.app->statusMessage, "Not recalculated: Pocket 1, Pocket 2 has nothing to cut");
  EXPECT_NE(scene.app->messageBox.text.find("they were not recalculated"), std::string::npos);
  for (const ToolpathPtr& t : scene.app->doc->toolpaths) EXPECT_TRUE(t->moves.empty());

  // An operation that refuses its settings fails with its message.
  scene.app->doc->toolpaths.clear();
  scene.app->toolpathForm.edgeForm.passes = 20000;
  scene.addStoredToolpath(scene.square, fmEdgeForm, "Edge Form 1");
  ASSERT_TRUE(recalculateToolpaths(*scene.app, false, false, {}));
  ASSERT_TRUE(scene.runCalcFrames());
  EXPECT_EQ(scene.app->statusMessage, "Toolpath failed: Passes: more than 10000 passes");
}

// An engraving inside a pocket that already went deeper has nothing left to cut: the status
// says so by name rather than as a calculation, and a save neither counts nor writes it.
TEST(WorkersPhase, RestMachiningThatLeavesNothingIsTold) {
  CalcScene scene;
  AppState& app = *scene.app;
  app.toolpathForm.pocket.cutDepth = 4;
  ASSERT_TRUE(scene.calculateFrom(scene.square, fmPocket, "Pocket 1")) << app.statusMessage;
  // Spans x 30 to 50 and y 28 to 42, inside the pocket, and the engraving's 1 mm stays above the
  // pocket's 4 mm.
  const DocObjectPtr inner = scene.addSquare({30, 28}, 20, 14);
  app.toolpathForm.engraveDepth = 1;
  const ToolpathPtr engrave = scene.addStoredToolpath(inner, fmEngrave, "Engrave 2", true);
  // Only the engraving is calculated, by its id; the pocket keeps the result it already has.
  ASSERT_TRUE(recalculateToolpaths(app, false, false, {engrave->id}));
  ASSERT_TRUE(scene.runCalcFrames());
  EXPECT_EQ(app.statusMessage, "Engrave 2: nothing left to cut (rest machining)");
  ASSERT_EQ(app.doc->toolpaths.size(), 2u);
  // Read from the document again, since the pointer from before the calculation need not be the
  // stored result.
  const ToolpathPtr stored = app.doc->toolpaths[1];
  EXPECT_TRUE(stored->restEmptied);
  EXPECT_TRUE(stored->moves.empty());
  EXPECT_EQ(toolpathsWritten(currentToolpaths(app)),
            std::vector<ToolpathPtr>{app.doc->toolpaths[0]});
}

TEST(WorkersPhase, SummaryAndSpoilboardQuestion) {
  CalcScene scene;
  scene.app->toolpathForm.profile.cutDepth = 20;  // below the 18 mm material
  const ToolpathPtr deep = scene.addStoredToolpath(scene.square, fmProfile, "Deep");
  ASSERT_TRUE(recalculateToolpaths(*scene.app, false, false, {}));
  ASSERT_TRUE(scene.runCalcFrames());
  // The message ends in the elapsed time, which differs from run to run, so rfind at position 0
  // compares just its start.
  EXPECT_EQ(scene.app->statusMessage.rfind("Calculated 1 toolpath(s) in ", 0), 0u)
      << scene.app->statusMessage;
  const std::string ids = std::to_string(deep->id);
  // The prompt's actions carry the toolpath ids as text, and spoilboardActionIds turns that text
  // back into numbers when the user answers.
  EXPECT_EQ(scene.app->confirmPrompt.confirmAction, "spoil-cut:" + ids);
  ASSERT_EQ(scene.app->confirmPrompt.cancelAction, "spoil-stop:" + ids);

  const double bottom = stockBottomZ(sheetJobSetup(*scene.app->doc, 0));
  const ToolpathPtr stored = scene.app->doc->toolpaths[0];
  const std::vector<Move> moves = stored->moves;
  // Cutting on records the choice and leaves the moves as they are, without a new calculation.
  // Stopping, tried next on the same toolpath, edits the stored moves in place so that none goes
  // below the material bottom.
  setSpoilboardChoice(*scene.app, spoilboardActionIds(ids), sbCut);
  EXPECT_EQ(stored->moves, moves);
  EXPECT_EQ(stored->spoilBoard, sbCut);
  EXPECT_FALSE(scene.app->calcQueue.calcRunning);
  EXPECT_EQ(scene.app->statusMessage, "Cutting into the spoilboard as programmed");
  setSpoilboardChoice(*scene.app, spoilboardActionIds(ids), sbStop);
  EXPECT_EQ(stored->spoilBoard, sbStop);
  EXPECT_EQ(measureSpoilboardCut(*scene.app, *stored), 0);
  for (const Move& m : stored->moves) EXPECT_GE(m.z, bottom - 1e-9);
  EXPECT_EQ(scene.app->statusMessage, "Stopped at the material bottom");
}

TEST(WorkersPhase, SpoilboardActionIdsAreStrict) {
  struct Case {
    const char* list;
    std::vector<std::int64_t> ids;
  };
  // An entry counts only if the whole of it is a plain decimal integer that fits 64 bits, and bad
  // entries are skipped without ending the list. So a leading space, a plus sign, hex, an exponent
  // or a decimal point drops the entry, as does a number of twenty nines, while -3 and the largest
  // 64-bit value pass.
  const Case cases[] = {
      {"12,15", {12, 15}},
      {"", {}},
      {"12,,x,15", {12, 15}},
      {" 12,0x10,1e3,+4,7.0,9", {9}},
      {"99999999999999999999,-3", {-3}},
      {"9223372036854775807", {9223372036854775807}},
  };
  for (const Case& c : cases) EXPECT_EQ(spoilboardActionIds(c.list), c.ids) << c.list;
}

TEST(WorkersPhase, MovePreferencesRecalculateOnceIdle) {
  CalcScene scene;
  watchMovePreferences(*scene.app);  // the first call only takes the copy
  scene.app->settings.pathOpt.fitArcs = false;
  watchMovePreferences(*scene.app);  // no toolpaths: only the copy changes
  EXPECT_FALSE(scene.app->calcQueue.calcRunning);
  EXPECT_FALSE(scene.app->calcQueue.seenMovePreferences.fitArcs);

  scene.addStoredToolpath(scene.square, fmProfile, "Profile 1");
  ASSERT_TRUE(recalculateToolpaths(*scene.app, false, false, {}));
  scene.app->settings.pathOpt.gap = 3;
  watchMovePreferences(*scene.app);  // calculating: nothing starts
  // The copy still holds the old gap of 2. Had it been updated during the calculation, the next
  // idle call would see no difference and the change would be lost.
  EXPECT_EQ(scene.app->calcQueue.seenMovePreferences.gap, 2);
  ASSERT_TRUE(scene.runCalcFrames());
  watchMovePreferences(*scene.app);
  EXPECT_TRUE(scene.app->calcQueue.calcRunning);
  EXPECT_EQ(scene.app->statusMessage,
            "Recalculating the toolpaths with the new toolpath move preferences");
  // Lets the job that was just started finish before the scene goes away.
  ASSERT_TRUE(scene.runCalcFrames());
}

TEST(WorkersPhase, FailedRecoveryKeepsTheAutosaveFile) {
  CalcScene scene;
  test::TempDir dir;
  scene.app->settingsDir = dir.path().string();
  const std::string pid = std::to_string(static_cast<long long>(getpid()));
  const std::filesystem::path own = dir / ("autosave-" + pid + ".torlen");
  // Three bytes that are no project, so reading the autosave must fail.
  test::writeFile(own, Bytes{'n', 'o', 't'});
  // The state an opening project would have set; the loop below waits for the workers to clear it.
  scene.app->calcQueue.openPending = true;
  scene.app->calcQueue.recoverySource = "/home/me/job.torlen";
  postProjectRead(*scene.app, own.string());
  // Bounded at 60000 rounds of at least 1 ms, so a worker that never answers fails the test after
  // about a minute or more instead of hanging it.
  for (int i = 0; i < 60000 && scene.app->calcQueue.openPending; ++i) {
    pollWorkers(*scene.app, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(scene.app->calcQueue.openPending);
  const std::string kept = "autosave-" + pid + "-unreadable.torlen";
  // The file is renamed, not deleted: the old name is gone and the same folder holds the
  // "-unreadable" one.
  EXPECT_FALSE(std::filesystem::exists(own));
  EXPECT_TRUE(std::filesystem::exists(dir / kept));
  EXPECT_EQ(scene.app->statusMessage.rfind("Recovery failed: autosave-" + pid + ".torlen: ", 0), 0u)
      << scene.app->statusMessage;
  EXPECT_NE(scene.app->statusMessage.find("; the autosave file was kept as " + kept),
            std::string::npos);
  EXPECT_TRUE(scene.app->calcQueue.recoverySource.empty());
}

TEST(RestSimBatch, FollowsTheMeasuredRate) {
  struct Case {
    std::int64_t batch, moves;
    double ms, budget;
    std::int64_t want;
  };
  // The batch is the measured rate times the budget, then limited. 2000 moves in 40 ms are 50 per
  // ms, and 6 ms of that are 300. 2000 in 2 ms with 8 ms to spend would be 8000, but doubling
  // stops at 4000. 10 in 50 ms would be about 1, raised to 64.
  const Case cases[] = {
      {2000, 2000, 2, 8, 4000},    // grows at most twofold
      {2000, 2000, 40, 6, 300},    // slows to the budget
      {2000, 100, 0.01, 6, 4000},  // under 0.05 ms counts as 0.05
      {10, 10, 50, 6, 64},         // never below 64
      {2000, 0, 5, 6, 2000},       // nothing measured keeps the batch
  };
  for (const Case& c : cases)
    EXPECT_EQ(nextRestSimBatch(c.batch, c.moves, c.ms, c.budget), c.want) << c.ms;
  // Half of a 16 ms frame is 8. Half of 4 ms is 2, raised to 6, and half of 500 ms is 250, cut to
  // 40. With the last argument false, or a share of 0, the budget is the minimum of 6.
  EXPECT_EQ(restSimBudget(0.5, 16, true), 8);
  EXPECT_EQ(restSimBudget(0.5, 4, true), 6);
  EXPECT_EQ(restSimBudget(0.5, 500, true), 40);
  EXPECT_EQ(restSimBudget(0.5, 16, false), 6);
  EXPECT_EQ(restSimBudget(0, 16, true), 6);
}

}  // namespace
}  // namespace torlen
