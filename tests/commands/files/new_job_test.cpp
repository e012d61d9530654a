/*
 * Checks what newJob leaves behind when the app is full of work. The builder fills the document,
 * relief, undo, view and selection with values that differ from a fresh state, and the tests add
 * simulation and machine state of their own before calling newJob. A successful call must swap the
 * document and relief and clear what hung on them; a refused setup must leave the same objects in
 * place. A machine job is the exception: it outlives the change unless the controller is idle.
 */
#include <gtest/gtest.h>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/files/files.h"
#include "document/object_edit.h"
#include "document/undo.h"
#include "simulation/stock/stock_sim.h"
#include "state/app/app.h"

namespace torlen {
namespace {

// A job with one object, an undo step, a live relief with a component and a model undo step.
AppStateRef busyJobApp() {
  AppStateRef app = test::commandApp(300, 200);
  addPathObject(*app->doc, test::commandPolygon({{0, 0}, {10, 0}, {10, 10}}), "Tri");
  pushUndo(*app->doc, "Draw");
  // The relief has to be in place before the next line dereferences it to add the component.
  syncRelief(*app);
  test::commandLeaf(*app->relief, 2, 2, 4, 4);
  app->reliefUndo.modelUndo.emplace_back();
  app->reliefUndo.vectorShifts.push_back({3, 4, 0.25});
  app->reliefUndo.lastModelUndoTime = 12;
  app->view.activeView = 1;
  app->command.selectedToolpathId = 7;
  app->showWelcome = true;
  return app;
}

TEST(NewJob, ReplacesTheJobAndResetsTheWorkspace) {
  struct Case {
    JobSetup job;
    const char* status;
    bool inches;
  };
  JobSetup mm = defaultJobSetup();
  mm.width = 600;
  mm.height = 400;
  mm.thickness = 18;
  JobSetup inch = mm;
  inch.units = unInches;
  // Sizes stay in millimetres whatever the units; only the status text converts: 304.8 / 25.4 = 12
  // in, 203.2 / 25.4 = 8 in, 19.05 / 25.4 = 0.75 in.
  inch.width = 304.8;
  inch.height = 203.2;
  inch.thickness = 19.05;
  const Case cases[] = {
      {mm, "New job: 600 mm x 400 mm x 18 mm", false},
      {inch, "New job: 12 in x 8 in x 0.75 in", true},
  };
  for (const Case& c : cases) {
    AppStateRef app = busyJobApp();
    // Holding the old relief keeps its address in use, so the later inequality can't be upset by a
    // new relief allocated at the same place.
    const std::shared_ptr<Relief> oldRelief = app->relief;
    ASSERT_TRUE(newJob(*app, c.job)) << c.status;
    EXPECT_EQ(statusLineText(*app), c.status);
    EXPECT_TRUE(app->doc->objects.empty());
    EXPECT_FALSE(canUndo(*app->doc));
    EXPECT_EQ(app->doc->job.width, c.job.width);
    EXPECT_EQ(app->doc->job.units, c.job.units);
    EXPECT_EQ(app->settings.inches, c.inches);
    ASSERT_TRUE(app->relief);
    EXPECT_NE(app->relief, oldRelief);
    EXPECT_TRUE(app->relief->components.empty());
    EXPECT_EQ(app->sideReliefs[0], app->relief);
    EXPECT_FALSE(app->sideReliefs[1]);
    EXPECT_TRUE(app->reliefUndo.modelUndo.empty());
    EXPECT_TRUE(app->reliefUndo.vectorShifts.empty());
    EXPECT_EQ(app->reliefUndo.lastModelUndoTime, 0);
    EXPECT_EQ(app->view.activeView, 0);
    EXPECT_EQ(app->command.selectedToolpathId, 0);
    EXPECT_FALSE(app->showWelcome);
  }
}

TEST(NewJob, FreesTheSimulation) {
  AppStateRef app = busyJobApp();
  app->simulation.stock = std::make_shared<StockSimObject>();
  // A null entry is enough, since only the emptiness of the list is checked.
  app->simulation.toolpaths.push_back(nullptr);
  ASSERT_TRUE(newJob(*app, defaultJobSetup()));
  EXPECT_FALSE(app->simulation.stock);
  EXPECT_TRUE(app->simulation.toolpaths.empty());
}

// The Preview Toolpaths form is the simulation's panel: a new job leaves it, with the panel it
// was shown on, and stops and empties the playback. Another form stays open.
TEST(NewJob, LeavesTheSimulationPanel) {
  AppStateRef app = busyJobApp();
  app->dock.activeFeature = fkPreview;
  app->dock.lastShownFeature = fkPreview;
  SimulationState& sim = app->simulation;
  sim.stock = std::make_shared<StockSimObject>();
  sim.ids = {4, 5};
  sim.cursor = 120;
  sim.playing = sim.stepping = sim.pendingStep = sim.shown = sim.loaded = true;
  ASSERT_TRUE(newJob(*app, defaultJobSetup()));
  EXPECT_EQ(app->dock.activeFeature, fkNone);
  EXPECT_EQ(app->dock.lastShownFeature, fkNone);
  EXPECT_FALSE(sim.stock);
  EXPECT_TRUE(sim.ids.empty());
  // The emptied cursor is -1, not 0, so it can't be taken for the first position.
  EXPECT_EQ(sim.cursor, -1);
  EXPECT_FALSE(sim.playing || sim.stepping || sim.pendingStep || sim.shown || sim.loaded);

  // closeSimulation is called directly here: it stops the playback but must not close a form that
  // isn't its own.
  app->dock.activeFeature = fkPocket;
  sim.playing = true;
  closeSimulation(*app);
  EXPECT_EQ(app->dock.activeFeature, fkPocket);
  EXPECT_FALSE(sim.playing);
}

TEST(NewJob, ForgetsAPreparedMachineJobUnlessOneRuns) {
  for (const JobState state : {jsIdle, jsRunning, jsPaused, jsStopping}) {
    AppStateRef app = busyJobApp();
    app->machine.machineJob.name = "sign";
    app->machine.machineJob.program = {"G0 X0", "M2"};
    app->machine.savedJobJson = "{}";
    app->machine.jobPreviewReady = true;
    app->machine.controller.job = state;
    ASSERT_TRUE(newJob(*app, defaultJobSetup()));
    // Idle is the one state that drops the prepared job; running, paused and stopping all keep the
    // two program lines.
    const bool kept = state != jsIdle;
    EXPECT_EQ(app->machine.machineJob.program.size(), kept ? 2u : 0u) << int{state};
    EXPECT_EQ(app->machine.savedJobJson.empty(), !kept) << int{state};
    EXPECT_EQ(app->machine.jobPreviewReady, kept) << int{state};
  }
}

TEST(NewJob, AFailureKeepsTheOpenJob) {
  AppStateRef app = busyJobApp();
  const DocumentPtr oldDoc = app->doc;
  const std::shared_ptr<Relief> oldRelief = app->relief;
  JobSetup bad = defaultJobSetup();
  // One zero dimension is enough to refuse the setup.
  bad.width = 0;
  EXPECT_FALSE(newJob(*app, bad));
  EXPECT_EQ(statusLineText(*app), "New job failed: the material has no size");
  // Compares pointers, so even an equal copy of the old document would fail.
  EXPECT_EQ(app->doc, oldDoc);
  EXPECT_EQ(app->doc->objects.size(), 1u);
  EXPECT_TRUE(canUndo(*app->doc));
  EXPECT_EQ(app->relief, oldRelief);
  EXPECT_EQ(app->sideReliefs[0], oldRelief);
  EXPECT_EQ(app->relief->components.size(), 1u);
}

}  // namespace
}  // namespace torlen
