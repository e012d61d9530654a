// Every file under tests/fixtures/glsl/ (fuzzing seeds and what fuzzing found) goes through the
// compiler as the fuzz target feeds it: nothing but the compiler's own errors comes out, and
// every module it gives passes spirv-val.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/glsl_input.h"
#include "gpu/spirv/spirv_module.h"
#include "support/test_support.h"

namespace torlen {
namespace {

TEST(GlslFixtures, EveryFixtureGivesOnlyTheCompilersErrorsAndValidModules) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::filesystem::path folder = std::filesystem::path(source) / "tests/fixtures/glsl";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    Bytes bytes = test::readFile(entry.path());
    std::string text(bytes.begin(), bytes.end());
    std::vector<std::vector<std::uint32_t>> modules;
    EXPECT_NO_THROW(modules = fuzz::readGlsl(text)) << entry.path().filename();
    for (const std::vector<std::uint32_t>& words : modules)
      EXPECT_EQ(test::spirvValErrors(words), "") << entry.path().filename();
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace torlen
