// Packs and files added to the library: the clip pack thread, the tree it updates, the status
// line, and the own tree's folder commands. Oracle: the files on disk, listed by the
// filesystem library, and the status texts a user reads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>
#include "clipart/clipart.h"
#include "clipart/library/library.h"
#include "clipart/packs/packs.h"
#include "document/torlenfile.h"
#include "state/app_state.h"
#include "support/byte_fixtures.h"
#include "support/test_support.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// A whole vector clip with no objects, complete enough for the library to list and the editor to
// open. The name inside it is independent of the file name a test gives it.
Bytes threadClip(const std::string& name) {
  return packTorlenJson("clip",
                        ordered_json{{"format", "torlenclip"},
                                     {"version", 1},
                                     {"kind", "vectors"},
                                     {"name", name},
                                     {"width", 10},
                                     {"height", 10},
                                     {"objects", ordered_json::array()}},
                        {}, {}, {});
}

// All the clips in the pack are the same "Leaf", so installing more than one also depends on their
// file names being numbered.
Bytes threadPack(const std::string& name, int clips) {
  Bytes out =
      packTorlenJson("clips", ordered_json{{"format", "torlenclips"}, {"name", name}}, {}, {}, {});
  const Bytes part =
      clipsSection(std::vector<Bytes>(static_cast<std::size_t>(clips), threadClip("Leaf")));
  out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The test body plays the main thread: it queues packs, polls for their results and reads the
// tree, while the installs run on the worker. An install that is done on disk therefore does not
// show in the status line until the test polls.
class PackThread : public testing::Test {
 protected:
  void SetUp() override {
    app = newAppState(nullptr);
    app->settingsDir = (dir / "settings").string();
    app->cacheDir = (dir / "cache").string();
    user = (dir / "data" / "Torlen" / "clipart").string();
  }
  // The workers write below the temporary folder and use the app state, so they must stop before
  // the members are destroyed.
  void TearDown() override { stopClipartWorkers(*app); }
  std::string writePack(const std::string& file, const std::string& name, int clips) {
    const std::string path = (dir / file).string();
    test::writeFile(path, threadPack(name, clips));
    return path;
  }
  // Frames until every queued pack is collected.
  void collect() {
    // The poll takes the place of the program's frames. There is no time limit, so a result that
    // never arrives holds the test here.
    while (clipartOf(*app).packs.packPending > 0) {
      pollClipPackResults(*app);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Looked up afresh on each call, so that no test keeps a root from before a rescan. It is null
  // while the tree has no user root, which is why a test asserts it before reading the children.
  ClipFolderRef userRoot() {
    for (const ClipFolderRef& root : clipartOf(*app).libraryRoots)
      if (root->user) return root;
    return nullptr;
  }
  ClipFolderRef folder(const std::string& path) { return findFolderByPath(userRoot(), path); }

  // The order of these members matters: the environment variable is built from the folder, and
  // destruction in reverse releases the app and restores the variable before the folder goes.
  test::TempDir dir;
  // Points the user's library into the temporary folder, so these tests do not touch the real one.
  // The path in user is built from the same place.
  test::ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
  AppStateRef app;
  std::string user;
};

TEST_F(PackThread, QueuedPacksEachBecomeAFolderInOrder) {
  const std::string roses = writePack("Roses.torlenclips", "Roses", 12);
  app->showWelcome = true;
  ASSERT_TRUE(addClipPack(*app, roses, ""));
  ASSERT_TRUE(addClipPack(*app, roses, ""));
  EXPECT_FALSE(app->showWelcome);
  // Still two even if the thread has already finished one, because the count falls when a result
  // is collected and nothing has polled yet.
  EXPECT_EQ(clipartOf(*app).packs.packPending, 2);
  // Scans running meanwhile do not list the new folders twice.
  startLibraryScan(*app);
  collect();
  EXPECT_FALSE(clipartOf(*app).packs.packBusy);
  // The status line keeps the last message. That it names "Roses 2" shows that the second pack was
  // collected last and that the same pack twice makes two folders.
  EXPECT_EQ(app->statusMessage,
            "Added 12 clips from Roses.torlenclips to the clipart library, in Roses 2");
  // Builds the tree anew from the disk, so the checks below compare it with the folders that are
  // really there.
  rescanLibraryNow(*app);
  ASSERT_TRUE(userRoot());
  std::vector<std::string> children;
  for (const ClipFolderRef& child : userRoot()->children) children.push_back(child->name);
  EXPECT_EQ(children, (std::vector<std::string>{"Roses", "Roses 2"}));
  EXPECT_EQ(folder(user + "/Roses")->clips.size(), 12u);
  EXPECT_EQ(folder(user + "/Roses 2")->clips.size(), 12u);
}

TEST_F(PackThread, AFolderListedByARescanIsReplacedNotAddedTwice) {
  const std::string one = writePack("One.torlenclips", "One", 1);
  // The order makes the overlap certain. The wait ends when the install is on disk, without a
  // poll; the rescan then lists the folder; only after that does collecting bring in the same
  // folder a second time.
  ASSERT_TRUE(addClipPack(*app, one, ""));
  while (clipartOf(*app).packs.packBusy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  rescanLibraryNow(*app);  // lists One before its result is collected
  collect();
  EXPECT_EQ(app->statusMessage, "Added 1 clip from One.torlenclips to the clipart library, in One");
  int rows = 0;
  // Rows are counted by path, each match adding one, so a duplicate row would give 2.
  for (const ClipFolderRef& child : userRoot()->children) rows += child->path == user + "/One";
  EXPECT_EQ(rows, 1);
  // Collecting a pack also selects its folder and opens it in the tree.
  EXPECT_EQ(clipartOf(*app).selectedFolder->path, user + "/One");
  EXPECT_TRUE(clipartOf(*app).selectedFolder->expanded);
}

TEST_F(PackThread, QuittingNeverLeavesHalfAPack) {
  // 64 clips is the most a pack may hold, which gives the stop the best chance to fall in the
  // middle of the install.
  const std::string big = writePack("Big.torlenclips", "Big", 64);
  ASSERT_TRUE(addClipPack(*app, big, ""));
  // Waits until two clips are done, so that there is something to take back. The busy test ends
  // the wait if the install finishes before this thread sees the count.
  while (clipartOf(*app).packs.packDone < 2 && clipartOf(*app).packs.packBusy)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stopClipartWorkers(*app);
  // Either the install was taken back or it had finished: never a folder of part of the clips.
  if (fs::exists(user + "/Big")) {
    std::size_t files = 0;
    // Counts every entry, not only clips. The pack has no description or tags, so no about file is
    // due and a leftover temporary file would break the count of 64.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(user + "/Big")) ++files;
    EXPECT_EQ(files, 64u);
  }
  EXPECT_FALSE(clipartOf(*app).packs.packBusy);
  // The thread starts again for the next pack.
  ASSERT_TRUE(addClipPack(*app, writePack("After.torlenclips", "After", 1), ""));
  collect();
  EXPECT_EQ(app->statusMessage,
            "Added 1 clip from After.torlenclips to the clipart library, in After");
}

TEST_F(PackThread, MissingAndDamagedPacksAreReported) {
  // A missing file is refused at once, with nothing queued. A damaged one is accepted by the call,
  // and its error comes through the status line when the result is collected.
  EXPECT_FALSE(addClipPack(*app, (dir / "Gone.torlenclips").string(), ""));
  EXPECT_EQ(app->statusMessage, "Can't add clip pack: Gone.torlenclips: the file is not there");
  EXPECT_FALSE(clipartOf(*app).packs.packBusy);
  EXPECT_EQ(clipartOf(*app).packs.packPending, 0);

  Bytes cut = threadPack("Roses", 3);
  // One byte less is enough. The clips section is at the end of the pack, so the cut falls in it
  // while the document before it stays whole.
  cut.resize(cut.size() - 1);
  test::writeFile(dir / "Roses.torlenclips", cut);
  ASSERT_TRUE(addClipPack(*app, (dir / "Roses.torlenclips").string(), ""));
  collect();
  EXPECT_EQ(app->statusMessage,
            "Can't add clip pack: Roses.torlenclips: the file is cut short (it may not have "
            "finished copying)");
  EXPECT_FALSE(fs::exists(user + "/Roses"));
}

TEST_F(PackThread, FilesAreCopiedIntoTheSelectedOwnFolder) {
  // The upper-case extension is deliberate: the copy gets it in lower case while the stem keeps
  // its case.
  const std::string photo = (dir / "Photo.PNG").string();
  test::writeFile(photo, test::bytesOf("png bytes"));
  ASSERT_TRUE(addFileToLibrary(*app, photo));
  EXPECT_EQ(app->statusMessage, "Added Photo.png to the clipart library");
  EXPECT_EQ(test::readFile(user + "/Photo.png"), test::bytesOf("png bytes"));
  ASSERT_TRUE(clipartOf(*app).selectedClip);
  EXPECT_EQ(clipartOf(*app).selectedClip->path, user + "/Photo.png");
  // The editor opened on the new clip.
  EXPECT_TRUE(clipartOf(*app).exportState.window->open);
  EXPECT_EQ(clipartOf(*app).exportState.mode, cemEditClip);
  // The index counts in the list that ownFolders gives, where the user's root comes first.
  EXPECT_EQ(clipartOf(*app).exportState.folderIndex, 0);

  ASSERT_TRUE(addFileToLibrary(*app, photo));
  EXPECT_EQ(app->statusMessage, "Added Photo 2.png to the clipart library");

  // Into an own folder that is selected, made again when it went away outside the program.
  fs::create_directories(user + "/Signs");
  // The folder is selected while it exists and removed afterwards, so the add has to make it
  // again. Numbering is per folder: "Photo.png" is free here although the root already has it.
  selectLibraryFolder(*app, user + "/Signs", "");
  fs::remove(user + "/Signs");
  ASSERT_TRUE(addFileToLibrary(*app, photo));
  EXPECT_TRUE(fs::is_regular_file(user + "/Signs/Photo.png"));

  // A built-in folder selected: the user's root.
  const ClipFolderRef builtIn = std::make_shared<ClipFolder>();
  // This folder does not belong to the user, so the copy goes to the user's root. "Photo.png" and
  // "Photo 2.png" are there already, which makes this the third.
  builtIn->path = (dir / "builtin").string();
  clipartOf(*app).selectedFolder = builtIn;
  ASSERT_TRUE(addFileToLibrary(*app, photo));
  EXPECT_TRUE(fs::is_regular_file(user + "/Photo 3.png"));

  const std::string fifo = (dir / "Pipe.svg").string();
  // Opening a pipe for reading waits until someone writes to it. The kind must be checked before
  // the read, or this test would hang and not fail.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(addFileToLibrary(*app, fifo));
  EXPECT_EQ(app->statusMessage, "Could not add the file: it is not a regular file");
  EXPECT_FALSE(fs::exists(user + "/Pipe.svg"));
  EXPECT_TRUE(test::temporaryFiles(user).empty());
}

TEST_F(PackThread, APackChosenToAddGoesToTheThread) {
  fs::create_directories(user + "/Flowers");
  selectLibraryFolder(*app, user + "/Flowers", "");
  // The same call that copies a picture hands a pack to the thread. It returns before the install
  // is done, hence the collect. The selected folder becomes the parent of the new one, though the
  // message names only the last part of the path.
  ASSERT_TRUE(addFileToLibrary(*app, writePack("Roses.torlenclips", "Roses", 2)));
  collect();
  EXPECT_EQ(app->statusMessage,
            "Added 2 clips from Roses.torlenclips to the clipart library, in Roses");
  EXPECT_TRUE(fs::is_directory(user + "/Flowers/Roses"));
  EXPECT_EQ(clipartOf(*app).selectedFolder->path, user + "/Flowers/Roses");
}

class OwnFolders : public PackThread {
 protected:
  // The base must run first, as it sets the app and the path used here. The tree then has five
  // folders below the root: Signs, Signs/Sub, Empty, One and One/Deeper. The file in Empty has no
  // clip extension, so that folder counts as having no clips.
  void SetUp() override {
    PackThread::SetUp();
    for (const char* path : {"Signs/a.torlenclip", "Signs/Sub/b.torlenclip", "Empty/.keep",
                             "One/Deeper/c.torlenclip", "Top.torlenclip"}) {
      fs::create_directories(fs::path(user + "/" + path).parent_path());
      test::writeFile(user + "/" + path, threadClip("x"));
    }
    for (int i = 0; i < 10; ++i)
      test::writeFile(user + "/Signs/Sub/n" + std::to_string(i) + ".torlenclip", threadClip("n"));
    rescanLibraryNow(*app);
  }
};

TEST_F(OwnFolders, DeletingSaysWhatWentAndMovesTheSelection) {
  ClipartState& clipart = clipartOf(*app);
  // The counts go down through subfolders and leave out the folder asked about: one clip in Signs
  // and eleven in Sub make 12, with Sub as the one folder. ownFolders does include the root, so it
  // gives 6 where the count gives 5.
  EXPECT_EQ(countFolderContents(*folder(user + "/Signs")).clips, 12);
  EXPECT_EQ(countFolderContents(*folder(user + "/Signs")).folders, 1);
  EXPECT_EQ(countFolderContents(*userRoot()).folders, 5);
  EXPECT_EQ(ownFolders(*app).size(), 6u);
  selectLibraryFolder(*app, user + "/Signs/Sub", user + "/Signs/Sub/b.torlenclip");
  ASSERT_TRUE(clipart.selectedClip);

  // The cases cover the plural, the singular with the clip a level deeper, and no clips, where the
  // message drops that part.
  const std::pair<std::string, std::string> cases[] = {
      {"Signs", "Deleted the folder Signs and the 12 clips in it"},
      {"One", "Deleted the folder One and the 1 clip in it"},
      {"Empty", "Deleted the folder Empty"},
  };
  for (const auto& [name, message] : cases) {
    ASSERT_TRUE(deleteLibraryFolder(*app, user + "/" + name)) << name;
    EXPECT_EQ(app->statusMessage, message);
    EXPECT_FALSE(fs::exists(user + "/" + name));
    EXPECT_FALSE(folder(user + "/" + name));
  }
  // The selection was inside Signs, which the first case deletes, so it moves to the root and no
  // clip stays selected.
  EXPECT_EQ(clipart.selectedFolder, userRoot());
  EXPECT_FALSE(clipart.selectedClip);
}

TEST_F(OwnFolders, PathsOutsideTheOwnTreeAreNeverDeleted) {
  ClipartState& clipart = clipartOf(*app);
  fs::create_directories(dir / "outside");
  test::writeFile(dir / "outside" / "keep", test::bytesOf("k"));
  fs::create_directory_symlink(dir / "outside", user + "/Link");
  // Rows a tampered tree could hold: the folder above the library and a path through a link.
  for (const std::string& path : {user + "/..", user + "/Link", user + "/Link/..", user + "/."}) {
    // The rows are marked as the user's and hang in the user's tree, so finding a path there is
    // not enough to allow a delete; the path itself must be judged. Through the link, "Link/.."
    // leads to the temporary folder that holds everything in this test.
    auto row = std::make_shared<ClipFolder>();
    row->path = path;
    row->user = 1;
    userRoot()->children.push_back(row);
  }
  const ClipFolderRef builtIn = std::make_shared<ClipFolder>();
  builtIn->path = (dir / "builtin").string();
  // This folder exists on disk and in the tree, but under a root that is not the user's.
  fs::create_directories(builtIn->path + "/Arrows");
  auto arrows = std::make_shared<ClipFolder>();
  arrows->path = builtIn->path + "/Arrows";
  builtIn->children.push_back(arrows);
  clipart.libraryRoots.push_back(builtIn);
  app->statusMessage.clear();
  for (const std::string& path : {user, user + "/..", user + "/Link", user + "/Link/..",
                                  user + "/.", arrows->path, user + "/Nowhere"})
    EXPECT_FALSE(deleteLibraryFolder(*app, path)) << path;
  // A refused path is silent: the call returns false and leaves the status line alone.
  EXPECT_EQ(app->statusMessage, "");
  EXPECT_TRUE(fs::exists(dir / "outside" / "keep"));
  EXPECT_TRUE(fs::exists(user + "/Top.torlenclip"));
  EXPECT_TRUE(fs::exists(arrows->path));
}

TEST_F(OwnFolders, AFolderThatCannotBeEmptiedIsReportedAndRescanned) {
  // Root may change any folder; the child gives that up so that mode 0555 holds.
  fs::permissions(user + "/Signs/Sub", fs::perms::owner_read | fs::perms::owner_exec |
                                           fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
  stopClipartWorkers(*app);  // the child starts with this thread alone
  // The limit of 1 GiB is far above anything written here; the call serves to run the code in a
  // child process, so that giving up root does not affect the other tests.
  const std::string status = test::underFileSizeLimit(std::uint64_t{1} << 30, [&] {
    if (::geteuid() == 0) {
      std::error_code ignored;
      for (const auto& entry : fs::recursive_directory_iterator(dir.path(), ignored))
        ::lchown(entry.path().c_str(), 65534, 65534);
      ::chown(dir.path().c_str(), 65534, 65534);
      // The group goes first, because after the user has changed the process may no longer change
      // its group.
      if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
        return std::string("could not give up root");
    }
    AppStateRef child = newAppState(nullptr);
    rescanLibraryNow(*child);
    // Removing a file needs write permission on the folder that holds it, so the files in Sub stay
    // and the delete fails.
    const bool deleted = deleteLibraryFolder(*child, user + "/Signs");
    rescanLibraryNow(*child);
    std::string out = (deleted ? "deleted " : "kept ") + child->statusMessage;
    for (const ClipFolderRef& root : clipartOf(*child).libraryRoots)
      if (root->user && findFolderByPath(root, user + "/Signs/Sub")) out += " | Sub listed";
    stopClipartWorkers(*child);
    return out;
  });
  // Gives the permission back so that the temporary folder can be removed at the end.
  fs::permissions(user + "/Signs/Sub", fs::perms::owner_all);
  EXPECT_EQ(status, "kept Could not delete the folder Signs: Permission denied | Sub listed");
  EXPECT_TRUE(fs::exists(user + "/Signs/Sub/b.torlenclip"));
}

TEST_F(OwnFolders, TheEditorOpensOnOwnClipsOnly) {
  auto builtInClip = std::make_shared<ClipItem>();
  builtInClip->path = (dir / "builtin" / "x.svg").string();
  openClipEditor(*app, builtInClip);
  EXPECT_EQ(app->statusMessage, "Only clips in your own library can be edited");
  EXPECT_FALSE(clipartOf(*app).exportState.window->open);

  selectLibraryFolder(*app, user + "/Signs/Sub", user + "/Signs/Sub/b.torlenclip");
  openClipEditor(*app, clipartOf(*app).selectedClip);
  const ClipExportState& state = clipartOf(*app).exportState;
  EXPECT_TRUE(state.window->open);
  // The name comes from the clip's document, "x", and not from the file name, "b".
  EXPECT_EQ(state.name, "x");
  const std::vector<ClipFolderRef> own = ownFolders(*app);
  // Ends the test before the index is used on a list that is too short for it.
  ASSERT_LT(state.folderIndex, static_cast<int>(own.size()));
  EXPECT_EQ(own[static_cast<std::size_t>(state.folderIndex)]->path, user + "/Signs/Sub");
}

}  // namespace
}  // namespace torlen
