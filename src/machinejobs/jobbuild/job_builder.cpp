/*
 * Runs job builds on one background thread and brings each result back into AppState.
 * makeJobBuildRequest gathers the inputs as values, postJobBuild puts them in the request slot and
 * wakes the worker, and runJobBuilder builds outside the lock and stores a job or an error text.
 * takeBuiltJob is meant to be polled: once buildDone is set it moves the result out and hands it
 * to installBuiltJob. The jobBuilding flag ties the two ends together, raised by posting and
 * lowered by taking.
 */
#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <utility>

#include "base/worker_slots.h"
#include "machine/machineprofiles/machineprofiles.h"
#include "machinejobs/jobbuild/jobbuild.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "state/app_state.h"
#include "ui/core/context.h"

namespace torlen {

// The one job builder of the program: a request slot and two result slots under the thread's
// lock; the phase and the done flag are read every frame without it.
struct JobBuilder {
  WorkerThread thread;
  JobSlot<JobBuildRequest> request;
  // Written together with error under one hold of the lock. A non-empty error means this job may
  // be half built and is not to be installed.
  MachineJob result;
  std::string error;
  std::atomic<JobBuildPhase> buildPhase{jbStarting};
  std::atomic<bool> buildDone{false};

  // The thread's function holds a reference to this object, so it has to stay at one address while
  // the thread runs.
  JobBuilder() = default;
  JobBuilder(const JobBuilder&) = delete;
  JobBuilder& operator=(const JobBuilder&) = delete;
  // The thread goes before the slots and the lock it uses; a build in progress is finished.
  ~JobBuilder() { thread.stop({}); }
};

namespace {

JobBuilder& programJobBuilder(AppState& app) {
  if (!app.machine.jobBuilder) app.machine.jobBuilder = std::make_shared<JobBuilder>();
  return *app.machine.jobBuilder;
}

void runJobBuilder(JobBuilder& builder) {
  for (;;) {
    JobBuildRequest request;
    {
      std::unique_lock lock(builder.thread.lock);
      // The condition covers spurious wake-ups and a request posted before the thread got here.
      // Quitting is tested first afterwards, so a request still pending at shutdown is dropped.
      builder.thread.wake.wait(
          lock, [&] { return builder.request.pending || builder.thread.quitting(); });
      if (builder.thread.quitting()) return;
      // The slot is left with an empty request, so the toolpath copies live no longer than this
      // round of the loop.
      request = std::exchange(builder.request.job, JobBuildRequest{});
      builder.request.pending = false;
    }
    MachineJob job;
    std::string error;
    // An exception that leaves a thread's function ends the program, so a failure in the post or
    // the JSON becomes text for the status line.
    try {
      buildJobFromRequest(request, job, &builder.buildPhase);
    } catch (const std::exception& failure) {
      error = failure.what();
      // takeBuiltJob reads an empty error as success, so an exception without a text needs one.
      if (error.empty()) error = "unknown error";
    }
    {
      std::lock_guard lock(builder.thread.lock);
      builder.result = std::move(job);
      builder.error = std::move(error);
    }
    // The done flag goes last: whoever sees it set finds the result stored and the phase at
    // jbDone.
    builder.buildPhase.store(jbDone);
    builder.buildDone.store(true);
  }
}

double builderUiClock(const AppState& app) { return app.ui ? app.ui->time : 0; }

}  // namespace

JobBuildRequest makeJobBuildRequest(AppState& app, const std::vector<ToolpathPtr>& toolpaths,
                                    OutputJob outputJob, OutputOptions options) {
  const MachineProfile profile = currentMachineProfile(app);
  JobBuildRequest request;
  request.postsFolder = app.postsDir;
  // An index out of range is clamped: with three posts, 7 picks the last and -1 the first. With no
  // posts the path stays empty.
  if (!app.posts.empty()) {
    const auto last = static_cast<std::int64_t>(app.posts.size()) - 1;
    request.postPath =
        app.posts[static_cast<std::size_t>(std::clamp<std::int64_t>(app.postIndex, 0, last))]->path;
  }
  // Copied before outputJob is moved from on the next line; the other way round the list could be
  // empty.
  request.avoidAreas = outputJob.avoidAreas;
  request.outputJob = std::move(outputJob);
  request.options = machineJobOptions(std::move(options));
  request.stripComments = profile.stripComments;
  request.pauseOnToolChange = profile.pauseOnToolChange;
  // Settled when the request is made, so a controller connected during the build does not change
  // the lines.
  request.keepM6 =
      app.machine.controller.conn == csConnected && app.machine.controller.firmware == fwGrblHal;
  request.rapidRate = app.settings.rapidRate;
  request.toolpaths.reserve(toolpaths.size());
  for (const ToolpathPtr& toolpath : toolpaths)
    if (toolpath) request.toolpaths.push_back(copyToolpathForWorker(*toolpath));
  return request;
}

bool postJobBuild(AppState& app, JobBuildRequest request, std::string_view postName) {
  JobBuilder& builder = programJobBuilder(app);
  try {
    builder.thread.start([&builder] { runJobBuilder(builder); });
  } catch (const std::system_error& failure) {
    showStatus(app, std::string("Could not start the job builder: ") + failure.what());
    return false;
  }
  const std::size_t count = request.toolpaths.size();
  // Both are reset before the request becomes pending. Afterwards, a quick worker could already
  // have set the flag, and clearing it would leave takeBuiltJob waiting for good.
  builder.buildDone.store(false);
  builder.buildPhase.store(jbStarting);
  {
    std::lock_guard lock(builder.thread.lock);
    builder.request.job = std::move(request);
    builder.request.pending = true;
  }
  builder.thread.wake.notify_one();
  app.machine.jobBuilding = true;
  app.machine.jobBuildText =
      std::to_string(count) + " toolpath(s) through " + std::string(postName);
  app.machine.jobBuildStart = builderUiClock(app);
  showStatus(app, "Building the job: " + app.machine.jobBuildText + "...");
  app.redrawRequest = true;
  return true;
}

void takeBuiltJob(AppState& app) {
  if (!app.machine.jobBuilding) return;
  // Asks for another frame while a build is pending, so that the progress moves and the finish is
  // noticed.
  app.redrawRequest = true;
  JobBuilder& builder = programJobBuilder(app);
  if (!builder.buildDone.load() || jobActive(app)) return;
  MachineJob job;
  std::string error;
  {
    std::lock_guard lock(builder.thread.lock);
    job = std::move(builder.result);
    // A moved-from job has no defined content, so the slot gets a fresh one.
    builder.result = {};
    error = std::move(builder.error);
    builder.error.clear();
  }
  app.machine.jobBuilding = false;
  // A failed build leaves the job installed before it in place.
  if (!error.empty()) {
    showStatus(app, "Post processor failed: " + error);
    return;
  }
  installBuiltJob(app, std::move(job), runStockSnapshot(app, runToolpaths(app)));
}

void installBuiltJob(AppState& app, MachineJob job, StockSnapshot stock) {
  app.machine.machineJob = std::move(job);
  app.machine.jobPreviewReady = false;
  app.machine.jobStock = std::move(stock);
  app.machine.savedJobJson.clear();
  // The counts come from the installed job, as the parameter has been moved from.
  const MachineJob& installed = app.machine.machineJob;
  showStatus(app, "Job ready: " + std::to_string(installed.program.size()) + " lines, " +
                      std::to_string(installed.toolpaths.size()) + " toolpath(s)");
}

std::pair<double, std::string> jobBuildProgress(const AppState& app) {
  const JobBuildPhase phase =
      app.machine.jobBuilder ? app.machine.jobBuilder->buildPhase.load() : jbStarting;
  // Fixed steps for each phase, not measured progress; the bar stands at 0.2 for as long as the
  // post runs.
  switch (phase) {
    case jbPosting:
      return {0.2, "posting the toolpaths"};
    case jbPreparingLines:
      return {0.65, "preparing the lines"};
    case jbEstimating:
      return {0.85, "estimating"};
    case jbDone:
      return {1.0, "done"};
    default:
      return {0.05, "starting"};
  }
}

void stopJobBuilder(AppState& app) {
  if (!app.machine.jobBuilder) return;
  JobBuilder& builder = *app.machine.jobBuilder;
  if (!builder.thread.running()) return;
  builder.thread.stop({});
  // Taken after the stop: the worker needs this lock to leave its wait, so holding it across the
  // join would deadlock.
  const std::lock_guard lock(builder.thread.lock);
  builder.request = {};
  builder.result = {};
}

}  // namespace torlen
