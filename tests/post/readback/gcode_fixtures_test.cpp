// Every file under tests/fixtures/gcode/ (fuzzing seeds and what fuzzing found) is read as the
// fuzz target reads it: a result, never a crash or an exception.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "fuzz/gcode_reader.h"
#include "support/test_support.h"

namespace torlen {
namespace {

TEST(GcodeFixtures, EveryFileGivesAResult) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(source) /
                                                               "tests/fixtures/gcode")) {
    ++files;
    const Bytes data = test::readFile(entry.path());
    try {
      fuzz::readGcode(data);
    } catch (const std::exception& e) {
      ADD_FAILURE() << entry.path() << ": " << e.what();
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace torlen
