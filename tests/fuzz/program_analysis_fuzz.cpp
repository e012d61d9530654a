// An opened G-code program analysed into a machine job. Any exception, a crash or a sanitizer
// report is a finding.
#include <cstddef>
#include <cstdint>

#include "fuzz/program_analysis.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torlen::fuzz::analyseOpenedProgram({data, size});
  return 0;
}
