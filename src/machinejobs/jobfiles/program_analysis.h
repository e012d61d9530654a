#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "machine/machinejob/machinejob.h"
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

// Stand-in until program line analysis lands: raises ValueError "Program analysis is not
// available yet".
MachineJob analyseProgram(std::string_view text, const ProgramAnalysisInput& input,
                          const ProgressFn& progress);

}  // namespace torlen
