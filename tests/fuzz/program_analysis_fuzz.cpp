// An opened G-code program analysed into a machine job. Any exception, a crash, a sanitizer
// report or a job whose indexes and estimates do not hold together is a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "machinejobs/jobfiles/program_analysis.h"
#include "tools/tool.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torlen;
  static const ProgramAnalysisInput input = [] {
    ProgramAnalysisInput in;
    in.displayName = "part";
    in.path = "/tmp/part.nc";
    in.defaultTool = newTool("End Mill 6mm", tkEndMill, 6);
    return in;
  }();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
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
    if (!(s >= last - 1e-9)) throw std::logic_error("times to the end of lines run backwards");
    last = s;
  }
  return 0;
}
