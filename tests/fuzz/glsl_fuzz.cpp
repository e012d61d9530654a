// Every module the compiler gives for the bytes must pass spirv-val's checks for Vulkan 1.0
// (SPIRV-Tools' validator, in the process).
#include <spirv-tools/libspirv.hpp>

#include <cstdio>
#include <cstdlib>

#include "fuzz/glsl_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static spvtools::SpirvTools validator(SPV_ENV_VULKAN_1_0);
  for (const std::vector<std::uint32_t>& words :
       torlen::fuzz::readGlsl({reinterpret_cast<const char*>(data), size})) {
    std::string messages;
    validator.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&,
                                     const char* text) { messages += std::string(text) + "\n"; });
    if (!validator.Validate(words)) {
      std::fprintf(stderr, "spirv-val refused a module:\n%s", messages.c_str());
      std::abort();
    }
  }
  return 0;
}
