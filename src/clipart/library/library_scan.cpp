/*
 * Scans the clip folders on a worker thread and installs the finished tree on the caller's side. A
 * start stores a request under a new generation number and wakes the worker, which lists the
 * folders, takes known files from the index, reads the rest and publishes the tree. Polling picks
 * that tree up, and the installation carries unchanged items, open folders and the selection over
 * from the old one. The generation numbers tie the two sides together: requested, finished and
 * applied, each compared to see whether work is left.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include "base/processors.h"
#include "clipart/clipart.h"
#include "clipart/library/library.h"
#include "clipart/library/library_steps.h"
#include "gpu/gpu.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// Reading goes parallel from this many files to read.
constexpr std::size_t kParallelReadFiles = 8;
// These help the scan worker, which reads files as well, so at most four threads read at once.
constexpr int kMaxExtraReaders = 3;

// An error while asking counts as "no such folder" and does not throw.
bool folderExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

// A file on its way from the listing to a clip item. The folder reference lets the item be put
// into its folder at the end, after all infos are known.
struct ListedFile {
  ClipFolderRef folder;
  std::string path;
  FileStamp stamp;
  FileStamp side;
  ClipInfo info;
};

// The roots of one scan: the built-in one first, then the user's.
std::vector<ClipFolderRef> listRoots(const LibraryScanRequest& request,
                                     std::vector<ClipFileEntry>& files) {
  std::vector<ClipFolderRef> roots;
  if (folderExists(request.builtIn)) {
    if (ClipFolderRef root = scanClipFolder(request.builtIn, false, 0, files)) {
      // Replaces the name the scan gave the folder with the one shown to the user.
      root->name = kBuiltInClipartName;
      roots.push_back(std::move(root));
    }
  }
  if (folderExists(request.user)) {
    if (ClipFolderRef root = scanClipFolder(request.user, true, 0, files)) {
      root->name = kUserClipartName;
      roots.push_back(std::move(root));
    }
  }
  return roots;
}

// The infos of the files the index does not know, read by the worker and up to three more.
void readMissing(LibraryScanShared& shared, std::vector<ListedFile>& listed,
                 const std::vector<std::size_t>& toRead) {
  ClipReadingJob& job = shared.reading;
  job.paths.clear();
  for (std::size_t at : toRead) job.paths.push_back(listed[at].path);
  // The slots exist before any reader starts, and results[i] belongs to paths[i], which scanOnce
  // relies on when it copies the infos back.
  job.results.assign(job.paths.size(), ClipInfo{});
  job.done = 0;
  job.next = 0;
  // A stop that came before the reset above still ends the readers.
  if (shared.stopping) job.next = job.paths.size();
  std::vector<std::thread> readers;
  if (job.paths.size() >= kParallelReadFiles) {
    // With four or more processors three threads help; with one processor there is none and the
    // worker reads alone.
    const int n = std::clamp(processorCount() - 1, 0, kMaxExtraReaders);
    for (int i = 0; i < n; ++i) readers.emplace_back([&job] { clipInfoReader(job); });
  }
  clipInfoReader(job);
  // All readers must have ended before the results are used or the job is reset.
  for (std::thread& reader : readers) reader.join();
}

std::vector<ClipFolderRef> scanOnce(LibraryScanShared& shared, const LibraryScanRequest& request) {
  shared.scanDone = 0;
  shared.scanTotal = 0;
  std::vector<ClipFileEntry> files;
  std::vector<ClipFolderRef> roots = listRoots(request, files);
  shared.scanTotal = static_cast<std::int64_t>(files.size());
  std::vector<ListedFile> listed;
  listed.reserve(files.size());
  // Positions in listed. Each is noted as listed.size() just before the file is appended, so it
  // names that file.
  std::vector<std::size_t> toRead;
  for (auto& [folder, path] : files) {
    // An empty result after a stop is never published: the worker checks the same flag and
    // returns.
    if (shared.stopping) return {};
    // The stamp is taken before the file is read, so a change made during the reading leaves an
    // old stamp behind and shows as a difference in the next scan.
    ListedFile file{folder, path, fileStamp(path), sideStamp(path), {}};
    if (lookupClipIndex(request.cache, path, file.stamp, file.side, file.info))
      ++shared.scanDone;
    else
      toRead.push_back(listed.size());
    listed.push_back(std::move(file));
  }
  if (!toRead.empty()) {
    // Files found in the index are already counted. With 90 of 100 known, the reading adds its 10
    // to these 90.
    const std::int64_t before = shared.scanDone;
    readMissing(shared, listed, toRead);
    if (shared.stopping) return {};
    shared.scanDone = before + shared.reading.done;
    for (std::size_t i = 0; i < toRead.size(); ++i) {
      ListedFile& file = listed[toRead[i]];
      file.info = std::move(shared.reading.results[i]);
      // Broken infos are not stored, so such files are read again by the next scan.
      if (!file.info.broken)
        storeClipIndex(request.cache, file.path, file.stamp, sideStamp(file.path), file.info);
    }
    shared.reading.paths.clear();
    shared.reading.results.clear();
  }
  // Items are added in the order of the listing, which keeps each folder's clips sorted.
  for (ListedFile& file : listed)
    file.folder->clips.push_back(
        newClipItem(file.path, file.folder->user != 0, file.stamp, file.info));
  // Pruning drops entries this scan did not touch, so it has to follow the lookup of every file.
  // The early returns above skip it, or a stopped scan would throw away entries of files it never
  // reached.
  saveClipIndex(request.cache, true);
  return roots;
}

// Puts the old item back into each slot whose file is unchanged, so its texture and preview
// survive the scan, and collects the paths treated this way in kept.
void mergeFolder(const ClipFolderRef& folder, bool isRoot,
                 const std::map<std::string, ClipItemRef>& clips,
                 const std::map<std::string, bool>& folders, std::set<std::string>& kept) {
  if (!isRoot) {
    if (const auto it = folders.find(folder->path); it != folders.end())
      folder->expanded = it->second;
  } else {
    // Roots always start open; other folders take over their old state, and new ones stay closed.
    folder->expanded = true;
  }
  for (ClipItemRef& slot : folder->clips) {
    const auto it = clips.find(slot->path);
    if (it == clips.end()) continue;
    ClipItem& old = *it->second;
    const ClipItem& fresh = *slot;
    // A stamp of 0 never counts as unchanged, even when both are 0, and a broken item is replaced
    // so that it gets another try.
    if (!(old.stamp == fresh.stamp) || old.stamp.stamp == 0 || old.broken) continue;
    old.name = fresh.name;
    old.description = fresh.description;
    old.tags = fresh.tags;
    old.user = fresh.user;
    // A fresh size of zero by zero is no news, so the size the old item has is kept.
    if (fresh.width != 0 || fresh.height != 0) {
      old.width = fresh.width;
      old.height = fresh.height;
    }
    kept.insert(slot->path);
    slot = it->second;
  }
  for (const ClipFolderRef& child : folder->children)
    mergeFolder(child, false, clips, folders, kept);
}

}  // namespace

void libraryScanWorker(LibraryScanShared& shared) {
  std::int64_t handled = 0;
  for (;;) {
    LibraryScanRequest request;
    std::int64_t number = 0;
    {
      std::unique_lock<std::mutex> guard(shared.worker.lock);
      // Waits on a number instead of a flag, so requests that pile up are merged: when 2, 3 and 4
      // arrive during scan 1, only 4 is run next.
      shared.worker.wake.wait(
          guard, [&] { return shared.worker.quitting() || shared.requestGen != handled; });
      if (shared.worker.quitting()) return;
      request = shared.request;
      number = shared.requestGen;
    }
    handled = number;
    // Before anything reads the index, so that the first scan finds it in its new place.
    moveOldClipCache(request.oldCache, request.cache);
    std::vector<ClipFolderRef> roots = scanOnce(shared, request);
    if (shared.stopping) return;
    bool newest = false;
    {
      const std::lock_guard<std::mutex> guard(shared.worker.lock);
      // Replaces a tree that was published earlier and not yet picked up.
      shared.published = std::move(roots);
      shared.treePublished = true;
      shared.finishedGen = number;
      newest = shared.requestGen == number;
    }
    ++shared.scansRun;
    if (newest) shared.scanBusy = false;
  }
}

void startLibraryScanOf(AppState& app, const LibraryScanRequest& request) {
  ClipartState& clipart = clipartOf(app);
  LibraryScanShared& shared = clipart.scan;
  if (!request.user.empty()) {
    std::error_code ignored;
    // Makes sure the user's root can be listed. When it cannot be made, the scan simply finds no
    // such folder.
    std::filesystem::create_directories(request.user, ignored);
  }
  // Cleared before the worker can see the new request, or the scan would give up at its first
  // check.
  shared.stopping = false;
  shared.worker.start([&shared] { libraryScanWorker(shared); });
  {
    const std::lock_guard<std::mutex> guard(shared.worker.lock);
    // The number and the request change under one lock, so the worker cannot pair a new number
    // with an old request.
    ++shared.requestGen;
    shared.request = request;
    clipart.requestedGen = shared.requestGen;
    shared.scanBusy = true;
  }
  shared.worker.wake.notify_all();
  clipart.started = true;
  app.redrawRequest = true;
}

std::string clipCacheFolder(const AppState& app) {
  return app.cacheDir.empty() ? std::string() : clipCacheDir(app.cacheDir);
}

std::string oldClipCacheFolder(const AppState& app) {
  return app.settingsDir.empty() ? std::string() : clipCacheDir(app.settingsDir);
}

void startLibraryScan(AppState& app) {
  const std::string cache = clipCacheFolder(app);
  // The old folder is only moved by a state that keeps a cache, and never when it is the
  // user's library itself (the settings and the data folders set to one place).
  const std::string old = oldClipCacheFolder(app);
  const bool moveOld = !cache.empty() && !old.empty() &&
                       std::filesystem::path(old) != std::filesystem::path(userClipartDir(app));
  startLibraryScanOf(app, LibraryScanRequest{builtInClipartDir(), userClipartDir(app), cache,
                                             moveOld ? old : std::string()});
}

void pollLibraryScan(AppState& app) {
  if (!app.clipart) return;
  ClipartState& clipart = *app.clipart;
  if (clipart.requestedGen == clipart.appliedGen) return;
  // Keeps frames coming while a scan is outstanding, so that its result is polled for without any
  // input.
  app.redrawRequest = true;
  std::vector<ClipFolderRef> roots;
  bool taken = false;
  std::int64_t finished = 0;
  {
    LibraryScanShared& shared = clipart.scan;
    const std::lock_guard<std::mutex> guard(shared.worker.lock);
    finished = shared.finishedGen;
    if (finished > clipart.appliedGen && shared.treePublished) {
      roots = std::move(shared.published);
      shared.published.clear();
      shared.treePublished = false;
      taken = true;
    }
  }
  if (!taken) return;
  // Set to the finished number, not the requested one: if a newer scan was asked for meanwhile,
  // polling goes on.
  clipart.appliedGen = finished;
  installLibraryTree(app, std::move(roots));
  clipart.firstInstalled = true;
}

void ensureLibrary(AppState& app, bool wait) {
  ClipartState& clipart = clipartOf(app);
  if (!clipart.started) startLibraryScan(app);
  if (!wait || clipart.firstInstalled) return;
  // The tree is installed by polling, so the waiting thread has to poll itself; just sleeping
  // would never end. It waits for the newest request.
  while (clipart.requestedGen > clipart.appliedGen) {
    pollLibraryScan(app);
    if (clipart.requestedGen > clipart.appliedGen)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void installLibraryTree(AppState& app, std::vector<ClipFolderRef> roots) {
  ClipartState& clipart = clipartOf(app);
  std::map<std::string, ClipItemRef> clips;
  std::map<std::string, bool> folders;
  for (const ClipFolderRef& root : clipart.libraryRoots) collectLibrary(root, clips, folders);
  // Remembered as paths, because the folder objects are all replaced by those of the new tree.
  const std::string folderPath = clipart.selectedFolder ? clipart.selectedFolder->path : "";
  const std::string clipPath = clipart.selectedClip ? clipart.selectedClip->path : "";
  std::set<std::string> kept;
  for (const ClipFolderRef& root : roots) mergeFolder(root, true, clips, folders, kept);
  // Clips that vanished or whose items were replaced give up their textures and waiting entries.
  for (const auto& [path, item] : clips)
    if (!kept.contains(path)) releaseClipItem(app, *item);
  clipart.libraryRoots = std::move(roots);
  clipart.selectedFolder = nullptr;
  clipart.selectedClip = nullptr;
  if (!folderPath.empty()) {
    for (const ClipFolderRef& root : clipart.libraryRoots) {
      if (ClipFolderRef found = findFolderByPath(root, folderPath)) {
        clipart.selectedFolder = std::move(found);
        break;
      }
    }
  }
  // Falls back to the last root, which is the user's folder whenever that was listed.
  if (!clipart.selectedFolder && !clipart.libraryRoots.empty())
    clipart.selectedFolder = clipart.libraryRoots.back();
  // The clip is looked for only in the selected folder itself, so a clip that moved elsewhere
  // loses its selection.
  if (!clipPath.empty() && clipart.selectedFolder) {
    for (const ClipItemRef& item : clipart.selectedFolder->clips)
      if (item->path == clipPath) clipart.selectedClip = item;
  }
}

void releaseClipItem(AppState& app, ClipItem& item) {
  if (item.texture) freeGpuTexture(item.texture);
  // A freed texture stays usable but empty: keeping it would draw the item blank.
  item.texture = nullptr;
  item.textureStamp = 0;
  if (!app.clipart) return;
  auto& waiting = app.clipart->waitingPreviews;
  // The entry may already belong to another item of the same path, so it is removed only when it
  // holds this very one.
  if (const auto it = waiting.find(item.path); it != waiting.end() && it->second.get() == &item)
    waiting.erase(it);
}

}  // namespace torlen
