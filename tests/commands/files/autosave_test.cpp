/*
 * Exercises the life of an autosave file: writing it, locking it, adopting one left by an ended
 * run, and offering it for recovery. File and lock names carry the process id, so forked children
 * play the other copies of the program: each works in the parent's settings folder under its own
 * id until it is killed. The usual path is a write in a child, a kill, then adoptOrphanAutosave in
 * the parent, which moves the file to this run's name, where autosavePath and offerRecovery look.
 * The lock belongs to the process, not to one AppState, as releaseAutosaveLock takes no argument.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "commands/files/files.h"
#include "commands/files/project_files_fixtures.h"
#include "document/projectjson/project_json.h"
#include "document/torlenfile.h"
#include "relief/relief_json.h"
#include "state/app/app.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

// A child that runs body with the state and then reports on the pipe; the parent waits for
// the report and gives the child's id.
template <class Body>
pid_t autosaveChild(Body body) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  // The child gets a copy of the parent's memory: body may use references to the test's state, but
  // what it changes there stays in the child. Only files reach the parent.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    // The report goes out after body has returned, so the files it wrote are there when the parent
    // goes on.
    const char done = body() ? 'y' : 'n';
    [[maybe_unused]] const ssize_t n = ::write(fds[1], &done, 1);
    // The child must neither return into the test, which would then run twice, nor exit, which
    // would end its claim on the lock. The loop is needed because pause returns after a handled
    // signal.
    for (;;) ::pause();
  }
  ::close(fds[1]);
  // With the parent's write end closed, a child that dies early makes read return 0 and done stays
  // 0. A failed fork ends the same way, so both give -1.
  char done = 0;
  [[maybe_unused]] const ssize_t n = ::read(fds[0], &done, 1);
  ::close(fds[0]);
  return done == 'y' ? child : -1;
}

// SIGKILL cannot be caught, so no clean-up runs and the files stay as after a crash. The wait
// makes sure the process is gone before the caller scans the folder.
void killAutosaveChild(pid_t child) {
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
}

std::string autosaveNameOf(long long pid) { return "autosave-" + std::to_string(pid) + ".torlen"; }

// The unchanged document is refused by both entry points before the changed one is written.
TEST(Autosave, OnlyAChangedDocumentIsWrittenWithItsOwner) {
  auto job = test::projectFilesJob(false, 2);
  AppState& app = *job->app;
  app.doc->changed = false;
  EXPECT_FALSE(autosaveNow(app));
  EXPECT_FALSE(autosaveIfChanged(app));
  EXPECT_FALSE(autosaveExists(app));
  app.doc->changed = true;
  app.doc->filePath = "/work/jobs/part.torlen";
  EXPECT_TRUE(autosaveNow(app));
  EXPECT_EQ(fs::path(autosavePath(app)).filename().string(), autosaveNameOf(::getpid()));
  const TorlenParts parts = readTorlenFile(autosavePath(app), "project");
  EXPECT_TRUE(parts.thumbnail.empty());
  EXPECT_TRUE(parts.sheets.empty());
  // The ordered type keeps the members as they stand in the file, so the last one can be checked;
  // plain json would sort the keys.
  const nlohmann::ordered_json json = nlohmann::ordered_json::parse(parts.json);
  EXPECT_EQ(json.back(), "/work/jobs/part.torlen");
  EXPECT_EQ(std::prev(json.end()).key(), "autosaveOf");
}

TEST(Autosave, AFolderThatCannotBeMadeFailsWithItsReason) {
  auto job = test::projectFilesJob(false, 1);
  AppState& app = *job->app;
  const fs::path blocker = job->dir / "blocker";
  // A plain file as the parent makes the folder impossible for every user, which a permission bit
  // would not do for root.
  test::writeFile(blocker, Bytes{'x'});
  app.settingsDir = (blocker / "settings").string();
  // autosaveProject turns the failure into false, while autosaveNow lets the IOError with its
  // reason through.
  EXPECT_FALSE(autosaveProject(app));
  try {
    autosaveNow(app);
    ADD_FAILURE() << "no error";
  } catch (const IOError& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot make the folder: " + app.settingsDir + ": Not a directory");
  }
}

TEST(Autosave, AKilledRunIsRecoveredExactly) {
  auto job = test::projectFilesJob();
  AppState& app = *job->app;
  app.doc->filePath = (job->dir / "part.torlen").string();
  // Taken before the fork as JSON, so that the recovered document and both reliefs can be compared
  // in full.
  const nlohmann::ordered_json docBefore = documentToJson(*app.doc);
  const nlohmann::ordered_json topBefore = reliefToJson(*app.sideReliefs[0]);
  const nlohmann::ordered_json bottomBefore = reliefToJson(*app.sideReliefs[1]);
  const pid_t child = autosaveChild([&] { return autosaveProject(app); });
  ASSERT_GT(child, 0);
  killAutosaveChild(child);
  ASSERT_TRUE(fs::exists(fs::path(app.settingsDir) / autosaveNameOf(child)));

  adoptOrphanAutosave(app);
  ASSERT_TRUE(autosaveExists(app));
  // Adoption moves the file instead of copying it: the dead run's name must be gone, or a later
  // start would find it again.
  EXPECT_FALSE(fs::exists(fs::path(app.settingsDir) / autosaveNameOf(child)));
  offerRecovery(app);
  EXPECT_EQ(app.confirmPrompt.title, "Recover unsaved work");
  EXPECT_EQ(app.confirmPrompt.message,
            "Torlen did not close normally. Recover the unsaved changes of part.torlen?");
  EXPECT_EQ(app.confirmPrompt.confirmAction, "recover");
  EXPECT_EQ(app.confirmPrompt.cancelAction, "discard-recovery");
  EXPECT_EQ(app.files.recoveryOwnerPath, app.doc->filePath);

  const ProjectData data = readProjectFile(autosavePath(app));
  // Checked before data.document is used, since a failed read is told in error and not thrown.
  ASSERT_EQ(data.error, "");
  nlohmann::ordered_json docAfter = documentToJson(*data.document);
  EXPECT_EQ(docAfter, docBefore);
  ASSERT_TRUE(data.topRelief && data.bottomRelief);
  EXPECT_EQ(reliefToJson(*data.topRelief), topBefore);
  EXPECT_EQ(reliefToJson(*data.bottomRelief), bottomBefore);
}

TEST(Autosave, ALiveCopysFileIsNotAdopted) {
  auto job = test::projectFilesJob(false, 2);
  AppState& app = *job->app;
  const pid_t child = autosaveChild([&] { return autosaveProject(app); });
  ASSERT_GT(child, 0);
  // The same scan runs twice, and only the child's death lies between the refusal and the
  // adoption.
  adoptOrphanAutosave(app);
  EXPECT_FALSE(autosaveExists(app));
  EXPECT_TRUE(fs::exists(fs::path(app.settingsDir) / autosaveNameOf(child)));
  killAutosaveChild(child);
  adoptOrphanAutosave(app);
  EXPECT_TRUE(autosaveExists(app));
}

TEST(Autosave, AnOrderlyExitLeavesNoLockFile) {
  auto job = test::projectFilesJob(false, 2);
  AppState& app = *job->app;
  const fs::path lock =
      fs::path(app.settingsDir) / ("autosave-" + std::to_string(::getpid()) + ".lock");
  // No autosave has run in this test, so the folder for the lock is made by hand.
  fs::create_directories(app.settingsDir);
  holdAutosaveLock(app);
  EXPECT_TRUE(fs::exists(lock));
  releaseAutosaveLock();
  EXPECT_FALSE(fs::exists(lock));
  releaseAutosaveLock();  // nothing held: nothing happens
  holdAutosaveLock(app);  // a later autosave takes it again
  EXPECT_TRUE(fs::exists(lock));
}

TEST(Autosave, TheStartUpScanRemovesTheLocksOfEndedRuns) {
  auto job = test::projectFilesJob(false, 0);
  AppState& app = *job->app;
  fs::create_directories(app.settingsDir);
  const auto lockOf = [&](const std::string& id) {
    return fs::path(app.settingsDir) / ("autosave-" + id + ".lock");
  };
  const auto holdLock = [&] {
    holdAutosaveLock(app);
    return true;
  };
  const pid_t live = autosaveChild(holdLock);
  const pid_t dead = autosaveChild(holdLock);
  ASSERT_GT(live, 0);
  ASSERT_GT(dead, 0);
  killAutosaveChild(dead);
  test::writeFile(lockOf("abc"), Bytes{'x'});
  // A killed run leaves its lock file behind, so the scan cannot take the mere presence of the
  // file as a sign of life.
  ASSERT_TRUE(fs::exists(lockOf(std::to_string(dead))));
  adoptOrphanAutosave(app);
  EXPECT_FALSE(fs::exists(lockOf(std::to_string(dead))));
  EXPECT_TRUE(fs::exists(lockOf(std::to_string(live))));
  // This process had not called holdAutosaveLock, only its children had: the scan itself took the
  // lock.
  EXPECT_TRUE(fs::exists(lockOf(std::to_string(::getpid()))));
  EXPECT_TRUE(fs::exists(lockOf("abc")));  // not a lock name of this program
  killAutosaveChild(live);
}

TEST(Autosave, TheScanPicksTheNewestOrphan) {
  struct File {
    std::string name;  // "own" for this run's name
    int age;           // seconds before now
  };
  struct Case {
    std::vector<File> files;
    std::string adopted;            // the content that ends under this run's name; empty for none
    // "own@222" stands for a file autosave-222.torlen with the content "own".
    std::vector<std::string> left;  // names (with content = name) that remain besides it
  };
  const Case cases[] = {
      {{{"autosave-111.torlen", 20}, {"autosave-222.torlen", 10}},
       "autosave-222.torlen",
       {"autosave-111.torlen"}},
      {{{"autosave-abc.torlen", 1}, {"autosave-111.torlen", 30}},
       "autosave-111.torlen",
       {"autosave-abc.torlen"}},
      {{{"autosave.torlen", 5}, {"autosave-111.torlen", 30}},
       "autosave.torlen",
       {"autosave-111.torlen"}},
      {{{"own", 5}}, "own", {}},
      // A losing file under this run's name changes places with the winner.
      {{{"own", 50}, {"autosave-222.torlen", 10}}, "autosave-222.torlen", {"own@222"}},
      {{{"autosave-abc.torlen", 1}, {"notes.torlen", 1}}, "", {"autosave-abc.torlen"}},
  };
  for (const Case& c : cases) {
    auto job = test::projectFilesJob(false, 0);
    AppState& app = *job->app;
    fs::create_directories(app.settingsDir);
    const std::string own = fs::path(autosavePath(app)).filename().string();
    // One time for the whole case, so the ages differ by exactly the seconds in the table.
    const auto now = fs::file_time_type::clock::now();
    for (const File& f : c.files) {
      const std::string name = f.name == "own" ? own : f.name;
      const fs::path p = fs::path(app.settingsDir) / name;
      // The content is the name from the table, which tells after the renames which file ended
      // where.
      test::writeFile(p, Bytes(f.name.begin(), f.name.end()));
      // Set after the write, which would otherwise reset the time to the present.
      fs::last_write_time(p, now - std::chrono::seconds(f.age));
    }
    adoptOrphanAutosave(app);
    const std::string label = c.files[0].name + " .. " + c.adopted;
    if (c.adopted.empty()) {
      EXPECT_FALSE(autosaveExists(app)) << label;
    } else {
      ASSERT_TRUE(autosaveExists(app)) << label;
      EXPECT_EQ(test::readFile(autosavePath(app)), Bytes(c.adopted.begin(), c.adopted.end()))
          << label;
    }
    for (const std::string& left : c.left) {
      const std::size_t at = left.find('@');
      const std::string content = at == std::string::npos ? left : left.substr(0, at);
      const std::string name =
          at == std::string::npos ? left : "autosave-" + left.substr(at + 1) + ".torlen";
      EXPECT_EQ(test::readFile(fs::path(app.settingsDir) / name),
                Bytes(content.begin(), content.end()))
          << label;
    }
  }
}

TEST(Autosave, AnUntitledProjectAndAnUnreadableFileAreOfferedAsUntitled) {
  for (const bool readable : {true, false}) {
    auto job = test::projectFilesJob(false, 1);
    AppState& app = *job->app;
    ASSERT_TRUE(autosaveProject(app));
    // One byte is no project file: its owner cannot be read, yet the offer must still come, worded
    // as for a project without a path.
    if (!readable) test::writeFile(autosavePath(app), Bytes{'x'});
    offerRecovery(app);
    EXPECT_EQ(app.confirmPrompt.message,
              "Torlen did not close normally. Recover the unsaved changes of an untitled "
              "project?");
  }
  // Without an autosave there is nothing to offer, and the prompt stays empty.
  auto job = test::projectFilesJob(false, 1);
  offerRecovery(*job->app);
  EXPECT_EQ(job->app->confirmPrompt.message, "");
}

}  // namespace
}  // namespace torlen
