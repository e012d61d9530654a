// Every file under tests/fixtures/glsl/ (fuzzing seeds and what fuzzing found) goes through the
// front end as the fuzz target feeds it: nothing but the front end's own errors comes out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/glsl_input.h"
#include "support/test_support.h"

namespace torlen {
namespace {

TEST(GlslFixtures, EveryFixtureGivesOnlyTheFrontEndsErrors) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::filesystem::path folder = std::filesystem::path(source) / "tests/fixtures/glsl";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    Bytes bytes = test::readFile(entry.path());
    std::string text(bytes.begin(), bytes.end());
    EXPECT_NO_THROW(fuzz::readGlsl(text)) << entry.path().filename();
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace torlen
