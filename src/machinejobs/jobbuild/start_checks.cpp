/*
 * Decides whether the current job may start, starts it, and keeps the tool choices for opened
 * program files. startMachineJob goes through the refusals in order, then builds the preview and
 * posts the program to the machine link. checkSoftLimits and checkStartPath return full
 * explanations, of which the start uses just the outcome. pickProgramTool writes the assignments
 * and known flags that pendingToolPicks and programToolPending read, so a pick is what clears the
 * first refusal. Lengths of the job are in work coordinates and differ from machine positions by
 * the work offset wco.
 */
#include <algorithm>
#include <cmath>

#include <exception>
#include "machine/grblprotocol/grblprotocol.h"
#include "machinejobs/jobbuild/jobbuild.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/machineview/machineview.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "post/post.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "tools/tool.h"
#include "ui/widgets/expression.h"

namespace torlen {

namespace {

// Clamps the index in the same way as makeJobBuildRequest, so both settle on the same post. The
// pointer is borrowed from app.posts; null when there are no posts.
const Post* startPost(const AppState& app) {
  if (app.posts.empty()) return nullptr;
  const auto last = static_cast<std::int64_t>(app.posts.size()) - 1;
  return app.posts[static_cast<std::size_t>(std::clamp<std::int64_t>(app.postIndex, 0, last))]
      .get();
}

std::string lowerStateName(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// These are the states in which the controller still holds a job, so a new start or a change of
// check mode has to wait.
bool jobInProgress(JobState job) {
  return job == jsRunning || job == jsPaused || job == jsStopping;
}

}  // namespace

std::string startStateRefusal(MachineState state, bool checkMode) {
  // A machine reporting Check while checkMode is off is not let through; it falls to the last
  // message.
  if (state == msIdle || (state == msCheck && checkMode)) return {};
  if (state == msAlarm) return "The machine is in alarm: unlock ($X) or home ($H) first";
  if (state == msJog || state == msRun || state == msHome) return "Still moving; please wait";
  return "Not started: the machine is " + lowerStateName(machineStateName(state));
}

bool toolpathCuts(const AppState& app, std::int64_t i) {
  const MachineJob& job = app.machine.machineJob;
  // Bad indexes and null toolpaths count as not cutting, so callers can pass any index.
  if (i < 0 || i >= static_cast<std::int64_t>(job.toolpaths.size())) return false;
  const ToolpathPtr& toolpath = job.toolpaths[static_cast<std::size_t>(i)];
  if (!toolpath) return false;
  return std::any_of(toolpath->moves.begin(), toolpath->moves.end(),
                     [](const Move& m) { return m.kind != mkRapid; });
}

std::int64_t libraryIndexOfTool(const AppState& app, std::int64_t number) {
  // The tool in the spindle at the start (a negative number) can be picked too.
  for (const auto& [assigned, index] : app.machine.toolAssignments)
    if (assigned == number) return index;
  // A negative number stands for the tool in the spindle, which has no number to look up in the
  // library.
  if (number < 0) return -1;
  // With duplicate numbers in the library the first tool wins.
  for (std::size_t i = 0; i < app.tools.size(); ++i)
    if (app.tools[i] && app.tools[i]->toolNumber == number) return static_cast<std::int64_t>(i);
  return -1;
}

std::vector<std::string> pendingToolPicks(const AppState& app) {
  const MachineJob& job = app.machine.machineJob;
  std::vector<std::string> labels;
  // Jobs made from toolpaths and files with a saved-job description need no picks.
  if (job.source != jsrProgramFile || !app.machine.savedJobJson.empty()) return labels;
  for (std::size_t i = 0; i < job.toolpaths.size(); ++i) {
    // The flags and the tool numbers may be shorter than the toolpaths. A missing flag counts as
    // not known, a missing number as the tool in the spindle.
    const bool known = i < job.programToolKnown.size() && job.programToolKnown[i];
    if (known || !toolpathCuts(app, static_cast<std::int64_t>(i))) continue;
    const std::int64_t number = i < job.programTools.size() ? job.programTools[i] : -1;
    labels.push_back(number < 0 ? "the first" : "T" + std::to_string(number));
  }
  return labels;
}

std::vector<std::int64_t> programToolNumbers(const AppState& app) {
  const MachineJob& job = app.machine.machineJob;
  std::vector<std::int64_t> numbers;
  if (job.source != jsrProgramFile || !app.machine.savedJobJson.empty()) return numbers;
  for (std::size_t i = 0; i < job.toolpaths.size(); ++i) {
    if (!toolpathCuts(app, static_cast<std::int64_t>(i))) continue;
    const std::int64_t number = i < job.programTools.size() ? job.programTools[i] : -1;
    // All negative numbers are folded into -1: toolpaths with 3, -5, 3 and -1 give 3 and -1, in
    // the order first met.
    const std::int64_t key = number < 0 ? -1 : number;
    if (std::find(numbers.begin(), numbers.end(), key) == numbers.end()) numbers.push_back(key);
  }
  return numbers;
}

bool programToolPending(const AppState& app, std::int64_t number) {
  const MachineJob& job = app.machine.machineJob;
  for (std::size_t i = 0; i < job.toolpaths.size(); ++i) {
    const std::int64_t own = i < job.programTools.size() ? job.programTools[i] : -1;
    // The toolpath's number is folded to -1 but the argument is not, so a caller has to pass
    // exactly -1 for the tool in the spindle. A toolpath that does not cut needs no tool and is
    // passed over.
    if ((own < 0 ? -1 : own) != number || !toolpathCuts(app, static_cast<std::int64_t>(i)))
      continue;
    if (i >= job.programToolKnown.size() || !job.programToolKnown[i]) return true;
  }
  return false;
}

namespace {

// A program file's tool-change pauses for the number name the tool that cuts after them.
void renameToolChangePauses(MachineJob& job, std::int64_t number, const std::string& name) {
  // The space at the end keeps T1 from matching the pauses of T12.
  const std::string prefix =
      std::string(1, kPausePointByte) + "Tool change: load T" + std::to_string(number) + " ";
  bool renamed = false;
  for (JobLine& line : job.lines) {
    // Lines that already carry the name are passed over, so without a change the program is not
    // rebuilt.
    if (!line.text.starts_with(prefix) || line.text == prefix + name) continue;
    line.text = prefix + name;
    renamed = true;
  }
  if (!renamed) return;
  // Rebuilt by the same rule as in indexMachineJob. Texts change but no line comes or goes, so
  // programLines and lineSeconds still fit.
  job.program.clear();
  for (const JobLine& line : job.lines)
    if (!line.text.empty()) job.program.push_back(line.text);
}

}  // namespace

void pickProgramTool(AppState& app, std::int64_t number, std::int64_t libraryIndex) {
  MachineSideState& m = app.machine;
  // A running job keeps the tools and texts it was started with.
  if (jobActive(app)) return;
  if (number < 0) number = -1;
  auto& picks = m.toolAssignments;
  // The old pick goes first, whatever the new index is; an index outside the library therefore
  // just removes it.
  std::erase_if(picks, [&](const auto& assignment) { return assignment.first == number; });
  const bool valid = libraryIndex >= 0 &&
                     libraryIndex < static_cast<std::int64_t>(app.tools.size()) &&
                     app.tools[static_cast<std::size_t>(libraryIndex)];
  if (valid) picks.emplace_back(number, libraryIndex);
  MachineJob& job = m.machineJob;
  // Makes one flag for each toolpath, new ones false, so that the loop can index without a test.
  job.programToolKnown.resize(job.toolpaths.size(), false);
  for (std::size_t i = 0; i < job.toolpaths.size(); ++i) {
    const std::int64_t own = i < job.programTools.size() ? job.programTools[i] : -1;
    if ((own < 0 ? -1 : own) != number || !job.toolpaths[i]) continue;
    // Without a valid pick the flag falls back to false and the toolpath waits again, though it
    // keeps the tool it had.
    job.programToolKnown[i] = valid;
    if (valid) {
      // The job's toolpaths are its own: a copy, so the tool follows without touching the
      // library's.
      auto toolpath = std::make_shared<Toolpath>(*job.toolpaths[i]);
      toolpath->tool = std::make_shared<Tool>(*app.tools[static_cast<std::size_t>(libraryIndex)]);
      job.toolpaths[i] = std::move(toolpath);
    }
  }
  // The pause, the prompt under it and the console name one tool: the pick, else the library's
  // tool of that number.
  if (number >= 0) {
    // Looked up again rather than taken from libraryIndex: after a pick is removed, the pauses go
    // back to the name of the library's own tool.
    const std::int64_t index = libraryIndexOfTool(app, number);
    if (index >= 0 && index < static_cast<std::int64_t>(app.tools.size()) &&
        app.tools[static_cast<std::size_t>(index)])
      renameToolChangePauses(job, number, app.tools[static_cast<std::size_t>(index)]->name);
  }
  // The preview was made with the tools before this pick.
  m.jobPreviewReady = false;
  app.redrawRequest = true;
}

SoftLimitCheck checkSoftLimits(AppState& app) {
  const TravelBox travel = travelBox(app);
  const Box3& b = app.machine.machineJob.bounds;
  // An inverted box means that no move has widened it, so there is nothing to compare.
  if (!travel.valid || b.maxX < b.minX) return {false, true, ""};
  const auto& wco = app.machine.controller.wco;
  // Adding the work offset gives machine coordinates, the frame of the travel. A job from X -5 to
  // 100 with an offset of -300 runs from -305 to -200, which a travel of -300 to 0 refuses.
  const std::array<double, 3> jobMin{b.minX + wco[0], b.minY + wco[1], b.minZ + wco[2]};
  const std::array<double, 3> jobMax{b.maxX + wco[0], b.maxY + wco[1], b.maxZ + wco[2]};
  const bool has[3] = {travel.hasX, travel.hasY, travel.hasZ};
  std::string parts;
  for (int axis = 0; axis < 3; ++axis) {
    if (!has[axis]) continue;
    // The 0.01 margin lets a job that touches the limit pass despite rounding: -300.005 is still
    // inside a travel that begins at -300.
    if (travel.min[axis] - 0.01 <= jobMin[axis] && jobMax[axis] <= travel.max[axis] + 0.01)
      continue;
    if (!parts.empty()) parts += "; ";
    parts += std::string(1, axisLetter(axis)) + " " + formatNumber(jobMin[axis], 2) + " .. " +
             formatNumber(jobMax[axis], 2) + " (travel " + formatNumber(travel.min[axis], 1) +
             " .. " + formatNumber(travel.max[axis], 1) + ")";
  }
  if (parts.empty())
    return {true, true, "The job stays inside the machine travel at the current work zero."};
  return {true, false, "Outside the machine travel: " + parts};
}

std::string checkStartPath(AppState& app) {
  const MachineJob& job = app.machine.machineJob;
  if (job.source != jsrToolpaths || job.toolpaths.empty() || job.avoidAreas.empty()) return {};
  const Post* post = startPost(app);
  // The path to home matters when the post's header goes there; otherwise there is no such move to
  // check.
  if (!post || !blockUsesHome(*post, "HEADER")) return {};
  const JogObstacles obstacles = jogObstacles(app);
  if (!obstacles.valid || !obstacles.keepOut) return {};
  const Toolpath& first = *job.toolpaths.front();
  const Vec3 home{first.homeX, first.homeY, first.homeZ};
  // Tested before the path, since jogging the tool elsewhere cannot help when the target itself is
  // inside an area.
  if (isPointKeptOut(*obstacles.keepOut, home, obstacles.safeHeight))
    return "The home position (X " + formatDisplayLength(app, home.x, 2) + " Y " +
           formatDisplayLength(app, home.y, 2) +
           ") is inside an avoid area, and the job starts by going there, so Start won't run it. "
           "Move the home position (Material Setup, on the Toolpaths tab) or the area.";
  const auto& machine = app.machine.controller.status.machinePos;
  // The machine position less the offset is the tool in work coordinates, the frame of the home
  // position.
  const Vec3 tool{machine[0] - obstacles.wco[0], machine[1] - obstacles.wco[1],
                  machine[2] - obstacles.wco[2]};
  // The path is taken as straight up, then across at the higher of the two heights. A tool at Z 5
  // with home at Z 20 rises to 20 first; one at Z 30 stays there. A home Z that is not a number
  // leaves the tool's own height.
  const double h = std::isnan(home.z) ? tool.z : std::max(home.z, tool.z);
  const Vec3 up{tool.x, tool.y, h};
  const Vec3 over{home.x, home.y, h};
  // A fraction this close to 1 counts as the whole way, so rounding does not refuse a clear path.
  constexpr double kClear = 0.999999999;
  if (allowedMoveFraction(*obstacles.keepOut, tool, up, obstacles.safeHeight) < kClear ||
      allowedMoveFraction(*obstacles.keepOut, up, over, obstacles.safeHeight) < kClear)
    return "The job starts by going straight from the tool to the home position, and that "
           "crosses an avoid area, so Start won't run it. Jog the tool clear of the area, "
           "towards the home position, first.";
  return {};
}

void startMachineJob(AppState& app) {
  MachineSideState& m = app.machine;
  const ControllerState& c = m.controller;
  // These cases return without a status line, unlike the refusals below.
  if (c.conn != csConnected || m.machineJob.program.empty() || jobInProgress(c.job)) return;
  if (const std::vector<std::string> picks = pendingToolPicks(app); !picks.empty()) {
    std::string joined;
    for (const std::string& label : picks) joined += (joined.empty() ? "" : ", ") + label;
    showStatus(app, "Pick the tool for " + joined + " on the Run tab first");
    return;
  }
  // The first line would otherwise queue behind a jog or be refused by the controller.
  if (std::string refusal = startStateRefusal(c.status.state, c.checkMode); !refusal.empty()) {
    showStatus(app, refusal);
    return;
  }
  if (softLimitsActive(app)) {
    // Checked against the offset in force at this moment, so moving the work zero after a build is
    // taken into account.
    const SoftLimitCheck limits = checkSoftLimits(app);
    if (limits.applies && !limits.inside) {
      showStatus(app, "Not started: soft limits (see Run tab)");
      return;
    }
  }
  if (!checkStartPath(app).empty()) {
    showStatus(app, "Not started: avoid area (see Run tab)");
    return;
  }
  // The machine matters more than the picture: a preview that cannot be built leaves the job
  // without its live cut, and the job still runs.
  m.livePreviewError.clear();
  try {
    buildJobPreview(app);
  } catch (const std::exception& e) {
    // The exception may have left the preview partly made, so it is marked as not ready.
    m.jobPreviewReady = false;
    m.livePreviewError = e.what();
    m.jobPreviewKey = jobStockKey(app);
  }
  m.stockPlaced = true;
  // Raised before posting, so the state and the posted job carry the same id, different from that
  // of the start before.
  ++m.previewJobId;
  postStartJob(m.machineJob.program, m.previewJobId, machineLink(app));
  if (m.switchToMachineView) app.view.activeView = 2;
  // Shown after the job has been posted, as this is a notice and not a refusal.
  if (!m.livePreviewError.empty())
    showStatus(app, "Running without the live preview: " + m.livePreviewError);
  app.redrawRequest = true;
}

void toggleCheckMode(AppState& app) {
  if (app.machine.controller.conn != csConnected) return;
  // "$C" resets GRBL, which would drop the running job.
  if (jobInProgress(app.machine.controller.job)) {
    showStatus(app, "Check mode cannot change while a job runs");
    return;
  }
  // Posts the command and leaves controller.checkMode as it is here.
  postGcode("$C", machineLink(app));
  app.redrawRequest = true;
}

}  // namespace torlen
