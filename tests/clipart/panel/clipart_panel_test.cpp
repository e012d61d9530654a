// The Clipart panel's services: the activity texts, the search order, folder labels, the
// folder prompt's sentence, and deleting a clip without taking another clip's text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include "clipart/clipart.h"
#include "clipart/library/library.h"
#include "clipart/panel/panel.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// The clip is marked as the user's own; the delete test turns that mark off again to see
// deleteOwnClip leave the file alone. Only the record is made here, so a test that needs the file
// on disk writes it with touchFile.
ClipItemRef clip(const std::string& path, const std::string& name,
                 std::vector<std::string> tags = {}) {
  auto item = std::make_shared<ClipItem>();
  item->path = path;
  item->name = name;
  item->tags = std::move(tags);
  item->user = true;
  return item;
}

// Children and clips are shared pointers, so a test can compare a search hit's folder with the
// very object it built, and can change the lists after the tree is put together.
ClipFolderRef folder(const std::string& path, const std::string& name,
                     std::vector<ClipItemRef> clips, std::vector<ClipFolderRef> children = {}) {
  auto made = std::make_shared<ClipFolder>();
  made->path = path;
  made->name = name;
  made->user = 1;
  made->clips = std::move(clips);
  made->children = std::move(children);
  return made;
}

// The unnamed stream closes at the end of the statement, so the file is on disk before the next
// line runs. It does not make directories, so the parent must exist first.
void touchFile(const std::filesystem::path& path) { std::ofstream(path) << "x"; }

TEST(ClipActivity, PackAndScanTexts) {
  AppStateRef app = newAppState(nullptr);
  ClipartState& clipart = clipartOf(*app);
  EXPECT_FALSE(clipLoadStatus(*app).active);
  clipart.packs.packBusy = true;
  clipart.packs.currentPackName = "Roses";
  clipart.packs.packTotal = 12;
  // More clips done than the total: both the text and the fraction stop at the total, 12 of 12 and
  // 1.0, not 14 of 12.
  clipart.packs.packDone = 14;
  ActivityStatus status = clipLoadStatus(*app);
  EXPECT_EQ(status.text, "Adding Roses: 12 of 12 clips");
  EXPECT_DOUBLE_EQ(status.fraction, 1.0);
  // The queue holds the packs after the current one. One gives "pack", three give "packs", and an
  // empty queue leaves the bracket out.
  clipart.packs.queue.resize(1);
  EXPECT_EQ(clipLoadStatus(*app).text, "Adding Roses: 12 of 12 clips (1 more pack to go)");
  clipart.packs.queue.resize(3);
  EXPECT_EQ(clipLoadStatus(*app).text, "Adding Roses: 12 of 12 clips (3 more packs to go)");
  clipart.packs.packBusy = false;

  clipart.scan.scanBusy = true;
  // With no total known yet the text has no count; a total of 1 then gives "0 of 1 file" in the
  // singular.
  EXPECT_EQ(libraryScanStatus(*app).text, "Looking through the clipart library");
  clipart.scan.scanTotal = 1;
  EXPECT_EQ(libraryScanStatus(*app).text, "Reading the clipart library: 0 of 1 file");
  clipart.scan.scanBusy = false;
  EXPECT_FALSE(libraryScanStatus(*app).active);
}

TEST(ClipSearch, FolderByFolderAndTagsLowered) {
  const ClipFolderRef birds = folder("/u/Animals/Birds", "Birds", {clip("/u/a/b/Owl.svg", "Owl")});
  // The name Cat does not hold "rose"; the capitalised tag Roses and the file name do, so the
  // lower-case search must ignore case.
  const ClipFolderRef animals =
      folder("/u/Animals", "Animals", {clip("/u/a/Rose.svg", "Cat", {"Roses"})}, {birds});
  const ClipFolderRef root =
      folder("/u", "My clipart", {clip("/u/Rose.svg", "Rose"), clip("/u/Dog.svg", "dog")},
             {animals});
  std::vector<ClipSearchHit> hits;
  searchClipTree(root, "rose", hits);
  // A folder's own clips come before those of its subfolders: Rose from the root, then Cat from
  // Animals. The clip dog matches nothing.
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].item->name, "Rose");
  EXPECT_EQ(hits[1].item->name, "Cat");
  EXPECT_EQ(hits[1].folder, animals);
  hits.clear();
  // An empty search takes every clip in the same order: Rose, dog, Cat, Owl.
  searchClipTree(root, "", hits);
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits[3].item->name, "Owl");
  hits.clear();
  // Neither Owl's name nor its file path holds "birds", so this hit comes from the folder it lies
  // in.
  searchClipTree(root, "birds", hits);
  ASSERT_EQ(hits.size(), 1u);

  EXPECT_EQ(folderLabel(*birds, *root), "My clipart / Animals / Birds");
  EXPECT_EQ(folderLabel(*root, *root), "My clipart");
  // This folder is not among root's children, so its label cannot come from a walk down the tree.
  // The backslash is part of the name and must not split it in two.
  const ClipFolderRef odd = folder("/u/a\\b", "a\\b", {});
  EXPECT_EQ(folderLabel(*odd, *root), "My clipart / a\\b");
}

TEST(ClipFolderPrompt, CountsOtherFilesToo) {
  test::TempDir dir;
  const std::filesystem::path top = dir / "Signs";
  std::filesystem::create_directories(top / "Old");
  touchFile(top / "Rose.svg");
  touchFile(top / "Rose.txt");
  touchFile(top / "About this pack.txt");
  const ClipFolderRef sub = folder((top / "Old").string(), "Old", {});
  ClipFolderRef signs = folder(top.string(), "Signs", {}, {sub});
  // This has to be checked before notes.doc is written into Old further down.
  EXPECT_EQ(folderHoldingSentence(*sub), "It is empty.");
  // The clip list is still empty, yet the files on disk are counted, so the prompt does not call
  // the folder empty. Three files lie there and two are counted.
  EXPECT_EQ(folderHoldingSentence(*signs), "It holds 1 folder and 2 other files, which go with it.");
  // Once Rose is in the clip list, Rose.svg counts as a clip and no longer as another file.
  signs->clips.push_back(clip((top / "Rose.svg").string(), "Rose"));
  touchFile(top / "Old" / "notes.doc");
  EXPECT_EQ(folderHoldingSentence(*signs),
            "It holds 1 clip and 1 folder and 1 other file, which go with it.");
}

TEST(ClipDelete, KeepsTextAnotherClipReads) {
  test::TempDir dir;
  AppStateRef app = newAppState(nullptr);
  ClipartState& clipart = clipartOf(*app);
  // Rose.txt goes with both Rose.torlenclip and Rose.svg, and X.txt with both X.svg and X.png,
  // because a text is matched by the file name without its ending.
  for (const char* name : {"Rose.torlenclip", "Rose.svg", "Rose.txt", "X.svg", "X.png", "X.txt"})
    touchFile(dir / name);
  const ClipItemRef packed = clip((dir / "Rose.torlenclip").string(), "Rose");
  const ClipItemRef svg = clip((dir / "X.svg").string(), "X");
  const ClipItemRef png = clip((dir / "X.png").string(), "X");
  const ClipFolderRef root = folder(dir.path().string(), "My clipart",
                                    {packed, clip((dir / "Rose.svg").string(), "Rose"), svg, png});
  clipart.libraryRoots = {root};
  clipart.selectedClip = svg;

  deleteClip(*app, packed);
  EXPECT_FALSE(std::filesystem::exists(dir / "Rose.torlenclip"));
  EXPECT_TRUE(std::filesystem::exists(dir / "Rose.txt"));
  // X.png still reads X.txt, so the text stays. The deleted clip was the selected one, so the
  // selection is cleared with it.
  deleteClip(*app, svg);
  EXPECT_TRUE(std::filesystem::exists(dir / "X.txt"));
  EXPECT_EQ(clipart.selectedClip, nullptr);
  EXPECT_EQ(statusLineText(*app), "Deleted X");
  // This was the last clip reading X.txt, so now the text goes too. Of the four clips only
  // Rose.svg is left in the folder.
  deleteClip(*app, png);
  EXPECT_FALSE(std::filesystem::exists(dir / "X.txt"));
  EXPECT_EQ(root->clips.size(), 1u);

  // The clip goes back into the list and its file back on disk, so the mark alone can be what
  // stops deleteOwnClip.
  packed->user = false;
  root->clips.push_back(packed);
  touchFile(dir / "Rose.torlenclip");
  deleteOwnClip(*app, packed);
  EXPECT_TRUE(std::filesystem::exists(dir / "Rose.torlenclip"));
}

TEST(ClipFolderCreate, SafeNameInsideTheOwnFolder) {
  test::TempDir dir;
  // Set before the app is made and asked for its clipart folder, so that the test works in the
  // temporary directory.
  test::ScopedEnv data("XDG_DATA_HOME", dir.path().string());
  AppStateRef app = newAppState(nullptr);
  ClipartState& clipart = clipartOf(*app);
  const std::string own = userClipartDir(*app);
  std::filesystem::create_directories(own);
  const ClipFolderRef root = folder(own, "My clipart", {});
  clipart.libraryRoots = {root};
  clipart.started = true;
  clipart.firstInstalled = true;
  // A name of nothing but spaces is refused and adds no folder, as the count of one child further
  // down confirms.
  EXPECT_FALSE(createClipFolder(*app, "   "));
  // The outer spaces go, and the slash and colon each become an underscore. A slash left in would
  // make a folder b:c inside a.
  ASSERT_TRUE(createClipFolder(*app, " a/b:c "));
  EXPECT_TRUE(std::filesystem::is_directory(own + "/a_b_c"));
  ASSERT_EQ(root->children.size(), 1u);
  EXPECT_EQ(root->children[0]->name, "a_b_c");
  EXPECT_TRUE(root->expanded);
  // The call succeeds but under another name, since ".." would point at the parent. Each child
  // must lie directly in the own folder.
  ASSERT_TRUE(createClipFolder(*app, ".."));
  for (const ClipFolderRef& child : root->children) {
    EXPECT_NE(child->name, "..");
    EXPECT_EQ(std::filesystem::path(child->path).parent_path().string(), own);
  }
}

}  // namespace
}  // namespace torlen
