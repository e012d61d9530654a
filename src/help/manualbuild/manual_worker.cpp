// The manual build worker. One lock guards the job queue and the results list and is never
// held while a job runs; the kind, progress and busy flag are atomics the UI reads each frame.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "base/file_io.h"
#include "fonts/ttf/ttf.h"
#include "help/manualbuild/manualbuild_steps.h"
#include "imaging/image_sniff.h"
#include "pages/pdf/pdf.h"

namespace torlen {

namespace {

struct ManualWorker {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<ManualJob> queue;
  std::vector<ManualResult> results;
  // Guarded by lock and read by the waiting worker, while the atomic stop further down is polled
  // by a running job without taking the lock. A shutdown needs both.
  bool stopping = false;
  std::thread thread;
  std::atomic<std::uint8_t> kind{0};
  std::atomic<std::int64_t> done{0}, total{0};
  std::atomic<bool> busy{false};
  std::atomic<bool> stop{false};
  ~ManualWorker();
};

// Sets stopping under the lock so that the worker cannot miss the wake-up between testing its
// condition and going to sleep. The lock is released before the join, since a worker finishing a
// job needs it to store the result. Without a running thread this does nothing.
void stopManualWorker(ManualWorker& w) {
  if (!w.thread.joinable()) return;
  {
    std::lock_guard held(w.lock);
    w.stopping = true;
  }
  w.stop = true;
  w.wake.notify_one();
  w.thread.join();
}

// A worker still running when the process ends is stopped before its lock goes away.
ManualWorker::~ManualWorker() { stopManualWorker(*this); }

ManualWorker& manualWorker() {
  static ManualWorker state;
  return state;
}

void runManualWorker(ManualWorker& w) {
  for (;;) {
    ManualJob job;
    {
      std::unique_lock held(w.lock);
      w.wake.wait(held, [&] { return w.stopping || !w.queue.empty(); });
      // Stopping is tested before the queue, so waiting jobs are not begun after a stop. They stay
      // queued until a later post starts a new thread.
      if (w.stopping) return;
      job = std::move(w.queue.front());
      w.queue.pop_front();
    }
    w.kind = job.kind;
    w.done = 0;
    // A total of 0 tells the UI that the size of the job is not known yet; runJob sets it once the
    // book is loaded.
    w.total = 0;
    ManualResult result = runJob(job);
    std::lock_guard held(w.lock);
    w.results.push_back(std::move(result));
    // Storing the result and clearing busy happen under one lock, the same one postManualJob holds
    // when it sets busy, so a job posted at this moment cannot have its flag wiped.
    if (w.queue.empty()) w.busy = false;
  }
}

std::array<FontPtr, 5> jobFonts(const ManualJob& job) {
  std::array<FontPtr, 5> fonts;
  for (std::size_t i = 0; i < fonts.size(); ++i)
    if (!job.fonts[i].empty()) fonts[i] = parseTrueType(job.fonts[i], 0);
  // Only the regular face is required, as every other one falls back on it.
  if (!fonts[0]) throw ValueError("no font for the manual");
  if (!fonts[1]) fonts[1] = fonts[0];
  if (!fonts[2]) fonts[2] = fonts[0];
  // Depends on the line for bold above: a missing bold italic uses bold, which may by now be the
  // regular face.
  if (!fonts[3]) fonts[3] = fonts[1];
  if (!fonts[4]) fonts[4] = fonts[0];
  return fonts;
}

PageImage jobCover(const std::string& path) {
  if (path.empty() || !std::filesystem::exists(path)) return nullptr;
  try {
    const ImagePtr image = loadImageFile(path);
    return image ? pageImageOf(*image) : nullptr;
  } catch (const std::exception&) {
    return nullptr;  // the title page goes without a picture
  }
}

}  // namespace

// Constructs the shared worker state without starting a thread; the first posted job does that.
void initManualBuild() { manualWorker(); }

void reportManualProgress(std::int64_t done) { manualWorker().done = done; }

ManualResult runJob(const ManualJob& job) {
  ManualWorker& w = manualWorker();
  ManualResult result;
  result.kind = job.kind;
  result.outputPath = job.outputPath;
  result.requestNumber = job.requestNumber;
  try {
    const HelpBookRef book = loadHelpBook();
    if (job.kind == kManualLoadBook) {
      result.book = book;
      return result;
    }
    ManualLayoutParams params;
    params.book = book;
    params.fonts = jobFonts(job);
    params.pageWidth = job.pageWidth;
    params.pageHeight = job.pageHeight;
    params.cover = jobCover(job.coverPath);
    // The loader is held by a shared pointer so that copies of this callback keep using one
    // picture cache.
    params.images = [images = std::make_shared<ManualImages>(book, params.fonts)](
                        std::string_view ref) { return (*images)(ref); };
    params.version = job.version;
    params.progress = reportManualProgress;
    params.stopped = [&w] { return w.stop.load(); };
    const auto chapters = static_cast<std::int64_t>(book->chapters.size());
    // Writing the PDF counts as extra steps, so the progress does not reach its end when the last
    // chapter is laid out. With 20 chapters the total is 20 + 10 = 30, with 4 it is 4 + 2 = 6, and
    // without a file it is just the chapters.
    const std::int64_t writing = job.outputPath.empty() ? 0 : chapters < 6 ? 2 : chapters / 2;
    w.total = chapters + writing;
    PageDocPtr doc = layoutManual(params);
    result.pageCount = static_cast<std::int64_t>(doc->pages.size());
    if (job.outputPath.empty()) {
      result.doc = std::move(doc);
    } else {
      const Bytes pdf = pageDocToPdf(*doc);
      // Last chance to stop before the file is touched, as the layout's own checks ended with the
      // last page.
      if (w.stop) throw OpStopped();
      writeFileAtomic(job.outputPath, pdf);
      w.done = w.total.load();
    }
  } catch (const std::exception& error) {
    // Errors travel to the UI as text in the result, so a failed job does not end the worker
    // thread.
    result.error = error.what();
    result.doc = nullptr;
  }
  return result;
}

void postManualJob(const ManualJob& job) {
  ManualWorker& w = manualWorker();
  if (!w.thread.joinable()) {
    {
      std::lock_guard held(w.lock);
      // Both flags are cleared before the thread starts, or a worker started after a stop would
      // quit at once or abandon its first job.
      w.stopping = false;
    }
    w.stop = false;
    w.thread = std::thread(runManualWorker, std::ref(w));
  }
  {
    std::lock_guard held(w.lock);
    // A job already running has left the queue and is not replaced. Its result still arrives, and
    // the request number lets the receiver tell it from the newer one.
    if (job.outputPath.empty())
      std::erase_if(w.queue, [&](const ManualJob& queued) {
        return queued.kind == job.kind && queued.outputPath.empty();
      });
    w.queue.push_back(job);
    w.busy = true;
  }
  w.wake.notify_one();
}

std::vector<ManualResult> takeManualResults() {
  ManualWorker& w = manualWorker();
  std::lock_guard held(w.lock);
  std::vector<ManualResult> out = std::move(w.results);
  w.results.clear();
  return out;
}

ManualProgress manualProgress() {
  const ManualWorker& w = manualWorker();
  return {static_cast<std::uint8_t>(std::min<int>(w.kind.load(), 1)), w.done.load(),
          w.total.load()};
}

bool manualBusy() { return manualWorker().busy.load(); }

void stopManualBuild() { stopManualWorker(manualWorker()); }

}  // namespace torlen
