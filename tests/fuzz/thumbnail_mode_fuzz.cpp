// The bytes as a file given to thumbnail mode (fuzz/thumbnail_reader.h); only ValueError may
// pass: a crash, a sanitizer report or any other exception is a finding.
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/errors.h"
#include "fuzz/thumbnail_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    torlen::fuzz::readThumbnailMode(std::span<const std::uint8_t>(data, size));
  } catch (const torlen::ValueError&) {}
  return 0;
}
