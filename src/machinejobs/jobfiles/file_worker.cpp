/*
 * Runs slow job-file work on one background thread: writing and reading saved jobs, opening
 * programs, and building the program that resumes a stopped job. The UI side fills a request with
 * copies of the settings and tools it needs, and postFileJob puts it in the worker's slot. The
 * worker passes it to runFileJobRequest, which turns exceptions into an error text, and leaves a
 * result for takeFileJobResult to hand back. One request is in flight at a time: fileJobKind stays
 * set from the post until the result is taken, and further posts are refused meanwhile.
 */
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "base/date_text.h"
#include "base/errors.h"
#include "base/file_io.h"
#include "base/json_parse.h"
#include "base/worker_slots.h"
#include "document/sheets.h"
#include "machinejobs/jobfiles/jobfiles_steps.h"
#include "machinejobs/jobfiles/program_analysis.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/machineview/machineview.h"
#include "simulation/stock/stock.h"
#include "state/app_state.h"
#include "state/toolpathform/time_estimate.h"
#include "tools/tool_json.h"
#include "ui/core/context.h"

namespace torlen {

// The one slot between the UI thread and the worker. The thread's lock guards the request slot
// and the result; progress and the ready flag are atomics written without it.
struct FileJobWorker {
  WorkerThread thread;
  JobSlot<FileJobRequest> request;
  FileJobResult result;
  std::atomic<bool> resultReady{false};
  // progressTotal starts at 1 and is kept at 1 or more, because the progress display divides by
  // it.
  std::atomic<std::int64_t> progressDone{0}, progressTotal{1}, progressPhase{fpStarted};

  FileJobWorker() = default;
  // The running thread holds a reference to this object, so it has to stay at one address.
  FileJobWorker(const FileJobWorker&) = delete;
  FileJobWorker& operator=(const FileJobWorker&) = delete;
  // The thread must end before the members go: result and request are destroyed ahead of thread,
  // and a running worker still uses them.
  ~FileJobWorker() { stop(); }

  // The request in progress, and one still waiting, are finished first: a save is never cut
  // off. A later post starts the worker again.
  void stop() { thread.stop({}); }
};

namespace {

// Set by runFileWorker for its own thread and null on others, so the progress functions need no
// worker argument and do nothing when a request is run directly on another thread.
thread_local FileJobWorker* tFileWorker = nullptr;

void fileJobProgress(std::int64_t done, std::int64_t total) {
  if (!tFileWorker) return;
  tFileWorker->progressDone.store(done);
  tFileWorker->progressTotal.store(std::max<std::int64_t>(total, 1));
}

// Passes the count on, then moves the phase to fpMotion once done reaches total. The count is
// stored first, so the display sees a full line count before the phase changes. A report of 0 of 0
// changes the phase too.
void lineProgress(std::int64_t done, std::int64_t total) {
  fileJobProgress(done, total);
  if (tFileWorker && done >= total) tFileWorker->progressPhase.store(fpMotion);
}

void setFilePhase(FileJobPhase phase) {
  if (tFileWorker) tFileWorker->progressPhase.store(phase);
}

// Sleeps until a request is posted or the thread is told to quit, takes the request out of the
// slot, runs it and publishes the result, then waits again.
void runFileWorker(FileJobWorker& worker) {
  tFileWorker = &worker;
  for (;;) {
    FileJobRequest request;
    {
      std::unique_lock lock(worker.thread.lock);
      worker.thread.wake.wait(lock,
                              [&] { return worker.request.pending || worker.thread.quitting(); });
      // Pending is tested rather than quitting, so a request posted just before the stop is still
      // run; the loop ends only when the slot is empty.
      if (!worker.request.pending) return;
      request = std::exchange(worker.request.job, FileJobRequest{});
      worker.request.pending = false;
    }
    // Runs without the lock, which the UI thread needs for posting and for taking results; a long
    // load would otherwise freeze it.
    FileJobResult result = runFileJobRequest(request);
    {
      std::lock_guard lock(worker.thread.lock);
      worker.result = std::move(result);
    }
    // The flag goes up only after the result is in place, since takeFileJobResult moves the result
    // out as soon as it sees the flag.
    worker.resultReady.store(true);
  }
}

std::string fileNameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Changes ASCII letters only, so the bytes of UTF-8 names pass through unharmed. It serves both
// the busy message, where a label such as "Saving" lands mid-sentence, and the comparison of file
// extensions.
std::string labelLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

nlohmann::ordered_json parseArrayText(const std::string& text, const char* what) {
  nlohmann::ordered_json node = parseJson(text);
  if (!node.is_array()) throw ValueError(std::string(what) + " is not a JSON array");
  return node;
}

// An empty text stands for the same 6 mm end mill that makeProgramRequest sends as its default.
ToolPtr toolOfText(const std::string& text) {
  if (text.empty()) return newTool("End Mill 6mm", tkEndMill, 6);
  return toolFromJson(parseJson(text));
}

// Turns the request's JSON texts back into tools and analyses the program with them. The input
// comes by value because a resume has already filled its saved tools and line tools, while a plain
// open passes an empty one; the fields set here are the ones both share.
void openProgramText(const FileJobRequest& request, const std::string& text,
                     ProgramAnalysisInput input, FileJobResult& result) {
  setFilePhase(fpLines);
  for (const auto& node :
       parseArrayText(request.toolsJson.empty() ? "[]" : request.toolsJson, "the tool library"))
    input.library.push_back(toolFromJson(node));
  input.defaultTool = toolOfText(request.defaultToolJson);
  if (!request.toolMapJson.empty()) {
    for (const auto& pair : parseArrayText(request.toolMapJson, "the tool map")) {
      // The map is a list of pairs, tool number then tool, as in [[3,{...}],[5,{...}]]. An entry
      // of another shape is skipped, and a number that is not an integer counts as 0.
      if (!pair.is_array() || pair.size() != 2) continue;
      const std::int64_t number = pair[0].is_number_integer() ? pair[0].get<std::int64_t>() : 0;
      input.toolMap.emplace_back(number, toolFromJson(pair[1]));
    }
  }
  input.displayName = request.displayName;
  input.path = request.path;
  input.stripComments = request.stripComments;
  input.pauseOnToolChange = request.pauseOnToolChange;
  input.grblHal = request.grblHal;
  input.rapidRate = request.rapidRate;
  input.limits = request.limits;
  result.machineJob = analyseProgram(text, input, lineProgress);
}

}  // namespace

// Carries a saved job's tools, toolpath names and tool per line over to the resume program, which
// begins with preambleLines new lines and goes on from the saved line r. Missing tools leave the
// input untouched, but tools without lineTools is an error.
void readSavedToolKeys(const nlohmann::ordered_json& saved, std::int64_t preambleLines,
                       ProgramAnalysisInput& input) {
  if (!saved.is_object()) return;
  auto tools = saved.find("tools");
  if (tools == saved.end() || !tools->is_array()) return;
  // An entry that is not an object still takes a place as a null tool, because lineTools refers to
  // tools by position.
  for (const auto& node : *tools)
    input.savedTools.push_back(node.is_object() ? toolFromJson(node) : ToolPtr());
  if (auto names = saved.find("toolpathNames"); names != saved.end() && names->is_array())
    for (const auto& name : *names)
      input.savedNames.push_back(name.is_string() ? name.get<std::string>() : std::string());
  auto lineTools = saved.find("lineTools");
  if (lineTools == saved.end()) throw KeyError("key not found: lineTools");
  if (!lineTools->is_array()) return;
  const auto toolCount = static_cast<std::int64_t>(input.savedTools.size());
  std::vector<std::int64_t> values;
  values.reserve(lineTools->size());
  for (const auto& v : *lineTools) {
    const std::int64_t t = v.is_number_integer() ? v.get<std::int64_t>() : 0;
    // Indexes outside the tool list become -1, the value for no tool, so later lookups stay in
    // range.
    values.push_back(t >= -1 && t < toolCount ? t : -1);
  }
  std::int64_t r = 0;
  if (auto index = saved.find("resumeIndex"); index != saved.end() && index->is_number_integer())
    r = index->get<std::int64_t>();
  // An index equal to the line count is allowed and means nothing is left to run; first is then -1
  // and no saved lines are appended.
  r = std::clamp<std::int64_t>(r, 0, static_cast<std::int64_t>(values.size()));
  const std::int64_t first = r < static_cast<std::int64_t>(values.size()) ? values[r] : -1;
  // The preamble takes the tool of the first resumed line. With lineTools 0,0,1,1, r = 2 and three
  // preamble lines, the result is 1,1,1 followed by 1,1: one entry for each line of the new
  // program.
  input.savedLineTools.assign(static_cast<std::size_t>(preambleLines), first);
  input.savedLineTools.insert(input.savedLineTools.end(), values.begin() + r, values.end());
}

namespace {

std::string readProgramFile(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // The size is checked before reading so that a huge file is not pulled into memory. If the size
  // cannot be read, the attempt goes on and readWholeTextFile deals with the file. The message
  // starts with "Cannot open ", which applyTakenFileJobResult looks for so as not to add a second
  // prefix.
  if (!ec && size > static_cast<std::uintmax_t>(kMaxProgramBytes))
    throw ValueError("Cannot open " + fileNameOf(path) + ": the file is larger than 1 GiB");
  return readWholeTextFile(path);
}

void runRequestKind(const FileJobRequest& request, FileJobResult& result) {
  switch (request.kind) {
    case fjSaveJob:
      writeZipFile(request.path, request.files, 6, request.levels, fileJobProgress);
      break;
    case fjLoadJob: {
      SavedJobRead read = readSavedJobEntries(unzipFile(request.path, fileJobProgress));
      result.jobJson = std::move(read.jobJson);
      result.programText = std::move(read.programText);
      result.stock = std::move(read.stock);
      result.stockDropped = read.stockDropped;
      break;
    }
    case fjResume: {
      setFilePhase(fpResumeProgram);
      const ResumeProgram resume = buildResumeProgram(request.jobJson, request.safeZ);
      std::string text;
      for (const std::string& line : resume.lines) {
        text += line;
        text += '\n';
      }
      // A crash mid-write must leave no half program that could be run later.
      writeFileAtomic(request.path, text);
      ProgramAnalysisInput input;
      readSavedToolKeys(parseJson(request.jobJson), resume.resumeLine, input);
      // The text just written is analysed from memory, so the lines match resume.resumeLine, by
      // which the saved tools were shifted.
      openProgramText(request, text, std::move(input), result);
      break;
    }
    case fjOpenProgram:
      openProgramText(request, readProgramFile(request.path), {}, result);
      break;
    case fjNone:
      break;
  }
}

// The index in program of entry k of lines.
std::int64_t programIndexOfEntry(const MachineJob& job, std::int64_t k) {
  // Entries with empty text have no place in program and are not counted: for the entries "G21",
  // "" and "G0 X1", k = 2 gives 1. A k past the end gives the program's size, one beyond its last
  // index.
  if (job.lines.empty() || k >= static_cast<std::int64_t>(job.lines.size()))
    return static_cast<std::int64_t>(job.program.size());
  std::int64_t count = 0;
  for (std::int64_t i = 0; i < k; ++i)
    count += !job.lines[static_cast<std::size_t>(i)].text.empty();
  return count;
}

double workerUiClock(const AppState& app) { return app.ui ? app.ui->time : 0; }

bool refuseMidJob(AppState& app) {
  if (!jobActive(app)) return false;
  showStatus(app, "Stop the job before opening another");
  return true;
}

}  // namespace

// The result is reset on failure so that no half-filled job is left beside the error. bad_alloc
// needs its own handler ahead of std::exception, from which it derives.
FileJobResult runFileJobRequest(const FileJobRequest& request) {
  FileJobResult result;
  try {
    runRequestKind(request, result);
  } catch (const std::bad_alloc&) {
    result = {};
    result.error = "out of memory";
  } catch (const std::exception& failure) {
    result = {};
    result.error = failure.what();
    // A failure is recognised by a non-empty error, so an exception without a message still needs
    // some text.
    if (result.error.empty()) result.error = "unknown error";
  }
  return result;
}

bool postFileJob(AppState& app, FileJobRequest request, const std::string& label) {
  MachineSideState& m = app.machine;
  if (m.fileJobKind != fjNone) {
    showStatus(app, "Still " + labelLower(m.fileJobLabel) + "; please wait");
    return false;
  }
  if (!m.fileWorker) m.fileWorker = std::make_shared<FileJobWorker>();
  FileJobWorker& worker = *m.fileWorker;
  try {
    // Starting the thread comes before any state changes: if it fails, fileJobKind is still fjNone
    // and a later post can try again.
    worker.thread.start([&worker] { runFileWorker(worker); });
  } catch (const std::system_error& failure) {
    showStatus(app, std::string("Could not start the job file worker: ") + failure.what());
    return false;
  }
  // Taking a result leaves the ready flag up, so it is lowered here. Otherwise the UI would take
  // an empty result as the answer to this request.
  worker.resultReady.store(false);
  worker.progressPhase.store(fpStarted);
  worker.progressDone.store(0);
  worker.progressTotal.store(1);
  // Kind and path are copied before the request is moved into the slot below.
  m.fileJobKind = request.kind;
  m.fileJobLabel = label;
  m.fileJobPath = request.path;
  m.fileJobPostedAt = workerUiClock(app);
  {
    std::lock_guard lock(worker.thread.lock);
    worker.request.job = std::move(request);
    worker.request.pending = true;
  }
  worker.thread.wake.notify_one();
  showStatus(app, label + "...");
  app.redrawRequest = true;
  return true;
}

bool fileJobBusy(const AppState& app) { return app.machine.fileJobKind != fjNone; }

// Reads the planner size from the controller's option tag, the number after the first comma:
// "OPT:VL,15,128" gives 15. The limit on blocks stops the digits before the value can overflow. A
// tag without a usable number falls back to kDefaultPlannerDepth.
std::int64_t plannerDepth(const AppState& app) {
  for (const std::string& tag : app.machine.controller.info) {
    if (!tag.starts_with("OPT:")) continue;
    const std::size_t comma = tag.find(',');
    if (comma == std::string::npos) break;
    std::int64_t blocks = 0;
    std::size_t i = comma + 1;
    for (; i < tag.size() && tag[i] >= '0' && tag[i] <= '9' && blocks < 100000; ++i)
      blocks = blocks * 10 + (tag[i] - '0');
    if (i > comma + 1 && blocks > 0) return blocks;
    break;
  }
  return kDefaultPlannerDepth;
}

// Gives the index in program at which a resume should begin. The line the live view follows wins
// when there is one; otherwise the count of acknowledged lines is used.
std::int64_t resumeLineIndex(AppState& app) {
  const MachineJob& job = app.machine.machineJob;
  const std::int64_t followed = liveCutLine(app);
  if (followed >= 0 && followed < static_cast<std::int64_t>(job.lines.size()))
    return programIndexOfEntry(job, followed);
  if (job.programLines.empty()) return 0;
  // An "ok" means a line was planned, not run: while the machine holds, the last planner-depth
  // lines acknowledged may never have moved, so the resume repeats them rather than skip them.
  // An idle machine has run everything it acknowledged.
  std::int64_t acked = app.machine.controller.jobAcked;
  // With 120 lines acknowledged and a depth of 15, a held machine resumes from entry 105 of
  // programLines. Early in a job the difference can be negative, and the clamp brings it back to
  // 0.
  if (app.machine.controller.status.state != msIdle) acked -= plannerDepth(app);
  const auto last = static_cast<std::int64_t>(job.programLines.size()) - 1;
  const std::int64_t a = std::clamp<std::int64_t>(acked, 0, last);
  return programIndexOfEntry(job, job.programLines[static_cast<std::size_t>(a)]);
}

bool saveMachineJob(AppState& app, const std::string& path) {
  MachineSideState& m = app.machine;
  if (m.controller.job != jsPaused || m.machineJob.program.empty()) return false;
  // Tested here as well as in postFileJob, before the stock heights and colours are read out for
  // nothing.
  if (m.fileJobKind != fjNone) {
    showStatus(app, "Still " + labelLower(m.fileJobLabel) + "; please wait");
    return false;
  }
  const MachineJob& job = m.machineJob;
  StockSnapshot stock;
  // Without a finished preview the snapshot stays empty, and the job is saved without its cut
  // stock.
  if (StockSimObject* sim = jobPreviewSim(app); sim && m.jobPreviewReady) {
    stock.width = sim->cols;
    stock.height = sim->rows;
    stock.heights = readSimHeights(*sim);
    stock.colours = readSimColours(*sim);
    stock.cell = sim->cell;
    stock.zTop = sim->zTop;
    stock.zBottom = sim->zBottom;
  }
  const JobSetup setup = app.doc ? baseJobSetup(*app.doc) : defaultJobSetup();
  SavedJobFiles files =
      savedJobFiles(job, resumeLineIndex(app), formatMinuteStamp(dateTimeNow()), setup, stock);
  FileJobRequest request;
  request.kind = fjSaveJob;
  request.path = path;
  request.files = std::move(files.files);
  request.levels = std::move(files.levels);
  // The pending fields are set only after the post is accepted, and applySave uses them once the
  // file is written.
  if (!postFileJob(app, std::move(request), "Saving " + fileNameOf(path))) return false;
  // The controller stops only once the file is written, so a failed save loses nothing.
  m.pendingSaveJson = std::move(files.jobJsonWithLines);
  m.pendingSaveLine = files.resumeIndex;
  m.pendingSaveTotal = files.total;
  m.pendingSaveStock = std::move(stock);
  showStatus(app, "Saving " + fileNameOf(path) + " at line " +
                      std::to_string(files.resumeIndex + 1) + " of " + std::to_string(files.total) +
                      "; the job stays paused until it is written...");
  return true;
}

bool loadSavedJob(AppState& app, const std::string& path) {
  if (refuseMidJob(app)) return false;
  FileJobRequest request;
  request.kind = fjLoadJob;
  request.path = path;
  return postFileJob(app, std::move(request), "Loading " + fileNameOf(path));
}

FileJobRequest makeProgramRequest(AppState& app, FileJobKind kind, const std::string& path,
                                  const std::string& displayName) {
  const MachineProfile profile = currentMachineProfile(app);
  FileJobRequest request;
  request.kind = kind;
  request.path = path;
  request.displayName = displayName;
  request.safeZ = profile.safeZ;
  request.rapidRate = app.settings.rapidRate;
  request.limits = currentMotionLimits(app);
  request.pauseOnToolChange = profile.pauseOnToolChange;
  request.stripComments = profile.stripComments;
  // The firmware value counts only while connected.
  request.grblHal =
      app.machine.controller.conn == csConnected && app.machine.controller.firmware == fwGrblHal;
  // The tools travel as JSON text, so the worker shares no tool objects with the UI thread. A
  // length above 1 means a tool already follows the bracket, so a comma is due.
  std::string tools = "[";
  for (const ToolPtr& tool : app.tools) {
    if (!tool) continue;
    if (tools.size() > 1) tools += ',';
    tools += toolJsonText(*tool);
  }
  request.toolsJson = tools + "]";
  request.defaultToolJson = toolJsonText(*newTool("End Mill 6mm", tkEndMill, 6));
  return request;
}

bool openProgramFile(AppState& app, const std::string& path, bool takeStock) {
  if (refuseMidJob(app)) return false;
  MachineSideState& m = app.machine;
  // Assignments of program tool numbers to library tools belong to one program; reopening the same
  // path keeps them.
  if (path != m.lastProgramPath) m.toolAssignments.clear();
  FileJobRequest request = makeProgramRequest(app, fjOpenProgram, path, fileNameOf(path));
  std::string map;
  for (const auto& [number, index] : m.toolAssignments) {
    // An assignment holds an index into app.tools, which may have shrunk since; one that no longer
    // points at a tool is left out.
    if (index < 0 || index >= static_cast<std::int64_t>(app.tools.size()) || !app.tools[index])
      continue;
    map += (map.empty() ? "[[" : ",[") + std::to_string(number) + "," +
           toolJsonText(*app.tools[static_cast<std::size_t>(index)]) + "]";
  }
  if (!map.empty()) request.toolMapJson = map + "]";
  if (!postFileJob(app, std::move(request), "Loading " + fileNameOf(path))) return false;
  m.lastProgramPath = path;
  m.jobSourceChoice = 1;
  // applyProgramLoad reads this flag to decide whether the project's stock is compared with or
  // fitted to the program.
  m.stockCheckPending = takeStock;
  return true;
}

bool openMachineFile(AppState& app, const std::string& path) {
  const std::size_t dot = path.rfind('.');
  // The extension is compared in lower case, so "Part.TORLENJOB" is also loaded as a saved job;
  // other names are opened as programs.
  const std::string extension = dot == std::string::npos ? "" : labelLower(path.substr(dot));
  if (extension == ".torlenjob") return loadSavedJob(app, path);
  return openProgramFile(app, path, true);
}

void stopFileWorker(AppState& app) {
  if (app.machine.fileWorker) app.machine.fileWorker->stop();
}

// The worker's slot as the UI side picks it up.
bool takeFileJobResult(AppState& app, FileJobResult& result) {
  FileJobWorker* worker = app.machine.fileWorker.get();
  if (!worker || !worker->resultReady.load()) return false;
  // The flag was checked without the lock, so a frame with nothing to collect does not wait on the
  // worker.
  std::lock_guard lock(worker->thread.lock);
  result = std::exchange(worker->result, FileJobResult{});
  return true;
}

std::array<std::int64_t, 3> fileJobProgressValues(const AppState& app) {
  const FileJobWorker* worker = app.machine.fileWorker.get();
  if (!worker) return {0, 1, fpStarted};
  // The three values are loaded one by one and may come from slightly different moments, which is
  // good enough for a progress bar.
  return {worker->progressDone.load(), worker->progressTotal.load(), worker->progressPhase.load()};
}

bool fileJobResultWaiting(const AppState& app) {
  const FileJobWorker* worker = app.machine.fileWorker.get();
  return worker && worker->resultReady.load();
}

}  // namespace torlen
