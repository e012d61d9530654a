#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "machine/machinejob/machinejob.h"
#include "post/readback/gcode_reader.h"
#include "toolpaths/motion/motion.h"

namespace torlen {

struct Tool;

// What the analysis of a program's lines is given besides the text. The saved tools, names and
// line tools are empty for an opened program and come from the saved job for a resume.
struct ProgramAnalysisInput {
  std::string displayName;
  std::string path;
  std::vector<std::shared_ptr<Tool>> library;
  std::shared_ptr<Tool> defaultTool;
  std::vector<std::pair<std::int64_t, std::shared_ptr<Tool>>> toolMap;
  std::vector<std::shared_ptr<Tool>> savedTools;  // null: none
  std::vector<std::string> savedNames;
  std::vector<std::int64_t> savedLineTools;
  bool stripComments = true;
  bool pauseOnToolChange = true;
  bool grblHal = false;
  double rapidRate = 3000;
  MotionLimits limits;
};

// The job's tools while one program is analysed: numbers, jobTools and known run parallel, in
// the order the tools were met. The maps keep every lookup constant-time, so a program with a
// new T word on every line still analyses in one linear pass.
struct JobToolTable {
  std::vector<std::int64_t> numbers;
  std::vector<std::pair<std::int64_t, std::shared_ptr<Tool>>> toolMap;
  std::vector<std::shared_ptr<Tool>> library;
  std::vector<std::shared_ptr<Tool>> jobTools;
  std::shared_ptr<Tool> defaultTool;
  std::vector<bool> known;  // found among the assignments, the library or the saved tools
  bool grblHal = false;
  std::unordered_map<std::int64_t, std::int64_t> indexOf;      // number -> jobTools index
  std::unordered_map<std::int64_t, std::size_t> toolMapIndex;  // number -> its last assignment
  std::unordered_map<std::int64_t, std::size_t> libraryIndex;  // number -> first library tool
};

// A move read back from G-code as a toolpath move: its kind, end point, arc centre and feed.
Move toolpathMoveOf(const GcodeMove& m);

JobToolTable newJobToolTable(const ProgramAnalysisInput& input);
// The index in jobTools of the tool for the number, added when new: the last assignment of the
// number, else (for a number of 0 or more) the first library tool with it, else the default.
std::int64_t jobToolIndex(std::int64_t number, JobToolTable& table);

// A program's lines as a MachineJob: the lines as the controller gets them, pause points at tool
// changes and program pauses, one toolpath per tool that moves (every saved tool for a resume),
// the bounds and the estimates. Pure: it can run on any thread. Reading errors end in
// notUnderstood, never in an exception.
MachineJob analyseProgram(std::string_view text, const ProgramAnalysisInput& input,
                          const ProgressFn& progress);

}  // namespace torlen
