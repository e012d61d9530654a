#pragma once

// How an opened G-code program is fed to the analysis, by its fuzz target and by the test that
// reads every file under tests/fixtures/program_analysis/: analysed into a machine job whose
// indexes and estimates hold together. std::logic_error says what does not.

#include <cmath>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

#include "machinejobs/jobfiles/program_analysis.h"
#include "tools/tool.h"

namespace torlen::fuzz {

inline void analyseOpenedProgram(std::span<const std::uint8_t> data) {
  static const ProgramAnalysisInput input = [] {
    ProgramAnalysisInput in;
    in.displayName = "part";
    in.path = "/tmp/part.nc";
    in.defaultTool = newTool("End Mill 6mm", tkEndMill, 6);
    return in;
  }();
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const MachineJob job = analyseProgram(text, input, nullptr);
  if (job.lineSeconds.size() != job.programLines.size())
    throw std::logic_error("a time for every program line");
  for (std::int64_t line : job.programLines)
    if (line < 0 || static_cast<std::size_t>(line) >= job.lines.size())
      throw std::logic_error("a program line outside the job's lines");
  if (!std::isfinite(job.seconds) || job.seconds < 0)
    throw std::logic_error("an estimate that is not a finite time");
  double last = 0;
  for (double s : job.lineSeconds) {
    if (!std::isfinite(s) || s < last - 1e-9)
      throw std::logic_error("times to the end of lines that are not finite or run backwards");
    last = s;
  }
}

}  // namespace torlen::fuzz
