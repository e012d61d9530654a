// The job builder's worker thread (std::thread inside the code under test) against frames of the
// run-state monitor, with the built-in Grbl post read from its file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "document/document.h"
#include "machine/controllerlink/controllerlink_steps.h"
#include "machinejobs/jobbuild/jobbuild.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "post/post_loading.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "tools/tool.h"

namespace torlen {
namespace {

// The source root comes from TORLEN_SOURCE_DIR, or else from this file's own path cut at its last
// "/tests/": "/w/tests/machinejobs/..." gives "/w". The cut relies on __FILE__ holding such a
// folder.
std::string builderPostPath() {
  const char* root = std::getenv("TORLEN_SOURCE_DIR");
  const std::string source =
      root ? root : std::string(__FILE__).substr(0, std::string(__FILE__).rfind("/tests/"));
  return source + "/src/post/posts/Grbl_mm.pp";
}

// A rapid to Z 5, a plunge to Z -1 and a 20 mm feed. The tool number equals the id, so toolpaths
// with different ids need a tool change between them. Without a tool the pointer stays null, which
// makes the post fail during the build.
ToolpathPtr builderToolpath(std::int64_t id, bool withTool = true) {
  ToolpathPtr tp = newToolpath("Cut " + std::to_string(id), "Profile",
                               withTool ? newTool("6 mm", tkEndMill, 6) : nullptr);
  tp->id = id;
  if (tp->tool) tp->tool->toolNumber = id;
  tp->moves = {{mkRapid, 0, 0, 5}, {mkPlunge, 0, 0, -1, 0, 0, 300}, {mkFeed, 20, 0, -1, 0, 0, 900}};
  return tp;
}

struct JobBuilderTest : testing::Test {
  JobBuilderTest() {
    app.settingsDir = dir.path().string();
    app.doc = newDocument();
    app.doc->job.name = "Sign";
    app.posts = {loadPostFile(builderPostPath(), {})};
    for (std::int64_t id = 1; id <= 3; ++id) app.doc->toolpaths.push_back(builderToolpath(id));
  }
  // The body runs before the members are destroyed, so the builder is stopped while the state, the
  // link and the log still exist.
  ~JobBuilderTest() override { stopJobBuilder(app); }

  // A finished build is taken over in a monitor frame, so sleeping alone would not end the wait:
  // the loop has to call runStateMonitor. False means that 60 seconds went by with jobBuilding
  // still set.
  bool monitorUntilBuilt() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (app.machine.jobBuilding && std::chrono::steady_clock::now() < until) {
      runStateMonitor(app);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !app.machine.jobBuilding;
  }

  test::TempDir dir;
  ConsoleLog log{true};
  ControllerLink link{LinkOptions{{}, {}, &log}};
  AppStateRef state = newAppState(nullptr);
  // Bound to *state, so it must stay declared after it: members are initialised in the order they
  // are declared.
  AppState& app = *state;
  // Exists for its initialiser: the comma expression stores the link in the app, then yields true.
  bool linked = (app.machine.link = &link, true);
};

TEST_F(JobBuilderTest, ABuildOnTheWorkerBecomesTheCurrentJob) {
  ASSERT_TRUE(buildMachineJob(app));
  EXPECT_EQ(app.statusMessage,
            "Building the job: 3 toolpath(s) through " + app.posts[0]->name + "...");
  // No monitor frame has run since the first call, so the build counts as under way however fast
  // the worker was.
  EXPECT_FALSE(buildMachineJob(app));
  EXPECT_EQ(app.statusMessage, "Still building the job; please wait");
  ASSERT_TRUE(monitorUntilBuilt());
  const MachineJob& job = app.machine.machineJob;
  EXPECT_EQ(app.statusMessage,
            "Job ready: " + std::to_string(job.program.size()) + " lines, 3 toolpath(s)");
  EXPECT_EQ(job.name, "Sign (" + app.posts[0]->name + ")");
  // The tools are 1, 2 and 3 in turn. Loading the first does not count, which leaves two changes.
  EXPECT_EQ(job.toolChanges, 2);
  EXPECT_EQ(job.toolpathIds, (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(jobBuildProgress(app).second, "done");

  // Only the selected toolpath.
  app.machine.runChoice = rcSelected;
  app.command.selectedToolpathId = 2;
  ASSERT_TRUE(buildMachineJob(app));
  ASSERT_TRUE(monitorUntilBuilt());
  EXPECT_EQ(app.machine.machineJob.toolpathIds, (std::vector<std::int64_t>{2}));
}

TEST_F(JobBuilderTest, RefusalsAndAFailedPostLeaveTheJobInPlace) {
  // A marker, checked again after the failed build to show that the job was not replaced.
  app.machine.machineJob.name = "earlier";
  app.machine.controller.job = jsRunning;
  EXPECT_FALSE(buildMachineJob(app));
  EXPECT_EQ(app.statusMessage, "Still running a job; please wait");
  app.machine.controller.job = jsDone;

  for (ToolpathPtr& tp : app.doc->toolpaths) tp->visible = false;
  EXPECT_FALSE(buildMachineJob(app));
  EXPECT_EQ(app.statusMessage, "No toolpaths to run");

  // The missing tool comes to light on the worker, not in the request: the call returns true and
  // the failure arrives with a later monitor frame.
  app.doc->toolpaths = {builderToolpath(7, false)};
  ASSERT_TRUE(buildMachineJob(app));
  ASSERT_TRUE(monitorUntilBuilt());
  EXPECT_EQ(app.statusMessage, "Post processor failed: toolpath 'Cut 7' has no tool assigned");
  EXPECT_EQ(app.machine.machineJob.name, "earlier");

  app.posts.clear();
  EXPECT_FALSE(buildMachineJob(app));
  EXPECT_TRUE(app.statusMessage.starts_with("No post processors found in ")) << app.statusMessage;
}

}  // namespace
}  // namespace torlen
