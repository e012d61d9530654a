#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/compress/zip.h"
#include "machine/machinejob/machinejob.h"
#include "post/readback/gcode_header.h"
#include "toolpaths/motion/motion.h"

namespace torlen {

// Saved jobs, program files and resuming: the .torlenjob archive, the job file worker that
// writes and reads it, opens G-code programs and builds resume programs off the UI thread, and
// the UI side that posts its requests and applies its results.

struct AppState;
struct JobSetup;

// ---- Text written into G-code comments ----

// The text made safe inside a "( ... )" comment: "(" becomes "[", ")" becomes "]", control bytes
// (below 0x20, and 0x7f) become blanks. A ")" or a line feed would otherwise end the comment and
// send what follows as code.
std::string commentSafeText(std::string_view text);

// ---- The saved job file ----

inline constexpr std::int64_t kMaxStockCells = std::int64_t{64} << 20;
inline constexpr std::int64_t kMaxProgramBytes = std::int64_t{1} << 30;

// What a save writes: the archive entries with their deflate levels, the job.json object with
// "lines" added (compact text) and the resume line.
struct SavedJobFiles {
  std::vector<ZipEntry> files;
  std::vector<int> levels;
  std::string jobJsonWithLines;
  std::int64_t resumeIndex = 0;
  std::int64_t total = 0;
};

// The entries of a save: job.json and program.gcode, and the three stock entries when the stock
// has cells. resumeIndex is clamped to 0 .. total - 1; pause points are written "M0 (<message>)"
// with the message made comment-safe.
SavedJobFiles savedJobFiles(const MachineJob& job, std::int64_t resumeIndex,
                            const std::string& savedAt, const JobSetup& setup,
                            const StockSnapshot& stock);

struct SavedJobRead {
  std::string jobJson;
  std::string programText;
  StockSnapshot stock;        // empty without a usable stock
  bool stockDropped = false;  // stock entries were there but could not be used
};

// The entries of an archive read back: ValueError "not a saved job" without job.json or
// program.gcode (or with one empty); stock.json's JSON errors. A stock whose sizes overflow or
// pass kMaxStockCells, whose heights are not exactly 4 bytes a cell, whose colours are short, or
// whose cell, zTop or zBottom is not finite (or a cell not positive) is dropped.
SavedJobRead readSavedJobEntries(const std::vector<ZipEntry>& entries);

inline constexpr std::string_view kStockDroppedText =
    "The saved stock was unreadable and was left out";

// ---- Resume programs ----

struct ResumeProgram {
  std::vector<std::string> lines;
  std::int64_t resumeLine = 0;  // the number of preamble lines
};

// The resume program of a saved job's description (job.json's object with "lines", as JSON
// text): a preamble that restores the modal state at "resumeIndex" (units, distance, plane, work
// offset, feed mode, spindle, coolant, feed), lifts to the stock top + safeZ (the saved job's
// thickness above the bed when its Z zero is the bed), goes over the point and feeds down to it,
// then the saved program from that line on. Raises the JSON reader's errors.
ResumeProgram buildResumeProgram(std::string_view savedJson, double safeZ);

// ---- The job file worker ----

enum FileJobKind : std::uint8_t {
  fjNone = 0,
  fjSaveJob = 1,
  fjLoadJob = 2,
  fjResume = 3,
  fjOpenProgram = 4
};

enum FileJobPhase : std::int64_t {
  fpStarted = 0,
  fpResumeProgram = 1,
  fpLines = 2,
  fpMotion = 3,
};

struct FileJobRequest {
  FileJobKind kind = fjNone;
  std::string path;
  std::vector<ZipEntry> files;  // save
  std::vector<int> levels;      // save, parallel to files
  std::string jobJson;          // resume: the description with "lines"
  double safeZ = 0;
  double rapidRate = 3000;
  MotionLimits limits;
  bool pauseOnToolChange = true;
  bool grblHal = false;
  bool stripComments = true;
  std::string toolsJson;        // the tool library, a compact JSON array
  std::string defaultToolJson;  // compact JSON object
  std::string toolMapJson;      // [[number, tool], ...]; empty for none
  std::string displayName;
};

struct FileJobResult {
  std::string error;
  std::string jobJson;      // load
  std::string programText;  // load
  StockSnapshot stock;      // load
  bool stockDropped = false;
  MachineJob machineJob;  // resume, open
};

// Runs one request as the worker does; every error ends up in the result's error text.
FileJobResult runFileJobRequest(const FileJobRequest& request);

// Posts the request; false with "Still <label in lower case>; please wait" while another runs.
bool postFileJob(AppState& app, FileJobRequest request, const std::string& label);
bool fileJobBusy(const AppState& app);
// Saves the paused job to the path (false without a message when no job is paused). The job is
// stopped only once the file is written; a failed save leaves it paused.
bool saveMachineJob(AppState& app, const std::string& path);
// Refused while a job runs or is paused: "Stop the job before opening another".
bool loadSavedJob(AppState& app, const std::string& path);
bool openProgramFile(AppState& app, const std::string& path, bool takeStock);
// A .torlenjob (any case) through loadSavedJob, anything else through openProgramFile.
bool openMachineFile(AppState& app, const std::string& path);
FileJobRequest makeProgramRequest(AppState& app, FileJobKind kind, const std::string& path,
                                  const std::string& displayName);
// The program line to resume at. Without the preview following the machine it is the first
// line not acknowledged, backed off by the planner depth: an acknowledged line may still wait
// in the controller's planner.
std::int64_t resumeLineIndex(AppState& app);
// The planner's block count from the controller's [OPT:] report; 15 before the report came.
std::int64_t plannerDepth(const AppState& app);
inline constexpr std::int64_t kDefaultPlannerDepth = 15;
// Lets the request in progress finish, then stops and joins the worker; the shell's shutdown.
void stopFileWorker(AppState& app);

// ---- Resuming and loading ----

bool prepareResume(AppState& app);
// "<job name>.torlenjob", the name made file-name-safe.
std::string savedJobDefaultName(const AppState& app);
// The toolpath names of the saved job's description, read once per saved job.
const std::vector<std::string>& savedToolpathNames(AppState& app);
// The progress of the request in progress for the Machine panel.
std::pair<double, std::string> fileJobStatus(const AppState& app);
// Once a frame from the run-state monitor: applies a finished request.
void applyFileJobResult(AppState& app);

FittedStock stockFromProgram(AppState& app);
std::string stockGuessSource(const FittedStock& guess);
std::string stockGuessText(const AppState& app, const FittedStock& guess);
void applyStockGuess(AppState& app, const FittedStock& guess, bool undoable);
std::string stockNoteAfterLoad(AppState& app);
// The stock note while the job setup's stock is still the one it was made for.
std::string currentStockNote(const AppState& app);
// "Fit stock to program": false without a message when nothing can be guessed.
bool fitStockToProgram(AppState& app);
// Width, height and thickness, origin and Z-zero names joined with "|".
std::string stockKey(const JobSetup& job);

}  // namespace torlen
