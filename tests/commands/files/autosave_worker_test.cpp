// The background autosave: what the UI thread copies is what the file holds, whatever the UI
// thread changes meanwhile, and the order of posts, deletions and direct writes is kept. Run
// under ThreadSanitizer as well.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "commands/files/files.h"
#include "commands/files/files_steps.h"
#include "commands/files/project_files_fixtures.h"
#include "document/torlenfile.h"
#include "relief/relief.h"
#include "state/app/app.h"

extern char** environ;

namespace torlen {
namespace {

namespace fs = std::filesystem;

// Holds the worker inside its hook until let go; counts the writes that reached it.
struct WriteGate {
  std::mutex lock;
  std::condition_variable changed;
  bool closed = true, inside = false;
  int writes = 0;

  void install(AppState& app) {
    setAutosaveWriteHook(app, [this] {
      std::unique_lock<std::mutex> guard(lock);
      ++writes;
      inside = true;
      changed.notify_all();
      changed.wait(guard, [this] { return !closed; });
      inside = false;
    });
  }
  void waitInside() {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [this] { return inside; });
  }
  void open() {
    const std::lock_guard<std::mutex> guard(lock);
    closed = false;
    changed.notify_all();
  }
};

// Each case's project has its own autosave worker, joined when the project's state goes.
class AutosaveWorker : public ::testing::Test {};

std::string savedNotes(const AppState& app) {
  return loadTorlenJson(autosavePath(app), "project").at("notes").get<std::string>();
}

// The settings folder holds only the autosave and this run's lock: no staging file stays.
std::vector<std::string> settingsEntries(const AppState& app) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(app.settingsDir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(AutosaveWorker, TheFileHoldsThePostedStateWhateverChangesAfterwards) {
  auto job = test::projectFilesJob();
  AppState& app = *job->app;
  app.doc->filePath = "/work/jobs/part.torlen";
  nlohmann::ordered_json expected = projectSaveJson(app);
  expected["autosaveOf"] = app.doc->filePath;
  app.frameValues.autosaveFailed = true;

  ASSERT_TRUE(postAutosave(app));
  // Edits in place while the worker writes: none of them may reach the file.
  for (DocObjectPtr& object : app.doc->objects) object->path.verts[0].p.x += 1;
  app.doc->layers[0]->name = "Renamed";
  app.doc->toolpaths[0]->moves.push_back({mkFeed, 1, 2, 3, 0, 0, 1000, 0, 0});
  app.doc->toolpaths[0]->name = "Renamed";
  app.relief->components[0]->field->data.assign(app.relief->components[0]->field->data.size(), 7);
  app.relief->components[0]->name = "Renamed";
  app.doc->notes = "changed";
  waitForAutosave(app);

  EXPECT_EQ(loadTorlenJson(autosavePath(app), "project"), expected);
  const std::string own = fs::path(autosavePath(app)).filename().string();
  const std::string lock = fs::path(own).replace_extension(".lock").string();
  EXPECT_EQ(settingsEntries(app), (std::vector<std::string>{lock, own}));
  collectAutosave(app);
  EXPECT_EQ(statusLineText(app), "Autosaved");
  EXPECT_FALSE(app.frameValues.autosaveFailed);

  app.doc->changed = false;
  EXPECT_FALSE(postAutosave(app));  // nothing to keep
}

TEST_F(AutosaveWorker, ANewerPostReplacesOneStillWaiting) {
  auto job = test::projectFilesJob(false, 2);
  AppState& app = *job->app;
  WriteGate gate;
  gate.install(app);
  app.doc->notes = "first";
  ASSERT_TRUE(postAutosave(app));
  gate.waitInside();
  for (const char* notes : {"second", "third"}) {
    app.doc->notes = notes;
    ASSERT_TRUE(postAutosave(app));
  }
  gate.open();
  waitForAutosave(app);
  EXPECT_EQ(gate.writes, 2);  // "second" was never written
  EXPECT_EQ(savedNotes(app), "third");
}

TEST_F(AutosaveWorker, ADeletionOrADirectWriteWinsOverAWriteInProgress) {
  for (const bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "direct write" : "deletion");
    auto job = test::projectFilesJob(false, 2);
    AppState& app = *job->app;
    WriteGate gate;
    gate.install(app);
    app.doc->notes = "background";
    ASSERT_TRUE(postAutosave(app));
    gate.waitInside();
    app.doc->notes = "direct";
    if (direct) {
      ASSERT_TRUE(autosaveNow(app));
    } else {
      deleteAutosave(app);  // the project was saved, or the job closed
    }
    gate.open();
    waitForAutosave(app);
    setAutosaveWriteHook(app, {});
    if (direct) {
      EXPECT_EQ(savedNotes(app), "direct");
    } else {
      EXPECT_FALSE(autosaveExists(app));
    }
    EXPECT_EQ(settingsEntries(app).size(), direct ? 2u : 1u) << "a staging file was left";
  }
}

TEST_F(AutosaveWorker, AFailedWriteKeepsThePreviousFileAndIsSaidOncePerStreak) {
  auto job = test::projectFilesJob(false, 2);
  AppState& app = *job->app;
  app.doc->notes = "kept";
  ASSERT_TRUE(autosaveNow(app));
  const Bytes before = test::readFile(autosavePath(app));
  setAutosaveWriteHook(app, [] { throw IOError("the disk is full"); });
  app.doc->notes = "lost";
  for (const char* status : {"Autosave failed: the disk is full", "Something else"}) {
    ASSERT_TRUE(postAutosave(app));
    waitForAutosave(app);
    collectAutosave(app);
    EXPECT_EQ(statusLineText(app), status);
    showStatus(app, "Something else");
  }
  EXPECT_EQ(test::readFile(autosavePath(app)), before);
  EXPECT_EQ(settingsEntries(app).size(), 2u) << "a staging file was left";
  setAutosaveWriteHook(app, {});
  ASSERT_TRUE(postAutosave(app));
  waitForAutosave(app);
  collectAutosave(app);
  EXPECT_EQ(statusLineText(app), "Autosaved");
  EXPECT_EQ(savedNotes(app), "lost");
}

// Run by the test below in a process of its own, which is killed in the middle of a write.
TEST_F(AutosaveWorker, DISABLED_KilledWhileWriting) {
  const char* dir = std::getenv("TORLEN_AUTOSAVE_KILL_DIR");
  if (!dir) GTEST_SKIP();
  auto job = test::projectFilesJob(false, 2);
  AppState& app = *job->app;
  app.settingsDir = dir;
  app.doc->notes = "kept";
  ASSERT_TRUE(autosaveNow(app));
  setAutosaveWriteHook(app, [] { ::kill(::getpid(), SIGKILL); });
  app.doc->notes = "lost";
  ASSERT_TRUE(postAutosave(app));
  waitForAutosave(app);
  ADD_FAILURE() << "not killed";
}

TEST_F(AutosaveWorker, AKillInTheMiddleOfAWriteLeavesThePreviousFileWhole) {
  auto job = test::projectFilesJob(false, 1);
  const std::string dir = (job->dir / "killed").string();
  fs::create_directories(dir);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=AutosaveWorker.DISABLED_KilledWhileWriting";
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
  ASSERT_EQ(::setenv("TORLEN_AUTOSAVE_KILL_DIR", dir.c_str(), 1), 0);
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ);
  ::unsetenv("TORLEN_AUTOSAVE_KILL_DIR");
  ASSERT_EQ(spawned, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

  const fs::path file = fs::path(dir) / ("autosave-" + std::to_string(child) + ".torlen");
  EXPECT_EQ(loadTorlenJson(file, "project").at("notes"), "kept");
  const fs::path staging = file.string() + ".next";
  EXPECT_TRUE(fs::exists(staging)) << "killed before the staging file was written";

  // The next start adopts the whole file and clears away the half-finished one.
  AppState& app = *job->app;
  app.settingsDir = dir;
  adoptOrphanAutosave(app);
  EXPECT_EQ(savedNotes(app), "kept");
  EXPECT_FALSE(fs::exists(staging));
}

}  // namespace
}  // namespace torlen
