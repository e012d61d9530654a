#include "fuzz/glsl_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torlen::fuzz::readGlsl({reinterpret_cast<const char*>(data), size});
  return 0;
}
