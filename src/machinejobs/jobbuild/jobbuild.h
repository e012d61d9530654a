#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/grblprotocol/grblprotocol.h"
#include "machine/machinejob/machinejob.h"
#include "post/gcode_output.h"
#include "post/output_options.h"
#include "toolpaths/motion/motion.h"

namespace torlen {

// Job building: the chosen toolpaths through the selected post into a MachineJob with pause
// points at tool changes, on a long-lived worker thread. The worker owns what it builds: tools
// and parameters cross as JSON text and toolpaths as ToolpathCopy values.

struct AppState;

// A toolpath that another thread may own.
struct ToolpathCopy {
  std::int64_t id = 0;
  std::string name;
  std::string opKind;
  std::string toolJson;  // compact JSON text; empty without a tool
  std::vector<Move> moves;
  double safeZ = 0, homeX = 0, homeY = 0, homeZ = 0;
  std::string paramsJson;  // compact JSON text; empty for none
  double seconds = 0;
};

struct JobBuildRequest {
  std::string postPath;
  std::string postsFolder;
  std::vector<ToolpathCopy> toolpaths;
  OutputJob outputJob;
  OutputOptions options;
  bool stripComments = true;
  bool pauseOnToolChange = true;
  bool keepM6 = false;  // the connected controller runs grblHAL
  double rapidRate = 3000;
  MotionLimits limits;
  std::string name;
  std::vector<AvoidArea> avoidAreas;
};

ToolpathCopy copyToolpathForWorker(const Toolpath& toolpath);
// A toolpath of the worker's own made from the copy; ValueError for unreadable tool JSON.
ToolpathPtr toolpathFromCopy(const ToolpathCopy& copy);

// A machine job runs "One file per tool" as "Pause for a manual change", probing after each
// change when it probes at the start.
OutputOptions machineJobOptions(OutputOptions options);

// The program line at which the tool change of the segment waits: its first program pause;
// else -1 when pauseOnToolChange is off and the M6 word stays; else its first line with M6,
// else its first line.
std::int64_t holdLineFor(const std::vector<std::string>& lines, const OutputSegment& segment,
                         bool pauseOnToolChange, bool keepM6);
// Fills the job's lines and toolChanges from the program lines, the line map and the toolpaths.
void makeJobLines(MachineJob& job, std::vector<std::string> lines,
                  const std::vector<OutputSegment>& segments,
                  const std::vector<ToolpathPtr>& toolpaths, bool stripComments,
                  bool pauseOnToolChange, bool keepM6);
// Fills program, programLines, bounds, cutBounds, seconds and lineSeconds.
void indexMachineJob(MachineJob& job, double rapidRate, const MotionLimits& limits);
// The program text cut at line feeds, CR LF read as one; a final line feed gives an empty line.
std::vector<std::string> splitProgramText(std::string_view text);

// Where a build stands, as the worker steps it and the progress bar reads it.
enum JobBuildPhase : std::uint8_t {
  jbStarting = 0,
  jbPosting = 1,
  jbPreparingLines = 2,
  jbEstimating = 3,
  jbDone = 4,
};

// The whole build of one request, as the worker runs it, stepping the phase from jbPosting to
// jbEstimating when given; raises what the post or the tool JSON raise (the job is then partly
// built).
void buildJobFromRequest(const JobBuildRequest& request, MachineJob& job,
                         std::atomic<JobBuildPhase>* phase = nullptr);

// The toolpaths a job runs: the current ones that are enabled and have moves, then by the run
// choice (the visible ones, the selected one, or all), in document order.
std::vector<ToolpathPtr> runToolpaths(const AppState& app);

// "Build job from toolpaths": posts a build to the worker (a post without a file is built at
// once). Refused while a build is under way or a job is active. False with the reason in the
// status line when nothing was built or posted.
bool buildMachineJob(AppState& app);
// The same build on the UI thread; true when the new job was installed.
bool buildMachineJobNow(AppState& app);
// The request for the toolpaths of the state (the output job and options given).
JobBuildRequest makeJobBuildRequest(AppState& app, const std::vector<ToolpathPtr>& toolpaths,
                                    OutputJob outputJob, OutputOptions options);
// Hands a request to the worker, starting it on first use; false when it cannot start.
bool postJobBuild(AppState& app, JobBuildRequest request, std::string_view postName);
// The monitor's pick-up of a finished build. A build that finishes while a job is active waits
// for it to end, so the link never streams one job while the state shows another.
void takeBuiltJob(AppState& app);
// Makes the job the current one with its stock, with "Job ready: <lines> lines, <n>
// toolpath(s)".
void installBuiltJob(AppState& app, MachineJob job, StockSnapshot stock);
// The stock a job of these toolpaths starts from: in a two-sided job whose toolpaths are all for
// the bottom side, what the top side's toolpaths leave; otherwise (or when that cannot be
// simulated) no stock.
StockSnapshot runStockSnapshot(AppState& app, const std::vector<ToolpathPtr>& toolpaths);
// The progress of the build under way, 0.05 "starting" to 1 "done".
std::pair<double, std::string> jobBuildProgress(const AppState& app);
// Stops the worker and joins it; the shell's shutdown calls it before the state goes.
void stopJobBuilder(AppState& app);

// ---- Start checks ----

struct SoftLimitCheck {
  bool applies = false;  // the travel box is valid and the job has moves
  bool inside = true;    // inside the travel, or the check does not apply
  std::string message;   // for the Run tab; empty when the check does not apply
};

// "Start": nothing unless connected with a program and no job Running, Paused or Stopping. Then
// refused, in this order, with one status line: tools to pick, a machine not Idle (Check with
// check mode on), the soft limits, an avoid area on the way to the home position. A preview that
// cannot be built leaves the job running without its live cut ("Running without the live
// preview: <reason>").
void startMachineJob(AppState& app);
// Empty when the reported state lets a job start: Idle, or Check with check mode on. Otherwise
// the alarm text, "Still moving; please wait" (Jog, Run, Home) or "Not started: the machine is
// <state in lower case>".
std::string startStateRefusal(MachineState state, bool checkMode);
// The labels ("T3", "the first") of the tools of an opened program still to be picked.
std::vector<std::string> pendingToolPicks(const AppState& app);
// Toolpath i of the current job has a move that is not rapid.
bool toolpathCuts(const AppState& app, std::int64_t i);
// The user's assignment for the number (also the tool in the spindle at the start, -1), else
// the first library tool with it; -1 for none.
std::int64_t libraryIndexOfTool(const AppState& app, std::int64_t number);
// The distinct tool numbers that cut in an opened program without a saved-job description, in
// order; -1 for the tool in the spindle at the start.
std::vector<std::int64_t> programToolNumbers(const AppState& app);
// A toolpath of the number still waits for its tool.
bool programToolPending(const AppState& app, std::int64_t number);
// Gives every toolpath of the program tool number the library tool (none: -1, which makes them
// wait again), keeps the pick for the next opening of the file and has the preview rebuilt.
// Refused while a job is active.
void pickProgramTool(AppState& app, std::int64_t number, std::int64_t libraryIndex);
SoftLimitCheck checkSoftLimits(AppState& app);
// Why the move from the tool to the home position would cross an avoid area; else empty.
std::string checkStartPath(AppState& app);
// "$C" while connected; refused while a job runs ("Check mode cannot change while a job runs"),
// as it resets the controller.
void toggleCheckMode(AppState& app);

}  // namespace torlen
