/*
 * Checks what can keep a job from starting: the machine's state, tools still to be picked, the
 * soft limits, and avoid areas on the way to the home position. The first tests call the separate
 * checks on a rig whose machine state is set by hand, and some then call startMachineJob to see
 * which refusal reaches the status message. The last test runs the whole start over a real link to
 * a simulated controller and compares the bytes that arrive there. Programs given as text go
 * through the same analysis as opened program files, so their tools and moves come from the G-code
 * itself.
 */
#include <gtest/gtest.h>

#include "machinejobs/jobbuild/jobbuild.h"
#include "machinejobs/jobfiles/program_analysis.h"
#include "machinejobs/machinejobs_rig.h"
#include "machinejobs/machineview/machineview.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "post/builtin_posts.h"
#include "post/post.h"
#include "post/post_loading.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using test::MachineRig;
using test::settleJogs;
using test::standIdleAt;

// Gives a job as if the text had been opened from a file. The 6 mm end mill is the default tool
// handed to the analysis; the library holds the tools that T words can be matched with, and may be
// empty.
MachineJob programJob(std::string_view text, std::vector<ToolPtr> library = {}) {
  ProgramAnalysisInput input;
  input.library = std::move(library);
  input.displayName = "part";
  input.defaultTool = newTool("End Mill 6mm", tkEndMill, 6);
  return analyseProgram(text, input, nullptr);
}

// An empty refusal means the job may start. The check state passes just when check mode is on;
// with it off, the same state is refused like the other ones that are not idle.
TEST(StartChecks, OnlyAnIdleMachineStarts) {
  struct Case {
    MachineState state;
    bool checkMode;
    const char* refusal;
  };
  const Case cases[] = {
      {msIdle, false, ""},
      {msCheck, true, ""},
      {msCheck, false, "Not started: the machine is check"},
      {msRun, false, "Still moving; please wait"},
      {msJog, false, "Still moving; please wait"},
      {msHome, false, "Still moving; please wait"},
      {msAlarm, false, "The machine is in alarm: unlock ($X) or home ($H) first"},
      {msHold, false, "Not started: the machine is hold"},
      {msDoor, false, "Not started: the machine is door"},
      {msSleep, false, "Not started: the machine is sleep"},
      {msTool, false, "Not started: the machine is tool"},
      {msUnknown, false, "Not started: the machine is unknown"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(startStateRefusal(c.state, c.checkMode), c.refusal) << int(c.state);
}

TEST(StartChecks, ToolsToPickBeforeAProgramFileRuns) {
  MachineRig rig;
  AppState& app = rig.app;
  standIdleAt(app, {-1, -1, -1});
  // T2 is in the library, so only cuts made with another tool number can ask for a pick.
  ToolPtr known = newTool("Two", tkEndMill, 2);
  known->toolNumber = 2;
  app.tools = {known};
  struct Case {
    const char* program;
    bool saved;
    std::vector<std::string> labels;
  };
  // The first program cuts before it names a tool, then with T3, then with T2: the first two need
  // a pick and T2 is known. In the third, T3 makes rapid moves only, and the plain T2 line, even
  // without M6, makes T2 the tool of the cut that follows.
  const Case cases[] = {
      {"G1 X1 F100\nT3 M6\nG1 X2\nT2 M6\nG1 X3\n", false, {"the first", "T3"}},
      {"G1 X1 F100\nT3 M6\nG1 X2\n", true, {}},            // a saved job's description knows them
      {"G0 X1\nT3 M6\nG0 X2\nT2\nG1 X3 F9\n", false, {}},  // rapid moves only need no tool
  };
  for (const Case& c : cases) {
    app.machine.machineJob = programJob(c.program, app.tools);
    // Text that is not empty marks the job as a saved one; here "{}" is enough to drop the picks.
    app.machine.savedJobJson = c.saved ? "{}" : "";
    EXPECT_EQ(pendingToolPicks(app), c.labels) << c.program;
  }
  app.machine.machineJob = programJob("G1 X1 F100\nT3 M6\nG1 X2\n");
  // Without this the text left by the last case could still mark the job as saved, and no pick
  // would be asked for.
  app.machine.savedJobJson.clear();
  startMachineJob(app);
  EXPECT_EQ(app.statusMessage, "Pick the tool for the first, T3 on the Run tab first");

  // Number 5 is found through this assignment and number 2 through the tool's own number, both at
  // index 0. Number 4 has neither, so it gives -1, as does a negative number.
  app.machine.toolAssignments = {{5, 0}};
  EXPECT_EQ(libraryIndexOfTool(app, 5), 0);
  EXPECT_EQ(libraryIndexOfTool(app, 2), 0);
  EXPECT_EQ(libraryIndexOfTool(app, 4), -1);
  EXPECT_EQ(libraryIndexOfTool(app, -1), -1);
  // An index past the job's toolpaths counts as not cutting.
  EXPECT_FALSE(toolpathCuts(app, 7));
}

TEST(StartChecks, SoftLimitsAtTheCurrentWorkZero) {
  struct Case {
    // Given as the three minimums, then the three maximums, in work coordinates. The work offset
    // is added to compare them with the machine's travel.
    Box3 bounds;
    std::array<double, 3> wco;
    GrblSettings settings;
    bool applies, inside;
    std::string message;
  };
  // Grbl's settings 130, 131 and 132 are the travel of X, Y and Z. The machine's range runs from
  // minus the travel to 0, so 400 allows X -400 to 0. Leaving 132 out takes Z out of the check.
  const GrblSettings xOnly = {{22, "1"}, {130, "400"}, {131, "760"}};
  // In the first case X 0 .. 300 with the offset -50 becomes -50 .. 250, which passes 0. Y becomes
  // -200 .. -100 and fits, so the message names X alone. The last two cases have no bounds or no
  // travel to compare: the check does not apply, and it still reports inside with no message.
  const Case cases[] = {
      {{0, 0, -5, 300, 100, 0},
       {-50, -200, -20},
       xOnly,
       true,
       false,
       "Outside the machine travel: X -50 .. 250 (travel -400 .. 0)"},
      // Touching the limit, or 0.01 mm beyond it, passes; Z has no travel here.
      {{0, 0, -500, 50.01, 100, 0},
       {-50, -200, -20},
       xOnly,
       true,
       true,
       "The job stays inside the machine travel at the current work zero."},
      {{0, 0, -5, 50.02, 100, 0},
       {-50, -200, -20},
       xOnly,
       true,
       false,
       "Outside the machine travel: X -50 .. 0.02 (travel -400 .. 0)"},
      {{-10, 0, -30, 10, 10, 0},
       {-5, -5, -50},  // Z -80 .. -50 stays inside
       {{22, "1"}, {130, "800"}, {131, "760"}, {132, "100"}},
       true,
       false,
       "Outside the machine travel: X -15 .. 5 (travel -800 .. 0); Y -5 .. 5 (travel -760 .. 0)"},
      {emptyBox3(), {}, xOnly, false, true, ""},
      {{0, 0, 0, 1, 1, 1}, {}, {{22, "1"}}, false, true, ""},
  };
  for (const Case& c : cases) {
    // A new rig for each case, so the settings of one cannot carry over to the next.
    MachineRig rig;
    AppState& app = rig.app;
    standIdleAt(app, {-1, -1, -1}, c.wco);
    app.machine.controllerSettings = c.settings;
    app.machine.machineJob.bounds = c.bounds;
    const SoftLimitCheck check = checkSoftLimits(app);
    EXPECT_EQ(check.applies, c.applies) << c.message;
    EXPECT_EQ(check.inside, c.inside) << c.message;
    EXPECT_EQ(check.message, c.message);
  }
}

TEST(StartChecks, TheWayToTheHomePositionAvoidsTheAreas) {
  MachineRig rig;
  AppState& app = rig.app;
  // Machine position minus work offset gives the work position: -300 + 600 = 300 in X and -300 +
  // 500 = 200 in Y.
  standIdleAt(app, {-300, -300, -20}, {-600, -500, -60});
  for (const BuiltInPost& post : builtInPosts())
    if (post.fileName == "Grbl_mm.pp")
      app.posts = {buildPostFromText(post.text, std::string(post.fileName), {})};
  ASSERT_EQ(app.posts.size(), 1u);
  app.postIndex = 0;
  // The refusals below rest on the job going home first, so the test stops here if the post's
  // header does not do that.
  ASSERT_TRUE(blockUsesHome(*app.posts[0], "HEADER"));
  auto area = [](std::int64_t id, double x, double y, double side) {
    auto o = std::make_shared<DocObject>();
    o->id = id;
    o->path = rectPath(x, y, side, side);
    o->avoid = true;
    return o;
  };
  MachineJob& job = app.machine.machineJob;
  job.source = jsrToolpaths;
  job.toolpaths = {newToolpath("Profile", "Profile", newTool("Six", tkEndMill, 6))};
  job.program = {"G0 X0 Y0"};
  app.machine.stockPlaced = true;
  struct Case {
    double homeX, homeY;
    DocObjectPtr obstacle;
    std::string text;
  };
  // The way from (300, 200) to (0, 0) falls 2 mm in Y for 3 mm in X. At X 200 it is at Y 133, well
  // above the first square; at X 150 it is at Y 100, inside the second. In the third case the home
  // position itself lies in the square, which gives a different text.
  const Case cases[] = {
      {0, 0, area(1, 200, 20, 40), ""},  // clear of the way from work (300, 200)
      {0, 0, area(1, 140, 90, 40),
       "The job starts by going straight from the tool to the home position, and that crosses "
       "an avoid area, so Start won't run it. Jog the tool clear of the area, towards the home "
       "position, first."},
      {20, 30, area(1, 0, 10, 40),
       "The home position (X 20 mm Y 30 mm) is inside an avoid area, and the job starts by "
       "going there, so Start won't run it. Move the home position (Material Setup, on the "
       "Toolpaths tab) or the area."},
  };
  for (const Case& c : cases) {
    job.toolpaths[0]->homeX = c.homeX;
    job.toolpaths[0]->homeY = c.homeY;
    job.toolpaths[0]->homeZ = 20;
    app.doc->objects = {c.obstacle};
    job.avoidAreas = {AvoidArea{}};
    // The text names the home position or the way to it, so the two reasons cannot be mixed up.
    EXPECT_EQ(checkStartPath(app), c.text);
    // A program file skips the check.
    job.source = jsrProgramFile;
    EXPECT_EQ(checkStartPath(app), "");
    // Back to a toolpath job, or the next case would skip the check as well.
    job.source = jsrToolpaths;
  }
  job.toolpaths[0]->homeX = 20, job.toolpaths[0]->homeY = 30;
  // The last case's area is still in the document. The start shortens the reason to a pointer to
  // the Run tab.
  startMachineJob(app);
  EXPECT_EQ(app.statusMessage, "Not started: avoid area (see Run tab)");
}

// The real link to the simulated controller: every refusal leaves the peer's record as it was,
// and a preview that cannot be built still lets the job run.
TEST(StartChecksPeer, RefusalsSendNothingAndAFailedPreviewStillRuns) {
  test::SimPeerRig t;
  ASSERT_TRUE(t.peer);
  AppState& app = t.rig.app;
  ASSERT_TRUE(t.rig.connected());
  ASSERT_TRUE(t.idle());
  app.machine.machineJob = programJob("G0 X1 Y1\nG1 X5 F3000\nG1 Y5\nG0 X0 Y0\n");
  // The program cuts without naming a tool. Counting as a saved job keeps the start from stopping
  // at the tool pick.
  app.machine.savedJobJson = "{}";
  app.machine.switchToMachineView = true;

  struct Refusal {
    const char* name;
    std::function<void()> setUp;
    const char* message;
  };
  // Each setUp changes the app's own copy of the status. The simulated controller is not told, so
  // anything it receives afterwards would come from the start.
  const Refusal refusals[] = {
      {"moving", [&] { app.machine.controller.status.state = msJog; }, "Still moving; please wait"},
      {"held", [&] { app.machine.controller.status.state = msHold; },
       "Not started: the machine is hold"},
      {"alarm", [&] { app.machine.controller.status.state = msAlarm; },
       "The machine is in alarm: unlock ($X) or home ($H) first"},
  };
  for (const Refusal& r : refusals) {
    t.rig.frame();
    // Marks where the peer's record ends now, so that linesAfter shows just what this case sends.
    const std::size_t before = t.peer->bytes().size();
    r.setUp();
    startMachineJob(app);
    EXPECT_EQ(app.statusMessage, r.message) << r.name;
    // Several frames, to give a line sent late by the link the time to arrive before the record is
    // compared.
    for (int i = 0; i < 10; ++i) t.rig.frame();
    EXPECT_EQ(t.linesAfter(before), "") << r.name;
    EXPECT_EQ(app.machine.controller.job, jsIdle) << r.name;
  }

  // Mid-job, check mode cannot change: "$C" would reset the controller and drop the job.
  t.rig.frame();
  const std::size_t before = t.peer->bytes().size();
  app.view.activeView = 0;
  // A stock the simulation cannot be made for: the preview fails, and the job runs without it.
  app.doc->job.width = 0;
  startMachineJob(app);
  EXPECT_TRUE(app.statusMessage.starts_with("Running without the live preview: "))
      << app.statusMessage;
  EXPECT_FALSE(app.machine.jobPreviewReady);
  // The start still changes to view 2, as switchToMachineView asks, even though the preview
  // failed.
  EXPECT_EQ(app.view.activeView, 2);
  // The start hands the job to the link, so its state changes only in a later frame. Check mode
  // has to be tried after that to meet a running job.
  ASSERT_TRUE(t.rig.framesUntil([&] { return app.machine.controller.job != jsIdle; }));
  // The Machine view's frames do not try the failed preview again and again.
  for (int i = 0; i < 3; ++i) prepareMachineView(app);
  EXPECT_FALSE(app.machine.jobPreviewReady);
  EXPECT_FALSE(app.machine.livePreviewError.empty());
  toggleCheckMode(app);
  EXPECT_EQ(app.statusMessage, "Check mode cannot change while a job runs");
  ASSERT_TRUE(t.rig.framesUntil([&] { return app.machine.controller.job == jsDone; }));
  // The running job and the preview share an id even when no preview could be made.
  EXPECT_EQ(app.machine.controller.jobId, app.machine.previewJobId);
  // Exactly the program's four lines, so the refused check mode change sent nothing in between.
  EXPECT_EQ(t.linesAfter(before), "G0 X1 Y1\nG1 X5 F3000\nG1 Y5\nG0 X0 Y0\n");

  // Between jobs it goes through.
  ASSERT_TRUE(t.idle());
  // A new mark after the job, so that the one line expected next is the check mode command.
  const std::size_t idle = t.peer->bytes().size();
  toggleCheckMode(app);
  EXPECT_TRUE(t.rig.framesUntil([&] { return t.linesAfter(idle) == "$C\n"; }))
      << t.linesAfter(idle);
}

}  // namespace
}  // namespace torlen
