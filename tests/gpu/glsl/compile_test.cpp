// Every pair the program carries compiles to two modules that spirv-val takes for Vulkan 1.0.
#include <gtest/gtest.h>

#include "gpu/glsl/shader_table.h"
#include "gpu/spirv/spirv.h"
#include "gpu/spirv/spirv_module.h"

namespace torlen {
namespace {

TEST(ShaderCompile, EveryProgramPairGivesValidModules) {
  for (const test::ShaderPair& pair : test::programShaders()) {
    ShaderModules m;
    try {
      compile(pair.vertex, pair.fragment, false, m);
    } catch (const ValueError& e) {
      ADD_FAILURE() << pair.name << ": " << e.what();
      continue;
    }
    EXPECT_EQ(test::spirvValErrors(m.vertexWords), "") << pair.name << " vertex";
    EXPECT_EQ(test::spirvValErrors(m.fragmentWords), "") << pair.name << " fragment";
  }
}

}  // namespace
}  // namespace torlen
