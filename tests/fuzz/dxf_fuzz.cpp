// The DXF import raises nothing for bad content but its two one-line refusals (a binary file,
// a drawing past the point bound, set low here for speed) and returns only finite geometry. Only
// the project's error types are caught, so any other exception, a crash or a sanitizer report is a
// finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/errors.h"
#include "vectorio/dxf/dxf_steps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    for (const torlen::ImportedShape& shape : torlen::importDxf(text, 100'000).shapes) {
      if (shape.path.verts.size() < 2 || !torlen::isFinitePath(shape.path)) std::abort();
    }
  } catch (const torlen::ValueError&) {
  } catch (const torlen::IOError&) {}
  return 0;
}
