/*
 * Tests opening a project from the call to the installed result. openProject only starts the work;
 * the polling helper runs the workers phase until the document, form values and notices are in
 * place, so checks on the result must come after it. The round trip and recovery tests compare the
 * JSON that would be saved with the JSON on disk, which covers the whole project at once. Other
 * tests call the install, finish, message and notice steps directly, to reach cases such as a
 * failing install or a missing font.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "base/version.h"
#include "commands/files/files.h"
#include "commands/files/project_files_fixtures.h"
#include "commands/workers_phase.h"
#include "document/torlenfile.h"
#include "ui/widgets/windows.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

// Polls the workers phase until the open has finished, with a generous bound for loaded machines.
void waitForOpen(AppState& app) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // Waits for the calculation flag as well as the open, so that no worker result is still due when
  // the caller looks at the app.
  while ((app.calcQueue.openPending || app.calcQueue.calcRunning) &&
         std::chrono::steady_clock::now() < until) {
    pollWorkers(app, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A failed ASSERT leaves only this helper; the calling test still goes on to its own checks.
  ASSERT_FALSE(app.calcQueue.openPending);
}

// The returned job owns both the app and its folder. Callers keep a plain reference to the app, so
// they must hold the job to the end of the test.
std::unique_ptr<test::ProjectFilesJob> jobWithoutToolpaths() {
  auto job = test::projectFilesJob();
  job->app->doc->toolpaths.clear();
  return job;
}

TEST(OpenProject, ReopeningInstallsWhatWasSaved) {
  auto job = jobWithoutToolpaths();
  AppState& app = *job->app;
  const std::string path = (job->dir / "part.torlen").string();
  ASSERT_TRUE(saveProject(app, path));
  // Read back from the disk, so the final comparison is with what the file holds and not with what
  // was in memory.
  const nlohmann::ordered_json saved = loadTorlenJson(path, "project");

  // Edited after the save: the open puts everything back, the machine heights too.
  addPathObject(*app.doc, test::commandPolygon({{0, 0}, {5, 0}, {5, 5}}), "Later");
  app.toolpathForm.safeZ = 40;
  app.toolpathForm.homeX = 99;
  app.files.reliefTopGap = 3;
  app.doc->changed = true;
  app.componentSelection.primary = 7;
  // Puts an autosave on disk, without which the later check that the open removes it would prove
  // nothing.
  ASSERT_TRUE(autosaveNow(app));
  ASSERT_TRUE(openProject(app, path, "", false));
  // The first open is still pending, as nothing has polled it yet, so a second one is refused.
  EXPECT_FALSE(openProject(app, path, "", false));
  EXPECT_EQ(app.statusMessage, "Busy; please wait");
  waitForOpen(app);

  EXPECT_EQ(projectSaveJson(app), saved);
  EXPECT_EQ(app.statusMessage, "Opened part.torlen");
  EXPECT_FALSE(app.doc->changed);
  EXPECT_EQ(app.doc->filePath, path);
  EXPECT_EQ(app.componentSelection.primary, 0);
  EXPECT_EQ(app.relief, app.sideReliefs[0]);
  EXPECT_FALSE(app.files.projectNotice.window->open);
  EXPECT_FALSE(autosaveExists(app));  // the edits it held were given up by the open
  ASSERT_FALSE(app.settings.recentFiles.empty());
  EXPECT_EQ(app.settings.recentFiles.front(), path);
}

TEST(OpenProject, AProjectWithoutAppValuesKeepsTheFormHeights) {
  auto job = jobWithoutToolpaths();
  AppState& app = *job->app;
  nlohmann::ordered_json json = projectSaveJson(app);
  // Without this section the file carries no heights, and the ones set in the form below must
  // survive the open.
  json.erase("app");
  json["torlenVersion"] = "1.0.3";
  const std::string path = (job->dir / "old.torlen").string();
  writeTorlen(path, "project", json, {}, {}, {});
  app.toolpathForm.safeZ = 7.5;
  app.toolpathForm.homeZ = 33;
  app.files.reliefTopGap = 1.25;
  ASSERT_TRUE(openProject(app, path, "", false));
  waitForOpen(app);
  EXPECT_EQ(app.statusMessage, "Opened old.torlen");
  EXPECT_EQ(app.toolpathForm.safeZ, 7.5);
  EXPECT_EQ(app.toolpathForm.homeZ, 33);
  EXPECT_EQ(app.files.reliefTopGap, 1.25);
  // Saved by an older version: the notice says so.
  EXPECT_TRUE(app.files.projectNotice.window->open);
  EXPECT_EQ(app.files.projectNotice.title, "Made with another version of Torlen");
  ASSERT_EQ(app.files.projectNotice.lines.size(), 1u);
  // rfind with position 0 can match only at the start, so this tests the beginning of the line and
  // leaves the rest of the wording free.
  EXPECT_EQ(app.files.projectNotice.lines[0].rfind(
                "This project was saved with Torlen 1.0.3, an earlier version than this one "
                "(1.1.2).",
                0),
            0u);
}

TEST(OpenProject, AFailedInstallLeavesTheOpenProjectAsItWas) {
  auto job = jobWithoutToolpaths();
  AppState& app = *job->app;
  // The dump and the two pointers are taken together: the dump shows a changed value, the pointers
  // show an object replaced by an equal one.
  const std::string before = projectSaveJson(app).dump();
  const DocumentPtr doc = app.doc;
  const ReliefRef relief = app.relief;

  // A record whose material the relief cannot hold fails before anything is replaced.
  ProjectData data;
  data.path = (job->dir / "huge.torlen").string();
  data.document = newDocument();
  JobSetup setup = data.document->job;
  setup.width = 1e9;
  setup.height = 1e9;
  setJobSetup(*data.document, setup);
  // If the form were filled in before the relief failed, this height of 50 would show up in the
  // dump compared at the end.
  data.hasAppSettings = true;
  data.safeZ = 50;
  EXPECT_THROW(installLoadedProject(app, data), ValueError);
  EXPECT_EQ(app.doc, doc);
  EXPECT_EQ(app.relief, relief);
  EXPECT_EQ(projectSaveJson(app).dump(), before);
}

TEST(OpenProject, RecoveryAfterACrashBringsTheWorkBackAndKeepsTheFile) {
  test::TempDir dir;
  const std::string settings = (dir / "settings").string();
  // Only the path is used; no project is ever saved there.
  const std::string owner = (dir / "job.torlen").string();
  // A run that autosaved its changed work and was killed.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    auto job = jobWithoutToolpaths();
    job->app->settingsDir = settings;
    job->app->doc->filePath = owner;
    job->app->doc->changed = true;
    const bool written = autosaveNow(*job->app);
    if (written) kill(getpid(), SIGKILL);
    // Reached only if the autosave was not written or the signal failed. A plain exit code then
    // makes WIFSIGNALED false in the parent, and _exit skips the exit handlers inherited from the
    // test program.
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child did not autosave";

  auto job = jobWithoutToolpaths();
  AppState& app = *job->app;
  app.settingsDir = settings;
  // Takes over the autosave of the dead run: from here on it is found under this run's own
  // autosave path.
  adoptOrphanAutosave(app);
  ASSERT_TRUE(autosaveExists(app));
  nlohmann::ordered_json crashed = loadTorlenJson(autosavePath(app), "project");
  // This key exists only in an autosave, to name the project it belongs to, and must go before the
  // comparison with a normal save.
  crashed.erase("autosaveOf");
  offerRecovery(app);
  EXPECT_EQ(app.files.recoveryOwnerPath, owner);

  ASSERT_TRUE(openProject(app, autosavePath(app), app.files.recoveryOwnerPath, true));
  waitForOpen(app);
  EXPECT_EQ(app.statusMessage, "Recovered unsaved work of job.torlen");
  EXPECT_TRUE(app.doc->changed);
  EXPECT_EQ(app.doc->filePath, owner);
  EXPECT_EQ(projectSaveJson(app), crashed);
  // The file holds the only copy of the work until the next save.
  EXPECT_TRUE(autosaveExists(app));
  EXPECT_TRUE(app.calcQueue.recoverySource.empty());
  EXPECT_FALSE(app.calcQueue.recovering);

  // A recovery of a project never saved has no path.
  app.calcQueue.recovering = true;
  finishProjectOpen(app);
  EXPECT_EQ(app.statusMessage, "Recovered unsaved work");
  EXPECT_EQ(app.doc->filePath, "");
  EXPECT_TRUE(app.doc->changed);
}

TEST(OpenProject, OpenedMessageNamesEachMissingFamilyOnce) {
  const std::string families = test::runOrFail("fc-list : family");
  const std::string present = "DejaVu Sans";
  if (families.find(present) == std::string::npos) GTEST_SKIP() << "no " << present;
  const std::string absent = "Nonesuch Grotesk";
  // A substring search, so it also rules out the " Two" family used below.
  ASSERT_EQ(families.find(absent), std::string::npos);

  auto job = jobWithoutToolpaths();
  AppState& app = *job->app;
  auto text = [](const std::string& family) {
    auto o = std::make_shared<DocObject>();
    o->kind = okText;
    o->text.text = "x";
    o->text.fontFamily = family;
    return o;
  };
  EXPECT_EQ(openedMessage(app, "/a/b/part.torlen"), "Opened part.torlen");
  auto group = std::make_shared<DocObject>();
  group->kind = okGroup;
  group->children = {text(absent), text(present)};
  // The absent family occurs twice, inside the group and as the last object. It must be named once
  // and first, which shows that group children are searched in drawing order; the installed family
  // isn't named at all.
  app.doc->objects = {text(present), group, text(absent + " Two"), text(absent)};
  EXPECT_EQ(openedMessage(app, "/a/b/part.torlen"),
            "Opened part.torlen. The fonts \"" + absent + "\", \"" + absent +
                " Two\" are not on this computer: the text keeps its letters, but editing it "
                "changes the font");
  // One missing family switches the sentence to the singular. The path ends in a slash, so its
  // file name is empty and nothing stands after "Opened".
  app.doc->objects = {text(absent)};
  EXPECT_EQ(openedMessage(app, "/a/b/"),
            "Opened . The font \"" + absent +
                "\" is not on this computer: the text keeps its letters, but editing it changes "
                "the font");
}

TEST(OpenProject, VersionNoticesFollowTheSavedVersion) {
  // The expected texts spell out 1.1.2 as the running version, so they must change together with
  // kTorlenVersion.
  const std::string older =
      "This project was saved with Torlen 1.0.0 or earlier, an earlier version than this one "
      "(1.1.2). It should still work, but toolpaths and settings can come out differently "
      "between versions. Check every toolpath and setting closely, recalculate the toolpaths "
      "(Recalculate all) and check them in the Preview before you cut.";
  const std::string newer =
      "This project was saved with Torlen 1.2.0 RC 1, a newer version than this one (1.1.2). It "
      "may still work, but anything this version does not know about is left out, and saving "
      "it here drops it. Check every toolpath and setting closely, recalculate the toolpaths "
      "(Recalculate all) and check them in the Preview before you cut, or update Torlen.";
  const std::string example =
      "This is an example project. Its tools, feeds and speeds are for reference only: they "
      "were picked so the preview looks right, not for your machine or material. Change or "
      "adjust them for your machine, tools and material before you cut.";
  // An empty version counts as 1.0.0 or earlier. A release candidate of a later version counts as
  // newer, and "1.2.0-rc.1" is shown as "1.2.0 RC 1".
  EXPECT_EQ(versionNotices("", kTorlenVersion, false).versionText, older);
  EXPECT_EQ(versionNotices("1.2.0-rc.1", kTorlenVersion, false).versionText, newer);
  EXPECT_EQ(versionNotices("1.1.2", kTorlenVersion, false).versionText, "");
  EXPECT_EQ(versionNotices("1.1.2", kTorlenVersion, true).exampleText, example);
  EXPECT_EQ(versionNotices("1.1.2", kTorlenVersion, false).exampleText, "");

  auto job = jobWithoutToolpaths();
  AppState& app = *job->app;
  struct Case {
    std::string version;
    bool example;
    bool open;
    std::string title;
    std::vector<std::string> paragraphs;
  };
  // When both notices apply, the version one gives the title and comes first, followed by the
  // example text.
  const Case cases[] = {
      {"1.1.2", false, false, "", {}},
      {"1.1.2", true, true, "Example project", {example}},
      {"", true, true, "Made with another version of Torlen", {older, example}},
      {"1.2.0-rc.1", false, true, "Made with another version of Torlen", {newer}},
  };
  for (const Case& c : cases) {
    // Leftovers of an earlier notice are planted before each case. The first case shows that the
    // old lines are cleared even when no window opens.
    app.files.projectNotice.window->open = false;
    app.files.projectNotice.window->sized = true;
    app.files.projectNotice.title.clear();
    app.files.projectNotice.lines = {"left from before"};
    app.doc->torlenVersion = c.version;
    app.doc->demo = c.example;
    showVersionNotice(app);
    EXPECT_EQ(app.files.projectNotice.window->open, c.open) << c.version;
    if (c.open) {
      EXPECT_EQ(app.files.projectNotice.title, c.title);
      EXPECT_FALSE(app.files.projectNotice.window->sized);  // centred anew
    }
    EXPECT_EQ(app.files.projectNotice.lines, c.paragraphs) << c.version;
  }
}

}  // namespace
}  // namespace torlen
