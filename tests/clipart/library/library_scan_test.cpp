// The library scan on its worker: the tree it installs, what a rescan keeps, and its requests.
// Oracle: the generator's manifest of what each file of the library is.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>
#include "clipart/clipart.h"
#include "clipart/clips/clips.h"
#include "clipart/clips/clips_steps.h"
#include "clipart/library/library.h"
#include "clipart/library/library_steps.h"
#include "state/app_state.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using nlohmann::json;

// Runs the generator in the given mode and returns its manifest, which is written beside the
// library. The counts go into the command unquoted, so that "1500 20" reaches the script as two
// arguments; left empty, they add none.
json generateLibrary(const test::TempDir& dir, const std::string& mode,
                     const std::string& counts = "") {
  // EXPECT is used because a function that returns a value cannot hold gtest's ASSERT; the
  // fallback "." below keeps the null pointer out of std::string.
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  EXPECT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  const std::string root = (dir / "lib").string();
  test::runOrFail(
      std::string(test::kSystemPython) + " " +
      test::shellQuote(std::string(source ? source : ".") + "/tests/support/clipart_library.py") +
      " " + mode + " " + test::shellQuote(root) + " " + counts);
  std::ifstream in(root + ".manifest.json");
  return json::parse(in);
}

// Gives each test its own state, temporary folder and scan request. A test may change the request
// before it calls scan, which uses it as it stands at that moment.
class LibraryScan : public testing::Test {
 protected:
  void SetUp() override {
    app = newAppState(nullptr);
    // The first and last fields stay empty: the user's folder is the only library scanned, and
    // there is no old cache to move.
    request = {"", (dir / "lib").string(), (dir / "cache").string(), ""};
  }
  // Runs before the members are destroyed, so the worker has stopped before the folder it reads is
  // deleted. It runs after a failed ASSERT too.
  void TearDown() override { stopClipartWorkers(*app); }

  // A scan of the user's folder alone, installed.
  void scan() {
    startLibraryScanOf(*app, request);
    ClipartState& clipart = *app->clipart;
    // The worker only prepares a tree; pollLibraryScan installs it on this thread. Each request
    // raises requestedGen, and the loop ends once appliedGen has caught up. Without the poll it
    // would not end.
    while (clipart.requestedGen > clipart.appliedGen) {
      pollLibraryScan(*app);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Gathers the clips of all installed roots by full path. collectLibrary fills the map of folders
  // as well, which is not needed here.
  std::map<std::string, ClipItemRef> items() {
    std::map<std::string, ClipItemRef> clips;
    std::map<std::string, bool> folders;
    for (const ClipFolderRef& root : app->clipart->libraryRoots)
      collectLibrary(root, clips, folders);
    return clips;
  }

  // Declared first and so destroyed last, after the state that works in it.
  test::TempDir dir;
  AppStateRef app;
  LibraryScanRequest request;
};

TEST_F(LibraryScan, InstalledTreeIsTheManifestAndRescansKeepUnchangedItems) {
  const json manifest = generateLibrary(dir, "mixed");
  const std::string root = request.user;
  scan();
  ClipartState& clipart = *app->clipart;
  ASSERT_EQ(clipart.libraryRoots.size(), 1u);
  EXPECT_EQ(clipart.libraryRoots[0]->name, kUserClipartName);
  EXPECT_TRUE(clipart.libraryRoots[0]->expanded);
  // With nothing selected before, the first scan selects the root it installs.
  EXPECT_EQ(clipart.selectedFolder, clipart.libraryRoots[0]);
  EXPECT_FALSE(clipart.scan.scanBusy);

  std::map<std::string, ClipItemRef> first = items();
  std::size_t listed = 0;
  for (const auto& [rel, want] : manifest.items()) {
    if (!want["listed"].get<bool>()) {
      EXPECT_EQ(first.count(root + "/" + rel), 0u) << rel;
      continue;
    }
    ++listed;
    SCOPED_TRACE(rel);
    // Fatal on purpose: the lookup below would otherwise add an empty item to the map and then
    // dereference it.
    ASSERT_EQ(first.count(root + "/" + rel), 1u);
    const ClipItem& item = *first[root + "/" + rel];
    EXPECT_EQ(item.name, want["name"].get<std::string>());
    EXPECT_EQ(static_cast<int>(item.kind), want["kind"].get<int>());
    EXPECT_EQ(item.broken, want["broken"].get<bool>());
    EXPECT_EQ(item.description, want["description"].get<std::string>());
    EXPECT_TRUE(item.user);
    ClipInfo info;
    // The index is asked with the stamps of both the clip and its side file. It must know every
    // listed file that can be read and none of the broken ones.
    EXPECT_EQ(lookupClipIndex(request.cache, item.path, item.stamp, sideStamp(item.path), info),
              !item.broken)
        << "broken files are never stored";
  }
  // Each listed file was found above, so equal counts rule out extra items.
  EXPECT_EQ(first.size(), listed);

  // One clip edited, one side file changed, one folder opened, a clip selected.
  const std::string edited = root + "/Arrows/b.svg", described = root + "/Arrows/A.dxf";
  // The added comment leaves the drawing as it was but makes the file longer. The stream closes
  // within the statement, so no late write can undo the time set next.
  std::ofstream(edited, std::ios::app) << "<!-- more -->\n";
  // Moves the time two seconds on, so the edit shows even where file times are coarse.
  std::filesystem::last_write_time(
      edited, std::filesystem::last_write_time(edited) + std::chrono::seconds(2));
  // Only the text beside A.dxf changes, not the clip itself: its item has to be kept and yet show
  // the new description.
  std::ofstream(root + "/Arrows/A.txt") << "Arrows pointing\n";
  ClipFolderRef arrows = findFolderByPath(clipart.libraryRoots[0], root + "/Arrows");
  ASSERT_TRUE(arrows);
  arrows->expanded = true;
  clipart.selectedFolder = arrows;
  clipart.selectedClip = first[described];
  scan();
  const std::map<std::string, ClipItemRef> second = items();
  ASSERT_EQ(second.size(), first.size());
  for (const auto& [path, item] : second) {
    // Two kinds of item are replaced: the edited one, and broken ones, which the index never holds
    // and which are therefore read again.
    const bool renewed = path == edited || first[path]->broken;
    // Compares the references and not the contents: an unchanged clip must still be the very same
    // item, or a selection held elsewhere would point at an item outside the tree.
    EXPECT_EQ(item != first[path], renewed) << path;
  }
  EXPECT_EQ(second.at(described)->description, "Arrows pointing");
  // Compared by path, so the folder may be a new object as long as the selection and its open
  // state carry over.
  EXPECT_EQ(clipart.selectedFolder->path, root + "/Arrows");
  EXPECT_TRUE(clipart.selectedFolder->expanded);
  EXPECT_EQ(clipart.selectedClip, first[described]);
}

TEST_F(LibraryScan, RequestsDuringAScanGiveOneMoreScan) {
  generateLibrary(dir, "plain", "1500 20");
  startLibraryScanOf(*app, request);
  ClipartState& clipart = *app->clipart;
  while (clipart.scan.scanTotal.load() == 0) std::this_thread::yield();
  // These raise the requested generation from 1 to 4 while the first scan is still reading.
  for (int i = 0; i < 3; ++i) startLibraryScanOf(*app, request);
  {
    // The worker shares this field, so it is read under the worker's lock.
    const std::lock_guard<std::mutex> guard(clipart.scan.worker.lock);
    // Reading 1,500 files of a cold library outlasts three requests by far.
    ASSERT_EQ(clipart.scan.finishedGen, 0) << "the first scan ended before the requests";
  }
  EXPECT_TRUE(clipart.scan.scanBusy);
  while (clipart.requestedGen > clipart.appliedGen) {
    pollLibraryScan(*app);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The first scan answers request 1; requests 2, 3 and 4 share the second. That one takes the
  // latest generation, so appliedGen ends at 4 after two runs.
  EXPECT_EQ(clipart.scan.scansRun.load(), 2);
  EXPECT_EQ(clipart.appliedGen, 4);
  EXPECT_FALSE(clipart.scan.scanBusy);
  EXPECT_EQ(items().size(), 1500u);
}

TEST_F(LibraryScan, StopsDuringAScanAndStartsAgain) {
  generateLibrary(dir, "plain", "1500 20");
  startLibraryScanOf(*app, request);
  ClipartState& clipart = *app->clipart;
  while (clipart.scan.scanTotal.load() == 0) std::this_thread::yield();
  // Nothing has polled yet, so the tree of the interrupted scan must not appear. The scan after it
  // shows that a stopped worker can be started again and finds all 1,500 files.
  stopClipartWorkers(*app);
  EXPECT_FALSE(clipart.scan.scanBusy);
  EXPECT_TRUE(clipart.libraryRoots.empty());
  scan();
  EXPECT_EQ(items().size(), 1500u);
}

// Readers slowed to 100 ms a file would take ten seconds over the 400 files: the stop ends them
// after the file each one holds, and leaves no tree.
TEST_F(LibraryScan, AStopEndsSlowReadersInTheMiddleOfTheirFiles) {
  generateLibrary(dir, "plain", "400 20");
  // Set before the scan starts, so that even the first file is slowed.
  setClipReadHook([] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
  startLibraryScanOf(*app, request);
  ClipartState& clipart = *app->clipart;
  while (clipart.scan.reading.done.load() == 0) std::this_thread::yield();
  stopClipartWorkers(*app);
  // Removed only once the workers have stopped, so no reader is calling it, and the tests that
  // follow run at full speed.
  setClipReadHook(nullptr);
  // Half of the 400 files is a wide margin: the stop is asked for as soon as one file is done.
  EXPECT_LT(clipart.scan.reading.done.load(), 200);
  EXPECT_TRUE(clipart.libraryRoots.empty());
  EXPECT_FALSE(clipart.scan.scanBusy);
}

// The files (not folders) of the library opened while work runs, as inotifywait reports them.
std::multiset<std::string> filesOpened(const std::string& root, const test::TempDir& dir,
                                       const std::function<void()>& work) {
  // Both logs lie beside the library and not in it, so the watcher does not report its own files.
  const std::string log = (dir / "opens.log").string(), err = (dir / "opens.err").string();
  // Created before the watch begins, so the only opening of it that can be logged is the one that
  // marks the end.
  const std::string marker = root + "/zz-marker";
  std::ofstream(marker) << "x";
  // The shell leaves the watcher in the background and prints its process id. Both its streams go
  // to files, so it does not hold the command's own output open.
  const std::string pid = test::runOrFail("inotifywait -m -r -e open --format '%e %w%f' " +
                                          test::shellQuote(root) + " > " + test::shellQuote(log) +
                                          " 2> " + test::shellQuote(err) + " & echo $!");
  const auto read = [](const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // At most a minute for each wait: a bound for a watcher that never starts, not a speed check.
  const auto waitFor = [](const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
  };
  // The watcher reports only what happens once its watches stand, so work must not start earlier.
  EXPECT_TRUE(waitFor([&] { return read(err).find("Watches established") != std::string::npos; }))
      << read(err);
  work();
  // The marker's open comes after every open of the work.
  std::ifstream(marker).get();
  // Events are logged in order: once the marker shows up, every opening by the work is in the log.
  EXPECT_TRUE(waitFor([&] { return read(log).find(marker) != std::string::npos; }));
  test::runCommand("kill " + pid);
  std::multiset<std::string> opened;
  std::istringstream lines(read(log));
  for (std::string line; std::getline(lines, line);) {
    // Split at the first space only, since a path may hold spaces itself.
    const std::size_t space = line.find(' ');
    // Listing a folder opens it too; those events carry ISDIR and are not files being read.
    if (line.substr(0, space).find("ISDIR") != std::string::npos) continue;
    const std::string path = line.substr(space + 1);
    // The result is a multiset, so a file opened twice is there twice and a test for single reads
    // can fail.
    if (path != marker) opened.insert(path.substr(root.size() + 1));
  }
  return opened;
}

TEST_F(LibraryScan, ScansOpenOnlyWhatTheIndexDoesNotKnow) {
  const json manifest = generateLibrary(dir, "mixed");
  const std::string root = request.user;
  std::multiset<std::string> clips, broken;
  for (const auto& [rel, want] : manifest.items()) {
    if (!want["listed"].get<bool>()) continue;
    // The other kinds are expected to be listed without being opened at all.
    if (rel.ends_with(".torlenclip")) clips.insert(rel);
    if (want["broken"].get<bool>()) broken.insert(rel);
  }
  std::multiset<std::string> first = filesOpened(root, dir, [&] { scan(); });
  std::multiset<std::string> sides;
  for (auto it = first.begin(); it != first.end();) {
    if (it->ends_with(".txt")) {
      sides.insert(*it);
      // erase returns the next element, so the iterator is not advanced a second time.
      it = first.erase(it);
    } else {
      ++it;
    }
  }
  EXPECT_EQ(first, clips) << "each clip file once, and no other file but side files";
  EXPECT_EQ(sides, std::multiset<std::string>{"Arrows/Gear.txt"});
  // The side file is missing from this list as well: with its stamp unchanged it is not opened
  // again.
  EXPECT_EQ(filesOpened(root, dir, [&] { scan(); }), broken)
      << "only the broken files are read again";
}

TEST_F(LibraryScan, TheOldCacheMovesAndServesTheFirstScan) {
  const json manifest = generateLibrary(dir, "mixed");
  const std::string root = request.user;
  std::multiset<std::string> broken;
  for (const auto& [rel, want] : manifest.items())
    if (want["listed"].get<bool>() && want["broken"].get<bool>()) broken.insert(rel);
  // An earlier version's run left its index in the settings folder.
  const std::string old = (dir / "config" / "clipart").string();
  // The first run uses the old folder as its cache, which leaves a real index there to be moved.
  request.cache = old;
  scan();
  ASSERT_TRUE(std::filesystem::exists(old + "/index.json"));

  // The next run, with the cache in its new place.
  resetClipIndex();
  // With the index in memory dropped, the scan can know the files only through what it finds on
  // disk.
  request.cache = (dir / "cache" / "clipart").string();
  request.oldCache = old;
  EXPECT_EQ(filesOpened(root, dir, [&] { scan(); }), broken)
      << "the moved index serves the scan: only the broken files are read again";
  EXPECT_TRUE(std::filesystem::exists(request.cache + "/index.json"));
  // The folder itself has to go, not just the index in it.
  EXPECT_FALSE(std::filesystem::exists(old));
}

// The folders the program's state gives the scan, and the settings folder that is the library.
TEST(ClipCacheFolders, TheStateKeepsTheCacheUnderItsCacheFolder) {
  test::TempDir dir;
  // Points the data folder into the temporary one, so the user's library in this test is not the
  // real one of whoever runs it.
  test::ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
  AppStateRef app = newAppState(nullptr);
  EXPECT_EQ(clipCacheFolder(*app), "") << "no cache folder, no cache";
  app->settingsDir = (dir / "config" / "Torlen").string();
  app->cacheDir = (dir / "cache" / "Torlen").string();
  EXPECT_EQ(clipCacheFolder(*app), (dir / "cache" / "Torlen" / "clipart").string());
  EXPECT_EQ(oldClipCacheFolder(*app), (dir / "config" / "Torlen" / "clipart").string());

  // Runs one whole scan with the folders the state gives, not a request made by hand. The index in
  // memory is dropped first, so nothing carries over from the scan before, and the workers are
  // stopped at the end.
  const auto scanOf = [](AppState& state) {
    resetClipIndex();
    startLibraryScan(state);
    ClipartState& clipart = *state.clipart;
    while (clipart.requestedGen > clipart.appliedGen) {
      pollLibraryScan(state);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stopClipartWorkers(state);
  };
  std::filesystem::create_directories(oldClipCacheFolder(*app));
  std::ofstream(oldClipCacheFolder(*app) + "/index.json") << "{}";
  scanOf(*app);
  EXPECT_FALSE(std::filesystem::exists(oldClipCacheFolder(*app)));
  EXPECT_TRUE(std::filesystem::exists(clipCacheFolder(*app) + "/index.json"));

  // Settings kept in the data folder: the old place is the user's own library, left alone.
  AppStateRef same = newAppState(nullptr);
  same->settingsDir = (dir / "data" / "Torlen").string();
  same->cacheDir = (dir / "cache2" / "Torlen").string();
  // Fatal, because the check at the end says something only if both paths are the same folder.
  ASSERT_EQ(oldClipCacheFolder(*same), userClipartDir(*same));
  std::ofstream(userClipartDir(*same) + "/index.json") << "{}";
  scanOf(*same);
  EXPECT_TRUE(std::filesystem::exists(userClipartDir(*same) + "/index.json"));
}

// With no folder to scan, the scan still completes and counts as installed; it just leaves no root
// and no selection.
TEST_F(LibraryScan, MissingFoldersGiveNoRoots) {
  request.user.clear();
  scan();
  EXPECT_TRUE(app->clipart->libraryRoots.empty());
  EXPECT_FALSE(app->clipart->selectedFolder);
  EXPECT_TRUE(app->clipart->firstInstalled);
}

}  // namespace
}  // namespace torlen
