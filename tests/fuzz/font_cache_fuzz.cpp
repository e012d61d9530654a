// Reads a font cache file's text; a damaged one may only give an empty table or the
// project's errors. A crash, a sanitizer report or any other exception is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/errors.h"
#include "fonts/library/library.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    torlen::parseFontCache(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const torlen::ValueError&) {
  } catch (const torlen::IOError&) {}
  return 0;
}
