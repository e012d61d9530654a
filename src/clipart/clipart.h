#pragma once
// What the clip-art library keeps for the program: the displayed library and its selection on
// the UI thread, and the scan worker and preview threads with the state they share.
//
// Locks: the scan lock (scan.worker.lock) guards the scan's request, generations and published
// tree; the preview lock (previews.lock) guards the preview queue and results; the clip pack
// lock (packs.worker.lock) the pack queue, results and the current job's names. None is held
// while another or the index lock is taken, and none while a file is read.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>
#include "clipart/clips/clips.h"
#include "clipart/library/library.h"
#include "base/worker_slots.h"
#include "geometry/core/vec.h"

namespace torlen {

struct AppState;

// One preview request, copied for a preview thread.
struct ClipPreviewJob {
  std::string path;
  std::string cacheFolder;
  ClipKind kind = ckVectors;
  FileStamp stamp;
  int size = 0;  // side in pixels of the square the preview is drawn into
};

// One finished preview; pixels are RGBA rows from the top, reduced to under twice the size.
struct ClipPreviewResult {
  std::string path;
  FileStamp stamp;
  ClipPreview preview;
  Bytes pixels;
  int pixelWidth = 0;
  int pixelHeight = 0;
  int size = 0;
};

// The drag of a clip tile onto a view; the Clipart panel arms it, dragClip does the rest.
struct ClipDrag {
  bool pending = false;
  bool started = false;
  ClipItemRef item;
  Vec2 press;  // window pixels
};

struct LibraryScanRequest {
  std::string builtIn;
  std::string user;
  std::string cache;
  std::string oldCache;  // where earlier versions kept the cache; moved into cache first
};

// The scan worker's shared state. worker.lock is the scan lock.
struct LibraryScanShared {
  WorkerThread worker;
  LibraryScanRequest request;            // under the lock
  std::int64_t requestGen = 0;           // under the lock
  std::int64_t finishedGen = 0;          // under the lock
  std::vector<ClipFolderRef> published;  // under the lock
  bool treePublished = false;            // under the lock
  std::atomic<bool> scanBusy{false};
  std::atomic<std::int64_t> scanTotal{0};
  std::atomic<std::int64_t> scanDone{0};
  // Set when the worker is to stop: the worker and its readers end between files.
  std::atomic<bool> stopping{false};
  // The reading job of the running scan; only the worker and its readers touch it.
  ClipReadingJob reading;
  // Scans finished since the state was made (for the tests' counts of scans).
  std::atomic<std::int64_t> scansRun{0};
};

// The preview threads' shared state; lock is the preview lock.
struct PreviewThreadsShared {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<ClipPreviewJob> queue;        // under the lock, oldest first
  std::vector<ClipPreviewResult> results;  // under the lock, in order of completion
  bool quit = false;                       // under the lock
  std::vector<std::thread> threads;        // UI thread only
};

// One request to the clip pack thread.
struct PackJob {
  std::string packPath;
  std::string destination;
  std::string cacheDir;
};

// What the clip pack thread reports of one job: folder empty and error set when it failed.
struct PackResult {
  std::string packPath;
  std::string destination;
  std::string folder;
  std::int64_t count = 0;
  std::string error;
  ClipFolderRef node;
};

// The clip pack thread's shared state; worker.lock is the clip pack lock.
struct ClipPackShared {
  WorkerThread worker;
  std::deque<PackJob> queue;        // under the lock, first in first out
  std::vector<PackResult> results;  // under the lock
  PackJob current;                  // under the lock: the job being installed
  std::string currentPackName;      // under the lock: its pack's name once read
  std::atomic<bool> packBusy{false};
  std::atomic<std::int64_t> packTotal{0};
  std::atomic<std::int64_t> packDone{0};
  // Set when the thread is to stop: the install ends after its clip and takes its files back.
  std::atomic<bool> stopping{false};
  std::int64_t packPending = 0;  // UI thread only: queued jobs whose results are not collected
};

struct ClipartState {
  // UI thread only.
  std::vector<ClipFolderRef> libraryRoots;
  ClipFolderRef selectedFolder;
  ClipItemRef selectedClip;
  std::int64_t requestedGen = 0;
  std::int64_t appliedGen = 0;
  bool started = false;
  bool firstInstalled = false;
  std::unordered_map<std::string, ClipItemRef> waitingPreviews;
  ClipDrag clipDrag;
  ClipExportState exportState;
  // The Clipart panel: the search field's text, what the grid listed last frame ("?" and the
  // query, a folder's path, or empty) and the new-folder field's text.
  std::string clipSearchText;
  std::string listingKey;
  std::string newFolderName;

  LibraryScanShared scan;
  PreviewThreadsShared previews;
  ClipPackShared packs;

  ClipartState() = default;
  ClipartState(const ClipartState&) = delete;
  ClipartState& operator=(const ClipartState&) = delete;
  ~ClipartState();
  // Stops and joins the scan worker with its readers, the preview threads and the clip pack
  // thread; a preview being made is finished first, a pack being installed is taken back. They
  // start again on the next request.
  void stopWorkers();
};

// The application's clip-art state, made on first use.
ClipartState& clipartOf(AppState& app);
// Stops the clip-art threads of the application, when it has any.
void stopClipartWorkers(AppState& app);

}  // namespace torlen
