// Every file under the service readers' fixture folders (the fuzz targets' seeds and what fuzzing
// found) goes to its reader as its fuzz target feeds it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "fuzz/service_readers.h"
#include "support/test_support.h"

namespace torlen {
namespace {

TEST(ServiceFixtures, EveryFileGivesAResultOrAProjectError) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  const struct {
    const char* format;
    void (*read)(fuzz::Input);
  } readers[] = {{"crash_report", fuzz::readCrashReport},
                 {"example_list", fuzz::readExampleList},
                 {"package_marker", fuzz::readPackageMarkerBytes}};
  for (const auto& reader : readers) {
    const std::filesystem::path folder =
        std::filesystem::path(source) / "tests/fixtures" / reader.format;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      ++files;
      SCOPED_TRACE(entry.path().string());
      const Bytes data = test::readFile(entry.path());
      fuzz::feed(reader.read, data.data(), data.size());
    }
    EXPECT_GT(files, 0) << folder << " has no files";
  }
}

}  // namespace
}  // namespace torlen
