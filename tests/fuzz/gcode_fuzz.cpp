// Only the project's error types are caught, so any other exception, a crash or a sanitizer
// report is a finding.
#include <cstddef>
#include <cstdint>

#include "base/errors.h"
#include "fuzz/gcode_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    torlen::fuzz::readGcode({data, size});
  } catch (const torlen::ValueError&) {
  } catch (const torlen::IOError&) {}
  return 0;
}
