// Every file under tests/fixtures/program_analysis/ (what fuzzing found) and tests/fixtures/gcode/
// (the reader's seeds) is analysed as the fuzz target analyses it: a job whose indexes and
// estimates hold together, never a crash or an exception.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "fuzz/program_analysis.h"
#include "support/test_support.h"

namespace torlen {
namespace {

TEST(ProgramAnalysisFixtures, EveryFileGivesAJobThatHoldsTogether) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  int files = 0;
  for (const char* folder : {"tests/fixtures/program_analysis", "tests/fixtures/gcode"}) {
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(source) / folder)) {
      ++files;
      try {
        fuzz::analyseOpenedProgram(test::readFile(entry.path()));
      } catch (const std::exception& e) {
        ADD_FAILURE() << entry.path() << ": " << e.what();
      }
    }
  }
  EXPECT_GT(files, 1);
}

}  // namespace
}  // namespace torlen
