// The job file worker's thread with the run-state monitor picking up its results; archives made
// by the program's zip writer and damaged on purpose.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "document/document.h"
#include "document/sheets.h"
#include "machinejobs/jobbuild/jobbuild.h"
#include "machinejobs/jobfiles/jobfiles.h"
#include "machinejobs/jobfiles/jobfiles_steps.h"
#include "machinejobs/machinejobs_rig.h"
#include "state/app_state.h"
#include "support/error_text.h"
#include "toolpaths/toolpath.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using test::MachineRig;

// Six lines without empty ones or pause points, so a line's index in the program is also its index
// in job.lines, and programLines simply counts from 0 to 5.
MachineJob workerTestJob() {
  MachineJob job;
  job.name = "panel";
  job.lines = {{"G21 G90", -1},     {"G0 Z5", -1},  {"G1 Z-1 F300", -1},
               {"G1 X10 F900", -1}, {"G1 Y10", -1}, {"M5", -1}};
  for (std::size_t i = 0; i < job.lines.size(); ++i) {
    job.program.push_back(job.lines[i].text);
    job.programLines.push_back(static_cast<std::int64_t>(i));
  }
  return job;
}

// Frames until the worker's request is applied.
bool untilIdle(MachineRig& rig) {
  return rig.framesUntil([&] { return !fileJobBusy(rig.app); });
}

// The two entries that make up a saved job: its description as JSON and its program as text.
// Writing them directly lets a test give contents that the program itself would not save.
void writeArchive(const std::filesystem::path& path, const std::string& job,
                  const std::string& program) {
  writeZipFile(path,
               {{"job.json", Bytes(job.begin(), job.end())},
                {"program.gcode", Bytes(program.begin(), program.end())}},
               6);
}

TEST(FileWorker, SecondRequestIsRefusedWithTheLabelInLowerCase) {
  MachineRig rig;
  FileJobRequest request;
  request.kind = fjLoadJob;
  // The file need not exist: the request is accepted first, and the failed read is reported later.
  request.path = (rig.dir / "missing.torlenjob").string();
  ASSERT_TRUE(postFileJob(rig.app, request, "Saving Big.TorlenJob"));
  // No frame has run yet, so the first request still holds the worker. The refusal names the label
  // of that request, not of the new one.
  EXPECT_FALSE(postFileJob(rig.app, request, "Loading other"));
  EXPECT_EQ(rig.app.statusMessage, "Still saving big.torlenjob; please wait");
  EXPECT_TRUE(untilIdle(rig));
  EXPECT_TRUE(rig.messages.back().starts_with("Cannot open missing.torlenjob: "))
      << rig.messages.back();
}

TEST(FileWorker, StoppingTheWorkerFinishesTheSaveUnderWay) {
  MachineRig rig;
  rig.app.doc = newDocument();
  MachineJob job = workerTestJob();
  // Makes the save long enough that it is likely to be still going when the worker is stopped.
  for (int i = 0; i < 50000; ++i) {
    job.lines.push_back({"G1 X" + std::to_string(i % 97) + " Y" + std::to_string(i), -1});
    job.program.push_back(job.lines.back().text);
    // The line was pushed just before, so its index is the size less one.
    job.programLines.push_back(static_cast<std::int64_t>(job.lines.size()) - 1);
  }
  rig.app.machine.machineJob = job;
  rig.app.machine.controller.job = jsPaused;
  const auto path = rig.dir / "big.torlenjob";
  ASSERT_TRUE(saveMachineJob(rig.app, path.string()));
  // No frame runs between the save and this call, so the stop alone has to bring the file to its
  // end. Reading the archive straight afterwards would fail on a file cut short.
  stopFileWorker(rig.app);
  const SavedJobRead read = readSavedJobEntries(unzipFile(path));
  // Each line ends in a newline: the 6 of the small job and the 50000 added here.
  EXPECT_EQ(std::count(read.programText.begin(), read.programText.end(), '\n'), 50006);
}

TEST(FileWorker, FailedSaveKeepsThePausedJobAndSaysWhy) {
  MachineRig rig;
  rig.app.doc = newDocument();
  rig.app.machine.machineJob = workerTestJob();
  rig.app.machine.controller.job = jsPaused;
  std::ofstream(rig.dir / "plain");  // a file where the folder should be
  // The request is accepted, since the folder's trouble shows only when the worker writes.
  ASSERT_TRUE(saveMachineJob(rig.app, (rig.dir / "plain" / "job.torlenjob").string()));
  EXPECT_TRUE(untilIdle(rig));
  EXPECT_TRUE(rig.messages.back().starts_with("Could not save the job: ")) << rig.messages.back();
  // The paused job may be given up only after its file exists. A stop here would lose the place
  // with nothing saved.
  EXPECT_EQ(rig.count("Job stopped"), 0u);
  EXPECT_TRUE(rig.app.machine.savedJobJson.empty());
  EXPECT_TRUE(rig.app.machine.savedJobPath.empty());
}

TEST(FileWorker, ASavedJobPastTheFileSizeLimitLeavesTheOldFile) {
  test::TempDir dir;
  const auto path = dir / "panel.torlenjob";
  // A small archive written before the limit applies; its bytes are what must survive the failed
  // write.
  writeArchive(path, "{}", "G0 X0\n");
  const Bytes before = test::readFile(path);
  std::string program;
  // The remainders jump about (0, 919, 838, 757, ...) so the text does not pack down to less than
  // the 1024 bytes allowed.
  for (int i = 0; i < 4000; ++i) program += "G1 X" + std::to_string(i * 7919 % 1000) + "\n";
  const std::string reason = test::underFileSizeLimit(1024, [&]() -> std::string {
    try {
      writeArchive(path, "{}", program);
    } catch (const IOError& e) {
      return e.what();
    }
    return "written";
  });
  EXPECT_EQ(reason, "cannot write: " + path.string() + ": File too large");
  EXPECT_EQ(test::readFile(path), before);
  // The unfinished new file has to be removed too, not just kept away from the old name.
  EXPECT_EQ(test::temporaryFiles(dir.path()), std::vector<std::string>{});
}

TEST(FileWorker, SaveThenLoadGivesBackTheJobAndWritesTheResumeProgram) {
  MachineRig rig;
  rig.app.doc = newDocument();
  JobSetup setup = baseJobSetup(*rig.app.doc);
  // With Z zero on the machine bed the top of the stock is at 19.05. The resume's safe height of
  // 29.05 further down is 10 mm above it, so that line also shows that the stock setup was used.
  setup.thickness = 19.05;
  setup.zZero = zzMachineBed;
  setJobSetup(*rig.app.doc, setup);
  rig.app.machine.machineJob = workerTestJob();
  rig.app.machine.controller.job = jsPaused;
  const std::string path = (rig.dir / "Panel.torlenjob").string();
  ASSERT_TRUE(saveMachineJob(rig.app, path));
  // The path is filled in once the save is applied. The resume follows as a request of its own, so
  // untilIdle is still needed before its file can be read.
  EXPECT_TRUE(rig.framesUntil([&] { return !rig.app.machine.savedJobPath.empty(); }));
  EXPECT_TRUE(untilIdle(rig));
  const nlohmann::json saved = nlohmann::json::parse(rig.app.machine.savedJobJson);
  EXPECT_EQ(saved["lines"].size(), 6u);
  EXPECT_EQ(saved["resumeIndex"], 0);
  // The resume program went to the settings folder in one piece; its analysis is not there yet.
  std::ifstream resume(rig.dir / "resume.gcode");
  std::string first, line;
  std::getline(resume, first);
  EXPECT_EQ(first, "(Torlen: panel resumed at line 1 of 6, saved " +
                       saved["savedAt"].get<std::string>() + ")");
  bool lifted = false;
  while (std::getline(resume, line)) lifted |= line == "G0 Z29.05 (safe height)";
  // The lift may stand anywhere after the header, so all the remaining lines are searched for it.
  EXPECT_TRUE(lifted);

  // Loading it into a project of another stock sets the project's stock from the file.
  rig.app.machine.controller.job = jsIdle;
  // Differs from the saved 19.05, so the value found after loading can only have come from the
  // file.
  setup.thickness = 12;
  setJobSetup(*rig.app.doc, setup);
  // Emptied so that the wait below ends when the load fills it, not at once on the text of the
  // save.
  rig.app.machine.savedJobJson.clear();
  // The extension in capitals is still a saved job's.
  std::filesystem::copy_file(path, rig.dir / "Panel.TORLENJOB");
  ASSERT_TRUE(openMachineFile(rig.app, (rig.dir / "Panel.TORLENJOB").string()));
  // Shows which way the extension was taken before any frame clears the kind.
  EXPECT_EQ(rig.app.machine.fileJobKind, fjLoadJob);
  EXPECT_TRUE(rig.framesUntil([&] { return !rig.app.machine.savedJobJson.empty(); }));
  EXPECT_DOUBLE_EQ(rig.app.doc->job.thickness, 19.05);
  // Lets the work that follows the load finish before the rig goes away.
  EXPECT_TRUE(untilIdle(rig));
}

TEST(FileWorker, DamagedSavedJobsLeaveTheOpenJobAsItWas) {
  MachineRig rig;
  rig.app.doc = newDocument();
  rig.app.machine.machineJob = workerTestJob();
  const std::filesystem::path dir = rig.dir.path();
  // Well-formed JSON, but 10000 levels deep: it has to be refused by depth before the nesting can
  // use up the stack.
  writeArchive(dir / "deep.torlenjob", std::string(10000, '[') + std::string(10000, ']'), "G0\n");
  writeArchive(dir / "index.torlenjob", R"({"name":"a","resumeIndex":7})", "G0 Z1\nG1 X1\n");
  // Valid JSON that is not an object, so it has none of a saved job's keys.
  writeArchive(dir / "array.torlenjob", "[1]", "G0\n");
  {
    const std::string text = "{}";
    Bytes zip = zipBytes(
        {{"job.json", Bytes(text.begin(), text.end())}, {"program.gcode", Bytes(3000, 'G')}}, 6);
    // A zip keeps its directory at the end, so the first half of the file has lost it.
    test::writeFile(dir / "short.torlenjob", Bytes(zip.begin(), zip.begin() + zip.size() / 2));
    // A directory that says its entry unpacks to 2 GiB.
    for (std::size_t i = 0; i + 4 <= zip.size(); ++i)
      if (zip[i] == 0x50 && zip[i + 1] == 0x4b && zip[i + 2] == 1 && zip[i + 3] == 2) {
        // In a directory entry the unpacked size is the four bytes from offset 24, lowest first:
        // 0, 0, 0, 0x80 gives 0x80000000. The loop does this to both entries. The data is
        // untouched, so the refusal has to come from the stated size.
        zip[i + 24] = 0;
        zip[i + 25] = 0;
        zip[i + 26] = 0;
        zip[i + 27] = 0x80;
      }
    test::writeFile(dir / "bomb.torlenjob", zip);
  }
  const struct {
    const char* file;
    const char* message;
  } cases[] = {
      {"deep.torlenjob", "Not a saved job: deep.torlenjob (JSON nested more than 512 levels deep)"},
      {"index.torlenjob",
       "Not a saved job: index.torlenjob (its resume line 8 lies outside the program's 2 lines)"},
      {"array.torlenjob", "Not a saved job: array.torlenjob"},
      {"short.torlenjob", "Cannot open short.torlenjob: "},
      {"bomb.torlenjob", "Cannot open bomb.torlenjob: zip archive unpacks to more than"},
  };
  for (const auto& c : cases) {
    // The load itself is accepted for every file here. The damage is found while the request is
    // worked on and reported as a message.
    ASSERT_TRUE(loadSavedJob(rig.app, (dir / c.file).string())) << c.file;
    EXPECT_TRUE(untilIdle(rig));
    EXPECT_TRUE(rig.messages.back().starts_with(c.message)) << rig.messages.back();
    // A failed load must change neither the open job nor the saved description.
    EXPECT_EQ(rig.app.machine.machineJob.name, "panel");
    EXPECT_TRUE(rig.app.machine.savedJobJson.empty());
  }
}

TEST(FileWorker, OpeningIsRefusedMidJobAndLargeProgramsAreRefused) {
  MachineRig rig;
  // Refused at once, before the path is looked at: neither of the files named here exists.
  for (JobState state : {jsRunning, jsPaused}) {
    rig.app.machine.controller.job = state;
    EXPECT_FALSE(openMachineFile(rig.app, "a.nc"));
    EXPECT_EQ(rig.app.statusMessage, "Stop the job before opening another");
    EXPECT_FALSE(loadSavedJob(rig.app, "a.torlenjob"));
  }
  rig.app.machine.controller.job = jsIdle;
  const auto big = rig.dir / "big.nc";
  // The comma expression creates the empty file, then passes its path on. The size is one byte
  // past 1 GiB, the smallest that must be refused, and growing the file writes no data.
  std::filesystem::resize_file((std::ofstream(big), big), (std::uintmax_t{1} << 30) + 1);
  ASSERT_TRUE(openProgramFile(rig.app, big.string(), true));
  EXPECT_TRUE(untilIdle(rig));
  EXPECT_EQ(rig.messages.back(), "Cannot open big.nc: the file is larger than 1 GiB");
}

TEST(FileWorker, ResumeLineBacksOffByThePlannerDepthWhileHeld) {
  MachineRig rig;
  MachineJob job;
  // Sixty lines, so the last index a resume can have is 59.
  for (int i = 0; i < 60; ++i) {
    job.lines.push_back({"G1 X" + std::to_string(i), -1});
    job.program.push_back(job.lines.back().text);
    job.programLines.push_back(i);
  }
  rig.app.machine.machineJob = job;
  ControllerState& c = rig.app.machine.controller;
  const struct {
    std::vector<std::string> info;
    MachineState state;
    // Held, the lines still in the planner may not have been cut, so the resume backs off by the
    // depth: 40 - 15 = 25, and 40 - 35 = 5. Backing off from 10 stops at 0. When not held the
    // acknowledged count is taken as it is, with 999 limited to the last line, 59. The depth is
    // the second value of the OPT line, or 15 when there is none.
    std::int64_t acked, depth, line;
  } cases[] = {
      {{}, msHold, 40, 15, 25},
      {{"OPT:VNMHL,35,1024"}, msHold, 40, 35, 5},
      {{"OPT:V,15,128"}, msHold, 10, 15, 0},
      {{"OPT:VNMHL,35,1024"}, msIdle, 40, 35, 40},
      {{}, msIdle, 0, 15, 0},
      {{}, msIdle, 999, 15, 59},
  };
  for (const auto& t : cases) {
    c.info = t.info;
    c.status.state = t.state;
    c.jobAcked = t.acked;
    EXPECT_EQ(plannerDepth(rig.app), t.depth);
    EXPECT_EQ(resumeLineIndex(rig.app), t.line) << t.acked;
  }
}

TEST(FileWorker, StatusRowsAndStockGuessTexts) {
  MachineRig rig;
  EXPECT_EQ(fileJobStatus(rig.app), (std::pair<double, std::string>{1.0, ""}));
  // The kind and label are set by hand, with no worker running, so the row shows the fixed
  // fraction of each kind: 0 for a load and 0.02 for a program.
  rig.app.machine.fileJobKind = fjLoadJob;
  rig.app.machine.fileJobLabel = "Loading a";
  EXPECT_EQ(fileJobStatus(rig.app), (std::pair<double, std::string>{0.0, "Loading a"}));
  rig.app.machine.fileJobKind = fjOpenProgram;
  EXPECT_EQ(fileJobStatus(rig.app), (std::pair<double, std::string>{0.02, "Loading a"}));
  rig.app.machine.fileJobKind = fjNone;

  // The size together with either the thickness or the Z zero is enough to credit the header
  // alone. The size by itself gives the mixed text.
  const struct {
    bool size, thickness, zZero;
    const char* text;
  } sources[] = {
      {false, false, false, "guessed from the program's cuts"},
      {true, true, false, "from the program's header"},
      {true, false, true, "from the program's header"},
      {true, false, false, "size from the program's header, the rest guessed from the cuts"},
  };
  for (const auto& s : sources) {
    FittedStock guess;
    guess.sizeFromHeader = s.size;
    guess.thicknessFromHeader = s.thickness;
    guess.zZeroFromHeader = s.zZero;
    EXPECT_EQ(stockGuessSource(guess), s.text);
  }

  rig.app.doc = newDocument();
  FittedStock guess;
  guess.ok = true;
  guess.width = 300;
  guess.height = 200;
  guess.thickness = 18;
  guess.origin = soCenter;
  guess.zZero = 1;
  EXPECT_EQ(stockGuessText(rig.app, guess),
            "300 mm x 200 mm x 18 mm, XY datum center, Z zero on the machine bed");
  applyStockGuess(rig.app, guess, true);
  // The note belongs to the stock as it was guessed. It goes when the thickness becomes 19 and
  // returns at 18, so it depends on comparing the current setup with the guess, not on whether the
  // setup was ever edited.
  EXPECT_EQ(currentStockNote(rig.app), "guessed from the program's cuts");
  JobSetup setup = baseJobSetup(*rig.app.doc);
  setup.thickness = 19;
  setJobSetup(*rig.app.doc, setup);
  EXPECT_EQ(currentStockNote(rig.app), "");
  setup.thickness = 18;
  setJobSetup(*rig.app.doc, setup);
  EXPECT_EQ(currentStockNote(rig.app), "guessed from the program's cuts");
}

// The resume program starts with lines of its own, two in these cases, and then carries on with
// the saved program from resumeIndex. The tool list has to be shifted to match.
TEST(FileWorker, SavedToolKeysOfTheResume) {
  const struct {
    const char* json;
    std::size_t tools;
    std::vector<std::int64_t> lineTools;
  } cases[] = {
      {R"({"resumeIndex":1,"tools":[{},null],"lineTools":[0,1,1]})", 2, {1, 1, 1, 1}},
      {R"({"resumeIndex":3,"tools":[{}],"lineTools":[0,0,0]})", 1, {-1, -1}},
      {R"({"resumeIndex":0,"tools":[{}],"lineTools":[5,-2,"x",0]})", 1, {-1, -1, -1, -1, 0, 0}},
      {R"({"resumeIndex":0,"lineTools":[0]})", 0, {}},
      {R"({"resumeIndex":0,"tools":"no","lineTools":[0]})", 0, {}},
  };
  for (const auto& c : cases) {
    ProgramAnalysisInput input;
    readSavedToolKeys(nlohmann::ordered_json::parse(c.json), 2, input);
    EXPECT_EQ(input.savedTools.size(), c.tools) << c.json;
    EXPECT_EQ(input.savedLineTools, c.lineTools) << c.json;
  }
  ProgramAnalysisInput input;
  // Once there is an array of tools, even an empty one, the line list is required and its absence
  // raises an error.
  EXPECT_EQ(test::valueErrorOf([&] {
              readSavedToolKeys(nlohmann::ordered_json::parse(R"({"tools":[]})"), 2, input);
            }),
            "key not found: lineTools");
}

TEST(FileWorker, ToolAssignmentsLastWhileTheSameProgramIsOpened) {
  MachineRig rig;
  // Neither file is created, so the opens are accepted and then fail. The assignments depend on
  // the path asked for, not on a successful read.
  const std::string a = (rig.dir / "a.nc").string(), b = (rig.dir / "b.nc").string();
  rig.app.machine.toolAssignments = {{3, 0}};
  ASSERT_TRUE(openProgramFile(rig.app, a, false));
  EXPECT_TRUE(untilIdle(rig));
  // Set again after the first open of a, so that the second open of the same path is the one being
  // tested.
  rig.app.machine.toolAssignments = {{3, 0}};
  ASSERT_TRUE(openProgramFile(rig.app, a, false));
  // Checked before any frame runs: the decision is made when the request is posted.
  EXPECT_EQ(rig.app.machine.toolAssignments.size(), 1u);
  EXPECT_TRUE(untilIdle(rig));
  ASSERT_TRUE(openMachineFile(rig.app, b));  // no saved job's extension: a program
  EXPECT_EQ(rig.app.machine.fileJobKind, fjOpenProgram);
  EXPECT_TRUE(rig.app.machine.toolAssignments.empty());
  EXPECT_TRUE(untilIdle(rig));
  EXPECT_TRUE(rig.messages.back().starts_with("Could not load the job: ")) << rig.messages.back();
}

TEST(FileWorker, APickedToolpathResumesAfterItsToolChange) {
  const struct {
    std::int64_t pick;
    const char* header;
  } cases[] = {
      {0, "(Torlen: sign resumed at line 2 of 7, saved now)"},  // none picked: the saved line
      {1, "(Torlen: sign resumed at line 1 of 7, saved now)"},
      {2, "(Torlen: sign resumed at line 5 of 7, saved now)"},  // past "M0 (Tool change ...)"
      {3, "(Torlen: sign resumed at line 2 of 7, saved now)"},  // no line of it: kept
  };
  for (const auto& c : cases) {
    MachineRig rig;
    nlohmann::ordered_json saved;
    saved["name"] = "sign";
    saved["savedAt"] = "now";
    saved["resumeIndex"] = 1;
    saved["tools"] = {nullptr, nullptr};
    // One entry for each of the seven lines; the -1 marks M5 as belonging to no toolpath.
    saved["lineTools"] = {0, 0, 0, 1, 1, 1, -1};
    saved["lines"] = {"G0 Z5",  "G1 Z-1 F100", "G1 X5", "M0 (Tool change: load T2 V-bit)",
                      "G1 Z-2", "G1 X9",       "M5"};
    // Set directly instead of loading an archive: prepareResume works from this text.
    rig.app.machine.savedJobJson = saved.dump();
    rig.app.machine.resumeToolpath = c.pick;
    ASSERT_TRUE(prepareResume(rig.app));
    EXPECT_TRUE(untilIdle(rig));
    std::ifstream resume(rig.dir / "resume.gcode");
    std::string first;
    std::getline(resume, first);
    EXPECT_EQ(first, c.header) << c.pick;
  }
}

// A program job as the analysis makes it: one toolpath of the program's moves, cutting from
// (0, 0) to (right, 190) at Z -1.
MachineJob programFileJob(const std::string& path, double right) {
  MachineJob job;
  job.name = "part.nc";
  job.source = jsrProgramFile;
  job.path = path;
  const std::vector<std::string> lines = {"(STOCK X 300 Y 200)", "G0 Z5", "G1 Z-1 F300",
                                          "G1 X" + std::to_string(right) + " Y190"};
  // The false after the empty lists keeps comments, so the STOCK line is still in the job for the
  // stock guess to read.
  makeJobLines(job, lines, {}, {}, false, true, false);
  ToolpathPtr toolpath = newToolpath("part.nc T1", "G-code", newTool("End Mill 6mm", tkEndMill, 6));
  toolpath->homeX = toolpath->homeY = 0;
  toolpath->moves = {{mkRapid, 0, 0, 5}, {mkFeed, 0, 0, -1}, {mkFeed, right, 190, -1}};
  job.toolpaths = {toolpath};
  indexMachineJob(job, 3000, MotionLimits{});
  // Indexing fills in cutBounds as well, so this has to come after it to last.
  job.cutBounds = Box3{0, 0, -1, right, 190, -1};
  return job;
}

TEST(FileJobResults, AProgramSetsTheStockOfAnEmptyProjectOnlyAndSaysWhenItsCutsRunPast) {
  MachineRig rig;
  const auto path = rig.dir / "part.nc";
  std::ofstream(path) << "(STOCK X 300 Y 200)\nG0 Z5\nG1 Z-1 F300\nG1 X290 Y190\n";
  rig.app.doc = newDocument();
  JobSetup setup = baseJobSetup(*rig.app.doc);
  // Unlike the 300 in the program's header, so a stock taken from the program can be told from the
  // old one.
  setup.width = 100;
  setJobSetup(*rig.app.doc, setup);

  // An empty project takes the guess without an undo step.
  FileJobResult result;
  result.machineJob = programFileJob(path.string(), 290);
  // Set before each result that is applied, as it is what asks for the stock to be compared with
  // the program.
  rig.app.machine.stockCheckPending = true;
  // The result is handed over directly, without the worker, so the message and the stock can be
  // checked at once.
  applyTakenFileJobResult(rig.app, fjOpenProgram, path.string(), result);
  EXPECT_TRUE(rig.app.statusMessage.starts_with(
      "Loaded part.nc: 4 lines. Stock size from the program's header, the rest guessed from the "
      "cuts: 300 mm x 200 mm x "))
      << rig.app.statusMessage;
  EXPECT_TRUE(rig.app.statusMessage.ends_with(" (check it in Stock setup)"));
  EXPECT_DOUBLE_EQ(rig.app.doc->job.width, 300);
  EXPECT_TRUE(rig.app.doc->undoSteps.empty());
  EXPECT_EQ(rig.app.machine.jobFilePath, path.string());
  EXPECT_EQ(currentStockNote(rig.app),
            "size from the program's header, the rest guessed from the cuts");

  // A project with toolpaths keeps its stock; cuts 0.6 mm past it are named, 0.4 mm not.
  rig.app.doc->toolpaths.push_back(newToolpath("Profile 1", "Profile", nullptr));
  const struct {
    double right;
    const char* note;
  } cases[] = {
      {300.6, ". Its cuts run past the job's stock: Fit stock to program sizes it for them"},
      {300.4, ""},
  };
  for (const auto& c : cases) {
    result.machineJob = programFileJob(path.string(), c.right);
    rig.app.machine.stockCheckPending = true;
    applyTakenFileJobResult(rig.app, fjOpenProgram, path.string(), result);
    EXPECT_EQ(rig.app.statusMessage, std::string("Loaded part.nc: 4 lines") + c.note);
    EXPECT_DOUBLE_EQ(rig.app.doc->job.width, 300);
  }

  // "Fit stock to program" sets it with an undo step; another thickness hides the note.
  setup = baseJobSetup(*rig.app.doc);
  setup.width = 120;
  setJobSetup(*rig.app.doc, setup);
  // Width 120 no longer matches the guess, so the note is gone until the stock is fitted again.
  EXPECT_EQ(currentStockNote(rig.app), "");
  // Asked for by the user, so it changes the stock even though the project has a toolpath, where
  // opening the program did not.
  ASSERT_TRUE(fitStockToProgram(rig.app));
  EXPECT_TRUE(rig.app.statusMessage.starts_with("Stock set to 300 mm x 200 mm x "));
  EXPECT_TRUE(rig.app.statusMessage.ends_with(
      " (size from the program's header, the rest guessed from the cuts)"));
  EXPECT_EQ(rig.app.doc->undoSteps.back().label, "Stock fitted to the G-code");
}

TEST(FileJobResults, TheResumedJobSaysWhichToolToLoadAndWhatWasLeftOut) {
  MachineRig rig;
  rig.app.doc = newDocument();
  const struct {
    const char* tool;
    bool dropped;
    const char* status;
  } cases[] = {
      {"V-bit 60", false,
       "Load V-bit 60, then Start: the tool goes to the safe height, over the saved point, the "
       "spindle starts, then it feeds down and carries on"},
      {"", true,
       "The saved stock was unreadable and was left out. Start: the tool goes to the safe height, "
       "over the saved point, the spindle starts, then it feeds down and carries on"},
  };
  for (const auto& c : cases) {
    nlohmann::ordered_json saved = {{"name", "sign"}, {"tool", c.tool}};
    rig.app.machine.savedJobJson = saved.dump();
    rig.app.machine.fileJobNotice = c.dropped ? std::string(kStockDroppedText) : "";
    FileJobResult result;
    result.machineJob = workerTestJob();
    applyTakenFileJobResult(rig.app, fjResume, "resume.gcode", result);
    EXPECT_EQ(rig.app.statusMessage, c.status);
    // The result's job replaces the open one and keeps its own name, not the "sign" of the saved
    // description.
    EXPECT_EQ(rig.app.machine.machineJob.name, "panel");
    EXPECT_EQ(rig.app.machine.jobFilePath, "resume.gcode");
  }
}

// Oracle: the simulated controller at the far end of a TCP connection, recording every byte.
TEST(FileWorkerPeer, TheJobStopsOnlyOnceItsFileIsWritten) {
  test::SimPeerRig t;
  AppState& app = t.rig.app;
  ASSERT_TRUE(t.peer && t.rig.connected());
  std::vector<std::string> program = {"G21 G91"};
  // Moves of 1 mm at 600 mm/min take 0.1 s each, about 4 s together, which leaves time to pause in
  // the middle. They are relative because of G91 in the first line.
  for (int i = 0; i < 40; ++i) program.push_back("G1 X1 F600");
  MachineJob job;
  job.name = "slow";
  makeJobLines(job, program, {}, {}, true, true, false);
  indexMachineJob(job, 3000, MotionLimits{});
  app.machine.machineJob = job;
  postStartJob(app.machine.machineJob.program, 1, t.rig.link);
  // Waits until the job is well under way, so that the resume point has something to back off
  // from.
  ASSERT_TRUE(t.rig.framesUntil([&] { return app.machine.controller.jobAcked > 5; }));
  pauseJob(app);
  // Both are needed: the app must have seen the job pause, and the controller must report that it
  // holds.
  ASSERT_TRUE(t.rig.framesUntil(
      [&] { return app.machine.lastJob == jsPaused && machineState(app) == msHold; }));
  // Marks the record at the hold, so that a reset byte found after it belongs to the saving.
  const std::size_t held = t.peer->bytes().size();

  std::ofstream(t.rig.dir / "plain");
  ASSERT_TRUE(saveMachineJob(app, (t.rig.dir / "plain" / "slow.torlenjob").string()));
  EXPECT_TRUE(untilIdle(t.rig));
  EXPECT_TRUE(t.rig.messages.back().starts_with("Could not save the job: "))
      << t.rig.messages.back();
  // Extra frames, so that a stop sent late after the failed save would still be seen.
  for (int i = 0; i < 10; ++i) t.rig.frame();
  EXPECT_EQ(app.machine.controller.job, jsPaused);
  EXPECT_EQ(machineState(app), msHold);
  // 0x18 is Grbl's soft reset, which would end the held job. None may be sent while there is no
  // file to resume from.
  EXPECT_EQ(t.peer->bytes().find('\x18', held), std::string::npos);

  // Read before the save, since stopping the job may change the count.
  const std::int64_t acked = app.machine.controller.jobAcked;
  ASSERT_TRUE(saveMachineJob(app, (t.rig.dir / "slow.torlenjob").string()));
  ASSERT_TRUE(t.rig.framesUntil([&] { return !app.machine.savedJobPath.empty(); }));
  // The path is filled in before the job has ended, so the end is waited for separately. By then
  // the reset must have reached the controller.
  EXPECT_TRUE(t.rig.framesUntil([&] { return !jobActive(app); }));
  EXPECT_NE(t.peer->bytes().find('\x18', held), std::string::npos);
  // Held, so the lines still in the planner are saved to be run again.
  const nlohmann::json saved = nlohmann::json::parse(app.machine.savedJobJson);
  // 15 is the planner depth assumed when the controller reports none. A deeper planner moves the
  // resume further back, hence an upper limit and not an exact value.
  EXPECT_LE(saved["resumeIndex"].get<std::int64_t>(), std::max<std::int64_t>(0, acked - 15));
  // The resume waits for the stopped job to end, then its program is read and offered.
  EXPECT_TRUE(untilIdle(t.rig));
  EXPECT_TRUE(t.rig.messages.back().starts_with("Start: the tool goes to the safe height"))
      << t.rig.messages.back();
}

}  // namespace
}  // namespace torlen
