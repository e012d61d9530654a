/*
 * Runs image decoding, project reading, model import and toolpath calculation on one background
 * thread, one job at a time. A post function clears the old done flag, puts the job in its slot
 * under the thread's lock and wakes commandWorkerLoop, which moves the job out, runs it unlocked
 * and stores the result. The application polls the done flag and then takes the result. Each kind
 * has a single job slot, so a new post replaces one that has not started. Calculation lists also
 * share stop flags and the current index under the lock, so that one job can be stopped while the
 * others go on.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <new>

#include "base/file_io.h"
#include "base/worker_slots.h"
#include "commands/calc/calc.h"
#include "commands/calc/calc_steps.h"
#include "imaging/image_sniff.h"
#include "state/app_state.h"
#include "toolpaths/progress.h"

namespace torlen {

// The worker's slots, held by the application state; the thread gets the record, never the
// state.
struct CommandWorkerModule {
  JobSlot<ImageJob> imageJob;
  ResultSlot<ImageResult> imageResult;
  JobSlot<std::string> projectJob;
  ResultSlot<ProjectData> projectResult;
  JobSlot<ModelImportJob> modelJob;
  ResultSlot<ModelImportResult> modelResult;
  JobSlot<std::vector<CalcJob>> calcJobs;
  ResultSlot<std::vector<CalcResult>> calcResults;
  // One flag per job, in list order, replaced along with each posted list.
  std::vector<std::uint8_t> stopFlags;  // under the lock
  // -1 whenever no calculation job is running, which tells a stop request that there is nothing to
  // interrupt.
  std::int64_t currentIndex = -1;       // under the lock
  std::atomic<std::int64_t> doneCount{0};
  // In thousandths, 0 to 1000 for a finished decode.
  std::atomic<std::int64_t> imageProgress{0};
  // The last mesh read, worker thread only.
  MeshRef cachedMesh;
  std::string cachedPath;
  // Identifies the file's content without reading it: a file replaced or rewritten at the same
  // path differs in at least one of these fields in practice, so the cached mesh is not reused for
  // it.
  struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
  } cachedStamp;
  // Last: destroyed first, so the thread is joined before the slots go.
  WorkerThread thread;

  // A running job stops at its next check.
  ~CommandWorkerModule() {
    thread.stop([this] {
      const std::lock_guard<std::mutex> guard(thread.lock);
      if (currentIndex >= 0) setOpStop(true);
    });
  }
};

namespace {

using CommandWorkerState = CommandWorkerModule;

// Makes the record on first use. The polling functions go through usedWorker instead, so asking
// about a worker that never ran costs nothing.
CommandWorkerState& workerState(AppState& app) {
  if (!app.workers.command) app.workers.command = std::make_shared<CommandWorkerModule>();
  return *app.workers.command;
}

// The record when the worker has been used; reading it does not make it.
const CommandWorkerState* usedWorker(const AppState& app) { return app.workers.command.get(); }

double monotonicSeconds() {
  // The monotonic clock keeps a measured duration right when the system time is changed during a
  // calculation.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The message of the exception being handled.
std::string currentErrorText() {
  try {
    // Valid only inside a catch block: a bare throw with no exception being handled ends the
    // program. bad_alloc is caught before its base std::exception to get its own text.
    throw;
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

ImageResult runImageJob(ImageJob& job, std::atomic<std::int64_t>& progress) {
  ImageResult result;
  try {
    // A path takes precedence over the bytes in the job, which are used only when the path is
    // empty.
    Bytes bytes = job.path.empty() ? std::move(job.bytes) : readWholeFile(job.path);
    result.bitmap = decodeBitmap(bytes, [&](std::int64_t done, std::int64_t total) {
      // 512 of 2048 gives 250. A total of 0 or less is replaced by 1 to avoid dividing by zero.
      progress.store(done * 1000 / (total <= 0 ? 1 : total), std::memory_order_relaxed);
    });
  } catch (...) {
    result.bitmap = nullptr;
    result.error = currentErrorText();
  }
  return result;
}

bool isClipPath(const std::string& path) {
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // 11 is the length of the extension with its dot; the size test keeps the subtraction from
  // wrapping round on shorter paths.
  return lower.size() >= 11 && lower.compare(lower.size() - 11, 11, ".torlenclip") == 0;
}

// Importing the same file again with other settings only repeats the rasterizing, as the mesh is
// kept from the last call. The cache has no lock, so this must run on the worker thread.
ModelImportResult runModelJob(CommandWorkerState& s, const ModelImportJob& job) {
  ModelImportResult result;
  try {
    struct stat st {};
    if (stat(job.path.c_str(), &st) != 0) throw IOError("it could not be read (" + job.path + ")");
    // Taken before the file is read: if the file changes during the read, the next import sees
    // another stamp and reads it again.
    const CommandWorkerState::FileStamp stamp{
        st.st_dev, st.st_ino, st.st_size,
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    if (!s.cachedMesh || s.cachedPath != job.path || !(s.cachedStamp == stamp)) {
      // Dropped before the read, so a failed load leaves no mesh that could pass for the new file,
      // and the old mesh is not held by the cache while the new one loads.
      s.cachedMesh = nullptr;
      MeshRef mesh = isClipPath(job.path) ? clipSolidFromFile(job.path) : loadMesh(job.path);
      if (!mesh || mesh->triangles.empty()) throw ValueError("the mesh is empty");
      s.cachedMesh = std::move(mesh);
      s.cachedPath = job.path;
      s.cachedStamp = stamp;
    }
    rasterizeImportedMesh(*s.cachedMesh, job, result);
  } catch (...) {
    // Throws away whatever the rasterizing had filled in before it failed.
    result = {};
    result.error = currentErrorText();
    result.placement.error = result.error;
  }
  // Set after the try block, because the error path resets the result; a failure thus also carries
  // the key of its request.
  result.fromPanel = job.fromPanel;
  result.placement.key = job.key;
  return result;
}

template <class Result>
void storeResult(CommandWorkerState& s, ResultSlot<Result>& slot, Result result) {
  {
    const std::lock_guard<std::mutex> guard(s.thread.lock);
    slot.result = std::move(result);
  }
  // Set only after the result is in place, so a caller that sees done finds the result complete.
  slot.done.exchange(true);
}

template <class Result>
Result takeResult(CommandWorkerState& s, ResultSlot<Result>& slot) {
  // Gives an empty result while nothing is finished. The done flag is left set, so a second take
  // before the next post also gives an empty result.
  if (!slot.done.load()) return {};
  const std::lock_guard<std::mutex> guard(s.thread.lock);
  Result out = std::move(slot.result);
  slot.result = {};
  return out;
}

void runCalcList(CommandWorkerState& s, std::vector<CalcJob> jobs) {
  markOpWorker();
  std::vector<CalcResult> results;
  results.reserve(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    bool skip = false;
    {
      // Reading the flag, publishing the index and clearing the previous job's stop happen under
      // one lock. A stop request therefore comes either before, and is seen in skip, or after, and
      // finds currentIndex equal to its job; it cannot fall between the two.
      const std::lock_guard<std::mutex> guard(s.thread.lock);
      skip = (i < s.stopFlags.size() && s.stopFlags[i] != 0) || s.thread.quitting();
      s.currentIndex = static_cast<std::int64_t>(i);
      setOpStop(false);
      checkOpStop(0);
    }
    // Skipped jobs get a result too, so results[i] belongs to jobs[i].
    results.push_back(runCalcJobOnWorker(jobs[i], skip));
    takeOpProgress();
    s.doneCount.fetch_add(1);
  }
  jobs.clear();
  {
    const std::lock_guard<std::mutex> guard(s.thread.lock);
    // From here a late stop request matches no index and cannot raise the stop for work that comes
    // later.
    s.currentIndex = -1;
    setOpStop(false);
    s.calcResults.result = std::move(results);
  }
  s.calcResults.done.exchange(true);
}

void commandWorkerLoop(CommandWorkerState& s) {
  for (;;) {
    std::unique_lock<std::mutex> guard(s.thread.lock);
    s.thread.wake.wait(guard, [&] {
      return s.thread.quitting() || s.imageJob.pending || s.projectJob.pending ||
             s.modelJob.pending || s.calcJobs.pending;
    });
    // Checked before the slots, so jobs still waiting when the thread is told to quit are not
    // started.
    if (s.thread.quitting()) return;
    // Waiting jobs are taken in a fixed order of kind: image, project, model, then calculation.
    if (s.imageJob.pending) {
      ImageJob job = std::move(s.imageJob.job);
      // The slot is emptied before the lock is released, so a job posted while this one runs is
      // kept and picked up on the next round.
      s.imageJob = {};
      guard.unlock();
      storeResult(s, s.imageResult, runImageJob(job, s.imageProgress));
    } else if (s.projectJob.pending) {
      std::string path = std::move(s.projectJob.job);
      s.projectJob = {};
      guard.unlock();
      storeResult(s, s.projectResult, readProjectFile(path));
    } else if (s.modelJob.pending) {
      ModelImportJob job = std::move(s.modelJob.job);
      s.modelJob = {};
      guard.unlock();
      storeResult(s, s.modelResult, runModelJob(s, job));
    } else {
      std::vector<CalcJob> jobs = std::move(s.calcJobs.job);
      s.calcJobs = {};
      guard.unlock();
      runCalcList(s, std::move(jobs));
    }
  }
}

void startCommandWorker(CommandWorkerState& s) {
  s.thread.start([&s] { commandWorkerLoop(s); });
}

template <class Job>
void postJob(CommandWorkerState& s, JobSlot<Job>& slot, Job job) {
  startCommandWorker(s);
  {
    const std::lock_guard<std::mutex> guard(s.thread.lock);
    // The job and pending change under the lock that the worker's wait uses, so the wake-up cannot
    // be missed.
    slot.job = std::move(job);
    slot.pending = true;
  }
  s.thread.wake.notify_one();
}

}  // namespace

CalcResult runCalcJobOnWorker(const CalcJob& job, bool skip) {
  CalcResult result;
  const double start = monotonicSeconds();
  if (skip) {
    result.stopped = true;
  } else {
    const double share = job.rest ? 0.4 : 0.9;
    try {
      {
        // The inner block ends this range before the one for the finishing steps begins. With a
        // share of 0.4, an operation half done stands at 0.2 of the job.
        const OpSubRange range(0, share);
        result.toolpaths = runJobOperation(job);
      }
      const OpSubRange range(share, 1);
      // The toolpaths are already in the result here, so an error in the finishing steps keeps
      // them.
      runCalcJob(job, result.toolpaths);
    } catch (const OpStopped&) {
      result.stopped = true;
      result.toolpaths.clear();
    } catch (...) {
      result.error = currentErrorText();
    }
  }
  result.seconds = monotonicSeconds() - start;
  return result;
}

void postImageJob(AppState& app, ImageJob job) {
  CommandWorkerState& s = workerState(app);
  // Cleared before the job is posted; cleared later, it could wipe out the done flag of the new
  // job.
  s.imageResult.done.store(false);
  s.imageProgress.store(0);
  postJob(s, s.imageJob, std::move(job));
}

bool imageDone(const AppState& app) {
  const CommandWorkerState* s = usedWorker(app);
  return s && s->imageResult.done.load();
}
ImageResult takeImageResult(AppState& app) {
  CommandWorkerState& s = workerState(app);
  return takeResult(s, s.imageResult);
}
std::int64_t imageProgress(const AppState& app) {
  const CommandWorkerState* s = usedWorker(app);
  return s ? s->imageProgress.load() : 0;
}

void postProjectRead(AppState& app, std::string path) {
  CommandWorkerState& s = workerState(app);
  s.projectResult.done.store(false);
  postJob(s, s.projectJob, std::move(path));
}

bool projectDone(const AppState& app) {
  const CommandWorkerState* s = usedWorker(app);
  return s && s->projectResult.done.load();
}
ProjectData takeProjectData(AppState& app) {
  CommandWorkerState& s = workerState(app);
  return takeResult(s, s.projectResult);
}

void postModelImport(AppState& app, ModelImportJob job) {
  CommandWorkerState& s = workerState(app);
  s.modelResult.done.store(false);
  postJob(s, s.modelJob, std::move(job));
}

bool modelImportDone(const AppState& app) {
  const CommandWorkerState* s = usedWorker(app);
  return s && s->modelResult.done.load();
}
ModelImportResult takeModelImportResult(AppState& app) {
  CommandWorkerState& s = workerState(app);
  return takeResult(s, s.modelResult);
}

// The flags must arrive under the same lock as the jobs, which postJob cannot do; otherwise the
// worker could start the new list with the flags of the last one.
void postCalcJobs(AppState& app, std::vector<CalcJob> jobs, std::vector<std::uint8_t> stopFlags) {
  CommandWorkerState& s = workerState(app);
  s.calcResults.done.store(false);
  s.doneCount.store(0);
  startCommandWorker(s);
  {
    const std::lock_guard<std::mutex> guard(s.thread.lock);
    s.calcJobs.job = std::move(jobs);
    s.calcJobs.pending = true;
    s.stopFlags = std::move(stopFlags);
  }
  s.thread.wake.notify_one();
}

void stopCalcJobOnWorker(AppState& app, std::int64_t index) {
  CommandWorkerState& s = workerState(app);
  const std::lock_guard<std::mutex> guard(s.thread.lock);
  if (index >= 0 && index < static_cast<std::int64_t>(s.stopFlags.size()))
    s.stopFlags[static_cast<std::size_t>(index)] = 1;
  // The stop raised here applies to whatever runs, so it is set only when this job is the running
  // one. For a job further on, the flag above is enough, even if the worker has not yet picked up
  // the list.
  if (index >= 0 && index == s.currentIndex) setOpStop(true);
}

bool calcResultsReady(const AppState& app) {
  const CommandWorkerState* s = usedWorker(app);
  return s && s->calcResults.done.load();
}
std::vector<CalcResult> takeCalcResults(AppState& app) {
  CommandWorkerState& s = workerState(app);
  return takeResult(s, s.calcResults);
}
// Counts skipped and failed jobs as well, so it reaches the length of the list even after a
// cancel.
std::int64_t calcDoneCount(const AppState& app) {
  const CommandWorkerState* s = usedWorker(app);
  return s ? s->doneCount.load() : 0;
}

std::int64_t calcCurrentIndex(AppState& app) {
  CommandWorkerState& s = workerState(app);
  const std::lock_guard<std::mutex> guard(s.thread.lock);
  return s.currentIndex;
}

void stopCommandWorker(AppState& app) {
  CommandWorkerState& s = workerState(app);
  s.thread.stop([&s] {
    const std::lock_guard<std::mutex> guard(s.thread.lock);
    // Only a calculation is interrupted: during an image, project or model job the index is -1,
    // and that job runs to its end.
    if (s.currentIndex >= 0) setOpStop(true);
  });
}

}  // namespace torlen
