// The SVG import raises nothing for bad content and returns only finite
// geometry. Only the project's error types are caught (bad_alloc aside, none
// is expected), so any other exception, a crash or a sanitizer report is a
// finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/errors.h"
#include "vectorio/svg/svg.h"

namespace {

bool isFinite(torlen::Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    for (const torlen::ImportedShape& shape : torlen::importSvg(text).shapes) {
      if (shape.path.verts.size() < 2) std::abort();
      for (const torlen::Vertex& v : shape.path.verts) {
        if (!isFinite(v.p) || !isFinite(v.c1) || !isFinite(v.c2) || !std::isfinite(v.bulge)) {
          std::abort();
        }
      }
    }
  } catch (const torlen::ValueError&) {
  } catch (const torlen::IOError&) {}
  return 0;
}
