/*
 * Builds the machine job from the toolpaths chosen to run and the selected post. buildMachineJob
 * hands a request to postJobBuild when the post has a file on disk; otherwise buildMachineJobNow
 * generates the program, indexes it and installs the job within the call. Both begin with the same
 * refusals and show the reason for a failure in the status line.
 */
#include <algorithm>
#include <filesystem>

#include "base/errors.h"
#include "commands/files/files.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "document/document.h"
#include "machinejobs/jobbuild/jobbuild.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "state/app_state.h"
#include "state/toolpathform/time_estimate.h"

namespace torlen {

namespace {

// The index is clamped, so a stale one still finds a post: with 3 posts, 7 gives the last and -1
// the first. The plain pointer does not own the post.
const Post* selectedJobPost(const AppState& app) {
  if (app.posts.empty()) return nullptr;
  const auto last = static_cast<std::int64_t>(app.posts.size()) - 1;
  return app.posts[static_cast<std::size_t>(std::clamp<std::int64_t>(app.postIndex, 0, last))]
      .get();
}

// The project's name and the post's, as "Sign (Grbl)".
std::string builtJobName(const AppState& app, const Post& post) {
  // The file name without folder and extension goes first; a document without a file uses its job
  // name, and no document gives an empty one.
  const std::string project = app.doc && !app.doc->filePath.empty()
                                  ? std::filesystem::path(app.doc->filePath).stem().string()
                                  : (app.doc ? app.doc->job.name : std::string());
  return project + " (" + post.name + ")";
}

// The refusals both paths share; true when a build may go ahead.
bool mayBuildJob(AppState& app) {
  if (app.machine.jobBuilding) {
    showStatus(app, "Still building the job; please wait");
    return false;
  }
  // The link streams the current job's lines while it runs.
  const JobState job = app.machine.controller.job;
  // A paused or stopping job still counts as running here.
  if (job == jsRunning || job == jsPaused || job == jsStopping) {
    showStatus(app, "Still running a job; please wait");
    return false;
  }
  if (!selectedJobPost(app)) {
    showStatus(app, "No post processors found in " + postsFolder(app));
    return false;
  }
  return true;
}

}  // namespace

// Null, disabled and empty toolpaths are left out whatever the choice, and the order of the rest
// is kept. A selected toolpath runs even when it is hidden; visibility counts only in the default
// case.
std::vector<ToolpathPtr> runToolpaths(const AppState& app) {
  std::vector<ToolpathPtr> out;
  for (const ToolpathPtr& toolpath : currentToolpaths(app)) {
    if (!toolpath || !toolpath->enabled || toolpath->moves.empty()) continue;
    switch (app.machine.runChoice) {
      case rcSelected:
        if (toolpath->id != app.command.selectedToolpathId) continue;
        break;
      case rcAll:
        break;
      default:
        if (!toolpath->visible) continue;
        break;
    }
    out.push_back(toolpath);
  }
  return out;
}

// Gives a snapshot only when the project is two-sided and every toolpath lies on side 1; a mixed
// run gets an empty one.
StockSnapshot runStockSnapshot(AppState& app, const std::vector<ToolpathPtr>& toolpaths) {
  if (!isTwoSided(app) || toolpaths.empty()) return {};
  const std::int64_t side = toolpaths.front()->side;
  for (const ToolpathPtr& toolpath : toolpaths)
    if (toolpath->side != side) return {};
  if (side != 1) return {};
  try {
    return topSideStockSnapshot(app, app.doc->activeSheet);
  } catch (const ValueError&) {
    return {};
  }
}

bool buildMachineJob(AppState& app) {
  if (!mayBuildJob(app)) return false;
  const Post& post = *selectedJobPost(app);
  std::error_code error;
  // With the error code a file system failure does not throw but reads as "no file", which leads
  // to the direct build.
  if (post.path.empty() || !std::filesystem::is_regular_file(post.path, error))
    return buildMachineJobNow(app);
  const std::vector<ToolpathPtr> toolpaths = runToolpaths(app);
  if (toolpaths.empty()) {
    showStatus(app, "No toolpaths to run");
    return false;
  }
  // Everything the build needs from the app is gathered into the request here, before it is moved
  // away.
  JobBuildRequest request =
      makeJobBuildRequest(app, toolpaths, makePostJob(app), makePostOptions(app));
  request.postPath = post.path;
  request.postsFolder = app.postsDir;
  request.limits = currentMotionLimits(app);
  request.name = builtJobName(app, post);
  return postJobBuild(app, std::move(request), post.name);
}

// Repeats the refusals because it can also be called directly.
bool buildMachineJobNow(AppState& app) {
  if (!mayBuildJob(app)) return false;
  // Cleared after the refusals but before the work: a refused build leaves the old data alone,
  // while one that fails later has already dropped it.
  app.machine.jobStock = {};
  app.machine.savedJobJson.clear();
  const auto last = static_cast<std::int64_t>(app.posts.size()) - 1;
  const PostPtr post =
      app.posts[static_cast<std::size_t>(std::clamp<std::int64_t>(app.postIndex, 0, last))];
  const std::vector<ToolpathPtr> toolpaths = runToolpaths(app);
  if (toolpaths.empty()) {
    showStatus(app, "No toolpaths to run");
    return false;
  }
  const MachineProfile profile = currentMachineProfile(app);
  // The firmware value counts only while a controller is connected.
  const bool keepM6 = isConnected(app) && app.machine.controller.firmware == fwGrblHal;
  MachineJob job;
  // Errors from generating the program and from making its lines end here, before installBuiltJob
  // has been called, so a half-built job is never installed.
  try {
    const GcodeOutput output = generateMapped(post, toolpaths, makePostJob(app), "",
                                              machineJobOptions(makePostOptions(app)));
    job.inches = post->inches;
    makeJobLines(job, splitProgramText(output.text), output.segments, toolpaths,
                 profile.stripComments, profile.pauseOnToolChange, keepM6);
  } catch (const ValueError& failure) {
    showStatus(app, std::string("Post processor failed: ") + failure.what());
    return false;
  }
  job.toolpaths = toolpaths;
  for (const ToolpathPtr& toolpath : toolpaths) job.toolpathIds.push_back(toolpath->id);
  job.avoidAreas = makePostJob(app).avoidAreas;
  job.name = builtJobName(app, *post);
  indexMachineJob(job, app.settings.rapidRate, currentMotionLimits(app));
  // Must come before the job is moved into installBuiltJob, since it reads the job's toolpaths.
  StockSnapshot stock = runStockSnapshot(app, job.toolpaths);
  installBuiltJob(app, std::move(job), std::move(stock));
  return true;
}

}  // namespace torlen
