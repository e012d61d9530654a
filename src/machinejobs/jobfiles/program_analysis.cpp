#include "machinejobs/jobfiles/program_analysis.h"

#include "base/errors.h"

namespace torlen {

MachineJob analyseProgram(std::string_view, const ProgramAnalysisInput&, const ProgressFn&) {
  throw ValueError("Program analysis is not available yet");
}

}  // namespace torlen
