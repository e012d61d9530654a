/*
 * Checks the bookkeeping around a model import rather than its geometry: the key that identifies a
 * set of settings, the refusal while the worker is busy, the fate of late results and the removal
 * of previews. The key ties these together. It is built from the path and the settings, comes back
 * with the worker's result, and no longer equals a freshly built one once a setting has changed.
 * Two tests post a file that does not exist, since the error answer takes the same way back
 * through the worker.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "commands/calc/calc.h"
#include "commands/files/files.h"
#include "commands/files/project_files_fixtures.h"
#include "commands/workers_phase.h"
#include "state/app/app.h"

namespace torlen {
namespace {

// These values reappear in the expected key as 120.0, 50.0 and 600.0x400.0, so a change here means
// changing those strings.
AppStateRef modelImportApp() {
  AppStateRef app = test::commandApp(600, 400);
  ModelImportSettings& s = app->files.modelImport;
  s.fitWidth = 120;
  s.slice = 50;
  return app;
}

// The size test keeps the unsigned subtraction from wrapping around; a key of n characters or
// fewer comes back whole.
std::string keyEnd(const std::string& key, std::size_t n) {
  return key.size() > n ? key.substr(key.size() - n) : key;
}

TEST(ModelImport, TheKeyFollowsEverySetting) {
  AppStateRef app = modelImportApp();
  const std::string key = buildModelKey(*app, "/m/vase.stl");
  EXPECT_TRUE(key.starts_with("/m/vase.stl|Top|0|50.0|false|false|120.0|(")) << key;
  EXPECT_NE(key.find(")(600.0, 400.0)|"), std::string::npos) << key;
  // The count has to match the text: this ending and the "|at:" one below are both 16 characters
  // long.
  EXPECT_EQ(keyEnd(key, 16), "|0|0|600.0x400.0");
  // The lambdas capture nothing, which is what lets them convert to plain function pointers.
  struct Change {
    const char* what;
    void (*apply)(AppState&);
  };
  const Change changes[] = {
      {"slice", [](AppState& a) { a.files.modelImport.slice = 49.5; }},
      {"up axis", [](AppState& a) { a.files.modelImport.upAxis = ViewSide::vsFront; }},
      {"turns", [](AppState& a) { a.files.modelImport.quarterTurns = 1; }},
      {"fit", [](AppState& a) { a.files.modelImport.fitWidth = 121; }},
      {"origin",
       [](AppState& a) {
         JobSetup job = a.doc->job;
         job.origin = soCenter;
         setJobSetup(*a.doc, job);
       }},
      {"sides",
       [](AppState& a) {
         JobSetup job = a.doc->job;
         job.doubleSided = true;
         setJobSetup(*a.doc, job);
       }},
      {"placed",
       [](AppState& a) {
         a.files.modelImport.lastPlacedPath = "/m/vase.stl";
         a.files.modelImport.lastPlacedPosition = {10, 20};
         a.files.modelImport.placed = true;
       }},
  };
  // A fresh app for each entry keeps the changes from adding up, so a difference in the key comes
  // from that one setting.
  for (const Change& c : changes) {
    AppStateRef changed = modelImportApp();
    c.apply(*changed);
    EXPECT_NE(buildModelKey(*changed, "/m/vase.stl"), key) << c.what;
  }
  // Index 6 is the "placed" entry, so new entries belong after it. A placement enters the key only
  // for the path it was made for: the key of /m/other.stl equals the unplaced one apart from the
  // path.
  AppStateRef placed = modelImportApp();
  changes[6].apply(*placed);
  EXPECT_EQ(keyEnd(buildModelKey(*placed, "/m/vase.stl"), 16), "|at:(10.0, 20.0)");
  EXPECT_EQ(buildModelKey(*placed, "/m/other.stl"),
            "/m/other.stl" + key.substr(std::string("/m/vase.stl").size()));
}

TEST(ModelImport, BothSidesUnlessKeptAtTheTop) {
  AppStateRef app = modelImportApp();
  EXPECT_FALSE(modelSpansBothSides(*app));
  JobSetup job = app->doc->job;
  job.doubleSided = true;
  setJobSetup(*app->doc, job);
  EXPECT_TRUE(modelSpansBothSides(*app));
  app->files.modelImport.keepAtTop = true;
  EXPECT_FALSE(modelSpansBothSides(*app));
}

TEST(ModelImport, ABusyWorkerRefusesAPlainImportAndSilentlyThePanel) {
  AppStateRef app = modelImportApp();
  // Each flag is raised alone and lowered again, which shows that it blocks an import by itself.
  for (bool* busy : {&app->calcQueue.calcRunning, &app->calcQueue.openPending,
                     &app->calcQueue.modelImportPending}) {
    *busy = true;
    // Clears the "Busy; please wait" left by the round before, so that an empty line afterwards
    // proves startModelImport said nothing.
    showStatus(*app, "");
    EXPECT_FALSE(startModelImport(*app, "/m/vase.stl", true, {}, false));
    EXPECT_EQ(statusLineText(*app), "");
    EXPECT_FALSE(importModelFile(*app, "/m/vase.stl", {}, false));
    EXPECT_EQ(statusLineText(*app), "Busy; please wait");
    *busy = false;
  }
}

// Waits for the worker's answer to the posted job.
ModelImportResult waitForModelJob(AppState& app) {
  // Waits at most 6000 x 10 ms, one minute. pollWorkers is not called, so the result is still
  // there for the caller to take.
  for (int i = 0; i < 6000 && !modelImportDone(app); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return takeModelImportResult(app);
}

TEST(ModelImport, TheJobGoesToTheWorkerWithItsKey) {
  test::TempDir dir;
  const std::string missing = (dir / "vase.stl").string();
  AppStateRef app = modelImportApp();
  ASSERT_TRUE(importModelFile(*app, missing, {}, false));
  EXPECT_TRUE(app->calcQueue.modelImportPending);
  EXPECT_EQ(app->files.modelImportName, "vase.stl");
  ASSERT_TRUE(app->relief);  // made to match the material first
  EXPECT_FALSE(importModelFile(*app, missing, {}, false));
  const ModelImportResult result = waitForModelJob(*app);
  EXPECT_FALSE(result.error.empty());  // the file is not there
  EXPECT_EQ(result.placement.key, buildModelKey(*app, missing));
}

// A panel result for older settings, or one that comes after the panel closed, is dropped
// without a message; the form still gets its measures (here: why the file could not be read).
TEST(ModelImport, APanelResultForOlderSettingsOrAClosedPanelIsDropped) {
  test::TempDir dir;
  // Of the three cases only unchanged settings with an open panel may show the error.
  for (const auto& [changed, open] : {std::pair{false, true}, {true, true}, {false, false}}) {
    SCOPED_TRACE(std::string(changed ? "changed" : "same") + (open ? ", open" : ", closed"));
    AppStateRef app = modelImportApp();
    ModelImportSettings& s = app->files.modelImport;
    s.path = (dir / "gone.stl").string();
    if (open) app->dock.activeFeature = fkImportMesh;
    ASSERT_TRUE(startModelImport(*app, s.path, true, {}, false));
    const std::string asked = buildModelKey(*app, s.path);
    if (changed) s.slice = 49.5;
    // This only waits. The answer is applied by the single pollWorkers call below, after the
    // settings and the panel have reached the state under test.
    for (int i = 0; i < 6000 && !modelImportDone(*app); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pollWorkers(*app, 0);
    EXPECT_FALSE(app->calcQueue.modelImportPending);
    EXPECT_EQ(statusLineText(*app).starts_with("Mesh import failed: "), !changed && open);
    // The answer is filed under the key it was asked with, even when the slice has since moved to
    // 49.5.
    EXPECT_EQ(s.placementKey, asked);
    EXPECT_FALSE(s.placementError.empty());
  }
}

TEST(ModelImport, RemovingThePreviewsTakesThemOutOfEveryRelief) {
  AppStateRef app = modelImportApp();
  syncRelief(*app);
  const ComponentRef top = test::commandLeaf(*app->relief, 1, 1, 3, 3);
  const ComponentRef kept = test::commandLeaf(*app->relief, 8, 8, 3, 3);
  app->files.modelImport.preview[0] = top;
  app->files.modelImport.placed = true;
  // Cleared so that the flag checked below can only come from the removal.
  app->relief->dirty = false;
  removeImportedModel(*app);
  ASSERT_EQ(app->relief->components.size(), 1u);
  EXPECT_EQ(app->relief->components[0], kept);
  EXPECT_TRUE(app->relief->dirty);
  EXPECT_TRUE(app->reliefRedraw);
  EXPECT_FALSE(app->files.modelImport.preview[0]);
  EXPECT_TRUE(app->files.modelImport.placed);  // the next preview goes where it was placed
  // With no preview left, a second call has nothing to take out and must not ask for a redraw.
  app->reliefRedraw = false;
  removeImportedModel(*app);
  EXPECT_FALSE(app->reliefRedraw);
  EXPECT_EQ(app->relief->components.size(), 1u);
}

}  // namespace
}  // namespace torlen
