// The LightBurn import refuses only texts that are no project, damaged vertex indices and
// projects past the point bound (set low here), and returns only finite outlines and tabs. Only
// the project's error types are caught, so any other exception, a crash or a sanitizer report is
// a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/errors.h"
#include "vectorio/imported_shape.h"
#include "vectorio/lightburn/lightburn_steps.h"

namespace {

void check(const torlen::LbrnShape& shape) {
  for (const torlen::Path& path : shape.paths) {
    if (path.verts.size() < 2 || !torlen::isFinitePath(path)) std::abort();
  }
  for (torlen::Vec2 t : shape.tabs) {
    if (!std::isfinite(t.x) || !std::isfinite(t.y)) std::abort();
  }
  for (const torlen::LbrnShape& child : shape.children) check(child);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    for (const torlen::LbrnShape& shape : torlen::importLbrn2(text, 1'000'000).shapes) check(shape);
  } catch (const torlen::ValueError&) {
  } catch (const torlen::IOError&) {}
  return 0;
}
