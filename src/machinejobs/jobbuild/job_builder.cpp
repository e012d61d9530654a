#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "machine/machineprofiles/machineprofiles.h"
#include "machinejobs/jobbuild/jobbuild.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "state/app_state.h"
#include "ui/core/context.h"

namespace torlen {

namespace {

// The one job builder of the program: a request slot and two result slots under one lock.
struct JobBuilder {
  std::mutex jobBuildLock;
  std::condition_variable wake;
  std::optional<JobBuildRequest> request;
  bool requestReady = false;
  bool stopping = false;
  MachineJob result;
  std::string error;
  std::atomic<JobBuildPhase> buildPhase{jbStarting};
  std::atomic<bool> buildDone{false};
  std::thread thread;
  bool builderStarted = false;  // UI thread only
};

JobBuilder& programJobBuilder() {
  static JobBuilder builder;
  return builder;
}

void runJobBuilder(JobBuilder& builder) {
  for (;;) {
    JobBuildRequest request;
    {
      std::unique_lock lock(builder.jobBuildLock);
      builder.wake.wait(lock, [&] { return builder.requestReady || builder.stopping; });
      if (builder.stopping) return;
      request = std::move(*builder.request);
      builder.request.reset();
      builder.requestReady = false;
    }
    MachineJob job;
    std::string error;
    try {
      buildJobFromRequest(request, job, &builder.buildPhase);
    } catch (const std::exception& failure) {
      error = failure.what();
      if (error.empty()) error = "unknown error";
    }
    {
      std::lock_guard lock(builder.jobBuildLock);
      builder.result = std::move(job);
      builder.error = std::move(error);
    }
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
  if (!app.posts.empty()) {
    const auto last = static_cast<std::int64_t>(app.posts.size()) - 1;
    request.postPath =
        app.posts[static_cast<std::size_t>(std::clamp<std::int64_t>(app.postIndex, 0, last))]->path;
  }
  request.avoidAreas = outputJob.avoidAreas;
  request.outputJob = std::move(outputJob);
  request.options = machineJobOptions(std::move(options));
  request.stripComments = profile.stripComments;
  request.pauseOnToolChange = profile.pauseOnToolChange;
  request.keepM6 =
      app.machine.controller.conn == csConnected && app.machine.controller.firmware == fwGrblHal;
  request.rapidRate = app.settings.rapidRate;
  request.toolpaths.reserve(toolpaths.size());
  for (const ToolpathPtr& toolpath : toolpaths)
    if (toolpath) request.toolpaths.push_back(copyToolpathForWorker(*toolpath));
  return request;
}

bool postJobBuild(AppState& app, JobBuildRequest request, std::string_view postName) {
  JobBuilder& builder = programJobBuilder();
  if (!builder.builderStarted) {
    try {
      builder.thread = std::thread(runJobBuilder, std::ref(builder));
    } catch (const std::system_error& failure) {
      showStatus(app, std::string("Could not start the job builder: ") + failure.what());
      return false;
    }
    builder.builderStarted = true;
  }
  const std::size_t count = request.toolpaths.size();
  builder.buildDone.store(false);
  builder.buildPhase.store(jbStarting);
  {
    std::lock_guard lock(builder.jobBuildLock);
    builder.request = std::move(request);
    builder.requestReady = true;
  }
  builder.wake.notify_one();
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
  app.redrawRequest = true;
  JobBuilder& builder = programJobBuilder();
  if (!builder.buildDone.load() || jobActive(app)) return;
  MachineJob job;
  std::string error;
  {
    std::lock_guard lock(builder.jobBuildLock);
    job = std::move(builder.result);
    builder.result = {};
    error = std::move(builder.error);
    builder.error.clear();
  }
  app.machine.jobBuilding = false;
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
  const MachineJob& installed = app.machine.machineJob;
  showStatus(app, "Job ready: " + std::to_string(installed.program.size()) + " lines, " +
                      std::to_string(installed.toolpaths.size()) + " toolpath(s)");
}

std::pair<double, std::string> jobBuildProgress() {
  switch (programJobBuilder().buildPhase.load()) {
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

void stopJobBuilder() {
  JobBuilder& builder = programJobBuilder();
  if (!builder.builderStarted) return;
  {
    std::lock_guard lock(builder.jobBuildLock);
    builder.stopping = true;
  }
  builder.wake.notify_one();
  builder.thread.join();
  builder.builderStarted = false;
  builder.stopping = false;
  builder.request.reset();
  builder.requestReady = false;
  builder.result = {};
}

}  // namespace torlen
