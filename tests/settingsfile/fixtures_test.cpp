#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "fuzz/settings_archive_check.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// The files fuzzing found, and its seeds, each read as the fuzz target reads them.
TEST(SettingsArchiveFixtures, EveryFixtureReadsWritesAndReadsAgainAlike) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  const std::filesystem::path folder =
      std::filesystem::path(source) / "tests" / "fixtures" / "settings_archive";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++files;
    EXPECT_TRUE(fuzz::settingsArchiveHolds(test::readFile(entry.path())))
        << entry.path().filename();
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace torlen
