// The clip pack thread: packs are installed one at a time in the order they were queued, and the
// UI thread takes each finished folder into the displayed library.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include "base/errors.h"
#include "base/file_io.h"
#include "clipart/clipart.h"
#include "clipart/library/library.h"
#include "clipart/packs/packs.h"
#include "clipart/packs/packs_steps.h"
#include "commands/files/files.h"
#include "document/torlenfile.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/dock/dock.h"

namespace torlen {

namespace {

// Changes only A to Z, so the bytes of UTF-8 letters pass through untouched.
std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

char foldPackLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool lessFolded(const std::string& a, const std::string& b) {
  // Compares the folded bytes as unsigned, so "apple" comes before "Banana" and non-ASCII names
  // come after ASCII ones whether or not char is signed.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(foldPackLetter(x)) < static_cast<unsigned char>(foldPackLetter(y));
  });
}

std::string plural(std::int64_t count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string lastPart(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// The thread's progress: the pack's name once it is read, then the clips written.
void packProgress(ClipPackShared& shared, const std::string& name, std::int64_t index,
                  std::int64_t count) {
  // The install reports index 0 twice, once before it makes the folder and once before the first
  // clip, and both land here. A pack of 3 clips reports 0, 0, 1, 2; the worker sets the final 3
  // itself. The name is a string shared with other threads, so it is written under the lock.
  if (index == 0 && count >= 1) {
    {
      const std::lock_guard<std::mutex> guard(shared.worker.lock);
      shared.currentPackName = name;
    }
    shared.packTotal = count;
    shared.packDone = 0;
    return;
  }
  shared.packTotal = count;
  shared.packDone = index;
}

// Puts the installed folder under its destination; a rescan that ran meanwhile may have listed
// it already, and then the fresh node takes that row's place.
bool attachPackFolder(AppState& app, const PackResult& result) {
  ClipartState& clipart = clipartOf(app);
  // Returning false makes the caller fall back to a full rescan; the same happens when the
  // destination is not in the displayed tree.
  if (!result.node) return false;
  for (const ClipFolderRef& root : clipart.libraryRoots) {
    if (!root->user) continue;
    const ClipFolderRef parent = findFolderByPath(root, result.destination);
    if (!parent) continue;
    auto& children = parent->children;
    const auto same = std::find_if(children.begin(), children.end(), [&](const ClipFolderRef& c) {
      return c->path == result.node->path;
    });
    // The row being replaced has its own clip items, which are released before the new node takes
    // over.
    if (same != children.end()) {
      std::map<std::string, ClipItemRef> clips;
      std::map<std::string, bool> folders;
      collectLibrary(*same, clips, folders);
      for (auto& [path, item] : clips) releaseClipItem(app, *item);
      *same = result.node;
    } else {
      children.push_back(result.node);
    }
    // Being stable, the sort keeps the present order of names that differ only in ASCII case.
    std::stable_sort(children.begin(), children.end(),
                     [](const ClipFolderRef& a, const ClipFolderRef& b) {
                       return lessFolded(a->name, b->name);
                     });
    parent->expanded = true;
    clipart.selectedFolder = result.node;
    clipart.selectedClip = nullptr;
    return true;
  }
  return false;
}

// Copies the file into the folder under its own name, numbered past any taken one, never
// replacing anything; the path it got.
std::string copyIntoFolder(const std::string& source, const std::string& folder) {
  // O_NONBLOCK keeps the open from hanging on a FIFO, which the regular file check below then
  // refuses.
  const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) throw IOError(std::string("cannot open: ") + source + ": " + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closeIn{in};
  struct stat info {};
  if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) throw IOError("it is not a regular file");
  std::filesystem::create_directories(folder);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) throw IOError("cannot open: " + folder + ": " + std::strerror(errno));
  Closer closeDir{dir};
  const std::filesystem::path file(source);
  const std::string base = file.stem().string();
  // Only the extension is lowered: "Cat.SVG" is stored as "Cat.svg", and as "Cat 2.svg" when that
  // name is taken.
  const std::string ext = lowerAscii(file.extension().string());
  for (int number = 1; number < 100000; ++number) {
    const std::string name = number < 2 ? base + ext : base + " " + std::to_string(number) + ext;
    const std::string target = (std::filesystem::path(folder) / name).string();
    // Every attempt shares the one descriptor, so each starts again from the beginning of the
    // file.
    if (::lseek(in, 0, SEEK_SET) < 0)
      throw IOError("cannot read: " + source + ": " + std::strerror(errno));
    if (copyNewFileAt(dir, name, in, target)) return target;
  }
  throw IOError("cannot write: " + folder + ": every name is taken");
}

}  // namespace

// Builds the folder's tree first, with its files listed beside their owning nodes, then turns each
// file into a clip item on its owner. A file that yields no item is skipped, and an empty cacheDir
// means no index is saved.
ClipFolderRef scanAddedFolder(const std::string& folder, bool user, int depth,
                              const std::string& cacheDir) {
  std::vector<ClipFileEntry> files;
  ClipFolderRef node = scanClipFolder(folder, user, depth, files);
  if (!node) return node;
  for (const auto& [owner, path] : files)
    if (ClipItemRef item = clipItemFor(path, user, cacheDir)) owner->clips.push_back(item);
  if (!cacheDir.empty()) saveClipIndex(cacheDir, false);
  return node;
}

// Takes one job at a time, so packs are installed in queue order. The lock is held only to take a
// job and to post its result, never during the install, so the UI thread can go on queueing and
// collecting.
void clipPackWorker(ClipPackShared& shared) {
  for (;;) {
    PackJob job;
    {
      std::unique_lock<std::mutex> guard(shared.worker.lock);
      shared.worker.wake.wait(guard,
                              [&] { return shared.worker.quitting() || !shared.queue.empty(); });
      // Quitting is tested before the queue is touched, so jobs still queued are not started.
      if (shared.worker.quitting()) return;
      job = std::move(shared.queue.front());
      shared.queue.pop_front();
      // The job is copied here rather than moved, because the install below still needs it.
      shared.current = job;
      shared.currentPackName.clear();
    }
    shared.packDone = 0;
    shared.packTotal = 0;
    PackResult result{job.packPath, job.destination, "", 0, "", nullptr};
    try {
      const InstallResult installed = installClipPack(
          job.packPath, job.destination,
          [&shared](const std::string& name, std::int64_t index, std::int64_t count) {
            packProgress(shared, name, index, count);
          },
          &shared.stopping);
      // A stopped install has taken its own files back, so the thread ends without posting a
      // result.
      if (installed.stopped) return;
      result.folder = installed.folder;
      result.count = static_cast<std::int64_t>(installed.files.size());
      shared.packDone = result.count;
      // The files are scanned here on the worker, which leaves the UI thread only the finished
      // node to attach.
      result.node = scanAddedFolder(installed.folder, true, 1, job.cacheDir);
      if (result.node) result.node->expanded = true;
    } catch (const std::exception& error) {
      // A failure becomes this pack's result and the loop goes on to the next one. The folder and
      // node are cleared so the result carries nothing but the error.
      result.error = describeFileError(error);
      result.folder.clear();
      result.node = nullptr;
    }
    bool idle = false;
    {
      const std::lock_guard<std::mutex> guard(shared.worker.lock);
      shared.results.push_back(std::move(result));
      shared.current = PackJob{};
      shared.currentPackName.clear();
      idle = shared.queue.empty();
    }
    if (idle) shared.packBusy = false;
  }
}

bool addClipPack(AppState& app, const std::string& path, const std::string& destination) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    reportReadFailure(app, "Can't add clip pack", path, "the file is not there");
    return false;
  }
  ensureLibrary(app, true);
  ClipartState& clipart = clipartOf(app);
  ClipPackShared& shared = clipart.packs;
  // The job carries its destination and cache folder as strings, so the worker never needs the
  // AppState.
  PackJob job{path, destination.empty() ? userClipartDir(app) : destination, clipCacheFolder(app)};
  shared.worker.start([&shared] { clipPackWorker(shared); });
  {
    const std::lock_guard<std::mutex> guard(shared.worker.lock);
    shared.queue.push_back(std::move(job));
    shared.packBusy = true;
  }
  shared.worker.wake.notify_all();
  // Counts packs queued but not yet collected; at 0, pollClipPackResults returns without taking
  // the lock.
  ++shared.packPending;
  app.showWelcome = false;
  showSection(app, "clipitems");
  app.redrawRequest = true;
  return true;
}

void pollClipPackResults(AppState& app) {
  if (!app.clipart || app.clipart->packs.packPending == 0) return;
  ClipartState& clipart = *app.clipart;
  ClipPackShared& shared = clipart.packs;
  app.redrawRequest = true;
  std::vector<PackResult> results;
  {
    const std::lock_guard<std::mutex> guard(shared.worker.lock);
    results.swap(shared.results);
  }
  for (const PackResult& result : results) {
    // Each result counts once, whether its pack was installed or failed.
    --shared.packPending;
    if (!result.error.empty()) {
      reportReadFailure(app, "Can't add clip pack", result.packPath, result.error);
      continue;
    }
    // When the node can't be attached, a blocking rescan finds the installed folder on disk and
    // selects it.
    if (!attachPackFolder(app, result)) selectLibraryFolder(app, result.folder, "");
    showSection(app, "clipitems");
    showStatus(app, "Added " + plural(result.count, "clip") + " from " +
                        statusFileName(result.packPath) + " to the clipart library, in " +
                        shownText(lastPart(result.folder)));
  }
}

// Adds to the selected folder if it is the user's own, else to the user's clip-art folder. A pack
// is only queued here, so true means it was accepted, not installed; any other file is copied
// before this returns.
bool addFileToLibrary(AppState& app, const std::string& path) {
  ensureLibrary(app, true);
  ClipartState& clipart = clipartOf(app);
  std::string destination = userClipartDir(app);
  if (clipart.selectedFolder && clipart.selectedFolder->user)
    destination = clipart.selectedFolder->path;
  if (lowerAscii(std::filesystem::path(path).extension().string()) == ".torlenclips")
    return addClipPack(app, path, destination);
  try {
    const std::string target = copyIntoFolder(path, destination);
    selectLibraryFolder(app, destination, target);
    showSection(app, "clipitems");
    showStatus(app, "Added " + statusFileName(target) + " to the clipart library");
    // The editor opens only if the rescan listed the copied file as a clip; otherwise the file is
    // still added and the result is still true.
    if (clipart.selectedClip && clipart.selectedClip->path == target)
      openClipEditor(app, clipart.selectedClip);
    return true;
  } catch (const std::exception& error) {
    showStatus(app, std::string("Could not add the file: ") + error.what());
    return false;
  }
}

}  // namespace torlen
