/*
 * Checks application state that needs no drawn frame: questions and message boxes, recent files,
 * folders, preview registration, the default job and window references. Most tests make a fresh
 * AppState, call one state function and read the fields or the text it leaves behind. A question
 * is held in a single slot and answered with an action string, while messages queue up behind the
 * one shown. Tests that touch files work in a temporary folder, and those whose paths come from
 * XDG variables redirect them before the call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "machine/controllerlink/controllerlink.h"
#include "machine/controllerlink/controllerlink_steps.h"
#include "state/app_state.h"
#include "support/byte_fixtures.h"
#include "support/test_support.h"
#include "ui/widgets/windows.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

TEST(Prompts, EmptyLabelsShowYesAndNoAndASecondPromptReplacesTheFirst) {
  AppStateRef app = newAppState(nullptr);
  // The boxes' floating windows come with the state, closed.
  ASSERT_TRUE(app->confirmPrompt.window && app->messageBox.window);
  EXPECT_FALSE(app->confirmPrompt.window->open || app->messageBox.window->open);
  // Set by hand so that the reset is visible: asking has to clear it, or the window would keep the
  // size made for an earlier text.
  app->confirmPrompt.window->sized = true;
  askConfirm(*app, "Recover unsaved work", "Recover the work of the last run?", "recover", "", "",
             "");
  // Stays good for the second question too, because askConfirm rewrites the same record in place.
  const ConfirmPromptState& prompt = app->confirmPrompt;
  EXPECT_TRUE(prompt.window->open);
  EXPECT_FALSE(prompt.window->sized);
  EXPECT_EQ(confirmButtonLabel(*app), "Yes");
  EXPECT_EQ(cancelButtonLabel(*app), "No");
  askConfirm(*app, "Not every part fits", "Keep the nest?", "nest-keep", "Keep", "Cancel",
             "nest-undo");
  EXPECT_EQ(prompt.title, "Not every part fits");
  EXPECT_EQ(prompt.message, "Keep the nest?");
  EXPECT_EQ(confirmButtonLabel(*app), "Keep");
  EXPECT_EQ(cancelButtonLabel(*app), "Cancel");
  // The answer hands back an action string and closes the window. No returns the last argument of
  // askConfirm, yes the fourth.
  EXPECT_EQ(answerConfirm(*app, false), "nest-undo");
  EXPECT_FALSE(prompt.window->open);
  // What follows the colon travels with the action, so the caller learns which folder was meant.
  askConfirm(*app, "Delete", "Delete the folder?", "clipart-delete-folder:/c/Signs",
             "Delete Folder", "Cancel", "");
  EXPECT_EQ(answerConfirm(*app, true), "clipart-delete-folder:/c/Signs");
}

TEST(Prompts, MessagesWaitInTurnAndNoneReplacesAnother) {
  AppStateRef app = newAppState(nullptr);
  MessageBoxState& box = app->messageBox;
  // Five calls leave three messages. A repeat is dropped whether its twin is on show or still
  // waiting, and the rest keep the order in which they came.
  showMessageBox(*app, "Settings", "settings.json was damaged");
  showMessageBox(*app, "Software graphics", "Drawing is slow");
  showMessageBox(*app, "Settings", "settings.json was damaged");  // shown: not again
  showMessageBox(*app, "Tools", "tools.json was damaged");
  showMessageBox(*app, "Software graphics", "Drawing is slow");  // waiting: not again
  const std::vector<std::string> expected{"settings.json was damaged", "Drawing is slow",
                                          "tools.json was damaged"};
  std::vector<std::string> shown;
  // Closing a box brings up the next waiting one in the same window, so the window stays open
  // until the queue has run out.
  while (box.window->open) {
    shown.push_back(box.text);
    closeMessageBox(*app);
  }
  EXPECT_EQ(shown, expected);
  EXPECT_TRUE(box.waiting.empty());
  // With nothing shown or waiting, a message opens at once instead of joining the queue.
  showMessageBox(*app, "Save", "Save failed");
  EXPECT_TRUE(box.window->open);
  EXPECT_EQ(box.text, "Save failed");
}

TEST(Prompts, ReadFailuresGoToTheStatusLineAndAMessageBox) {
  struct Case {
    const char* path;
    const char* status;
    const char* box;
  };
  // The name shown is what follows the last slash or backslash, so a Windows path is shortened as
  // well. A path that ends in a slash leaves an empty name, and the message still appears.
  const Case cases[] = {
      {"/jobs/sign.torlen", "Open failed: sign.torlen: the file is not there",
       "Torlen can't read sign.torlen: the file is not there."},
      {"C:\\jobs\\sign.torlen", "Open failed: sign.torlen: the file is not there",
       "Torlen can't read sign.torlen: the file is not there."},
      {"/jobs/", "Open failed: : the file is not there",
       "Torlen can't read : the file is not there."},
      {"plain", "Open failed: plain: the file is not there",
       "Torlen can't read plain: the file is not there."},
  };
  for (const Case& c : cases) {
    AppStateRef app = newAppState(nullptr);
    reportReadFailure(*app, "Open failed", c.path, "the file is not there");
    EXPECT_EQ(app->statusMessage, c.status);
    EXPECT_EQ(app->messageBox.title, "Open failed");
    EXPECT_EQ(app->messageBox.text, c.box);
    EXPECT_TRUE(app->messageBox.window->open);
  }
}

TEST(RecentFiles, OnlyFilesThatStillExistAreListed) {
  test::TempDir dir;
  AppStateRef app = newAppState(nullptr);
  std::vector<std::string> existing;
  // Of the eight entries 1 and 4 are never made and 6 is a folder, which leaves 0, 2, 3, 5 and 7.
  for (int i = 0; i < 8; ++i) {
    const fs::path path = dir / ("job" + std::to_string(i) + ".torlen");
    app->settings.recentFiles.push_back(path.string());
    if (i == 1 || i == 4) continue;  // gone
    if (i == 6) {
      fs::create_directory(path);  // a folder does not count
      continue;
    }
    test::writeFile(path, test::bytesOf("x"));
    existing.push_back(path.string());
  }
  ASSERT_EQ(existing.size(), 5u);
  EXPECT_EQ(existingRecentFiles(*app, 6), existing);
  // The limit counts the files that are kept, not the entries looked at: 3 gives jobs 0, 2 and 3,
  // although entry 1 was passed over on the way. Zero and negative limits give an empty list.
  EXPECT_EQ(existingRecentFiles(*app, 3),
            std::vector<std::string>(existing.begin(), existing.begin() + 3));
  EXPECT_TRUE(existingRecentFiles(*app, 0).empty());
  EXPECT_TRUE(existingRecentFiles(*app, -2).empty());
}

TEST(RecentFiles, RowsOfTheSameNameShowTheirFolder) {
  struct Case {
    std::vector<std::string> paths, labels;
  };
  // A name that occurs once stands alone. Names that clash get their last folder, and where those
  // clash too, the whole path of the folder. This is settled row by row: beside /a/jobs and
  // /b/jobs, the job in /c keeps the short form. A file at the top of the disk shows "/" as its
  // folder.
  const Case cases[] = {
      {{"/home/a/sign.torlen", "/home/a/box.torlen"}, {"sign.torlen", "box.torlen"}},
      {{"/home/a/Shop/job.torlen", "/home/a/box.torlen", "/home/a/Home/job.torlen"},
       {"job.torlen (Shop)", "box.torlen", "job.torlen (Home)"}},
      // The same folder name in two places: the whole folder tells them apart.
      {{"/a/jobs/job.torlen", "/b/jobs/job.torlen", "/c/job.torlen"},
       {"job.torlen (/a/jobs)", "job.torlen (/b/jobs)", "job.torlen (c)"}},
      {{"/job.torlen", "/x/job.torlen"}, {"job.torlen (/)", "job.torlen (x)"}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(recentFileLabels(c.paths), c.labels);
}

TEST(AppFolders, MachinesStayWithTheSettingsAndTheConsoleLogGoesToTheStateFolder) {
  test::TempDir dir;
  // Without this the log would be written to the state folder of whoever runs the test.
  test::ScopedEnv state("XDG_STATE_HOME", (dir / "state").string());
  AppStateRef app = newAppState(nullptr);
  app->settingsDir = (dir / "config" / "Torlen").string();
  EXPECT_EQ(machinesFile(*app), (dir / "config" / "Torlen" / "machines.json").string());
  EXPECT_EQ(logsFolder(*app), (dir / "state" / "Torlen" / "logs").string());
  app->settings.consoleLogMB = 0.5;
  ConsoleLog log(true);
  startConsoleLog(*app, log);
  logMarker("Connected", log);
  // The batch is written here by the test itself, so the file is on disk when the next line looks
  // for it.
  writeLogBatch(log);
  EXPECT_TRUE(fs::is_regular_file(dir / "state" / "Torlen" / "logs" / "console.log"));
  // The setting is in units of 1048576 bytes: 0.5 x 1048576 = 524288.
  EXPECT_EQ(log.limit, 524288);
  app->settings.consoleLogMB = -1;  // passed on: the log turns it into no file
  startConsoleLog(*app, log);
  EXPECT_EQ(log.limit, 0);
}

TEST(FilePreviews, TheStatusLineTellsWhatHappened) {
  test::TempDir dir;
  test::ScopedEnv dataHome{"XDG_DATA_HOME", (dir.path() / "data").string()};
  AppStateRef app = newAppState(nullptr);
  app->settings.filePreviews = false;
  // The second argument says whether the user asked for the change; whether previews are on comes
  // from the settings.
  setFilePreviews(*app, false);  // at start-up with previews off: nothing to tell
  EXPECT_EQ(app->statusMessage, "");
  setFilePreviews(*app, true);
  EXPECT_EQ(app->statusMessage, "The file manager no longer shows previews of Torlen files");
  app->settings.filePreviews = true;
  app->statusMessage.clear();
  setFilePreviews(*app, true);
  EXPECT_EQ(app->statusMessage, "The file manager shows previews of Torlen files");
  EXPECT_TRUE(fs::exists(dir.path() / "data" / "thumbnailers" / "torlen.thumbnailer"));
  // A data folder that cannot be made: registration fails, and that is told even at start-up.
  test::ScopedEnv blocked{"XDG_DATA_HOME", "/proc/torlen-none"};
  app->statusMessage.clear();
  setFilePreviews(*app, false);
  EXPECT_EQ(app->statusMessage.rfind("File previews: ", 0), 0u) << app->statusMessage;
  // A failed registration does not switch the setting off.
  EXPECT_TRUE(app->settings.filePreviews);
}

TEST(NewJob, TheDefaultJobFollowsTheUnits) {
  Settings settings;
  initSettings(settings);
  JobSetup job = defaultJobSetup(settings);
  EXPECT_EQ(job, defaultJobSetup());
  EXPECT_EQ(job.units, unMm);
  EXPECT_EQ(job.width, 300);
  EXPECT_EQ(job.height, 200);
  EXPECT_EQ(job.thickness, 18);
  // The job's sizes stay in millimetres whatever its units are, but become round in inches: 304.8
  // is 12 in, 203.2 is 8 in and 19.05 is 3/4 in.
  settings.inches = true;
  job = defaultJobSetup(settings);
  EXPECT_EQ(job.units, unInches);
  EXPECT_EQ(job.width, 304.8);
  EXPECT_EQ(job.height, 203.2);
  EXPECT_EQ(job.thickness, 19.05);
  EXPECT_EQ(job.name, "Untitled");
}

TEST(OwnWindows, TheLastReferenceDestroysTheRecord) {
  OwnWindowRef none;
  destroyOwnWindow(none);  // nothing to drop
  EXPECT_EQ(none, nullptr);
  bool destroyed = false;
  // The deleter raises the flag, so the test sees the moment the record goes and not just that a
  // reference was emptied.
  OwnWindowRef first(new OwnWindow, [&](OwnWindow* w) {
    destroyed = true;
    delete w;
  });
  OwnWindowRef second = first;
  // Empties the caller's reference, but first still holds the record, so it must live on and its
  // fields can be read below.
  destroyOwnWindow(second);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(first->key, -1);
  EXPECT_EQ(first->further, -1);
  destroyOwnWindow(first);
  EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace torlen
