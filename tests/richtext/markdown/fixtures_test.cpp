// Every file under tests/fixtures/markdown/ (the fuzz target's seeds and what fuzzing found) goes
// through the Markdown reader as the fuzz target feeds it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "fuzz/markdown_readers.h"
#include "support/test_support.h"

namespace torlen {
namespace {

TEST(MdFixtures, EveryFileReadsWritesAndReadsAgain) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  const std::filesystem::path folder = std::filesystem::path(source) / "tests/fixtures/markdown";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    SCOPED_TRACE(entry.path().string());
    const Bytes data = test::readFile(entry.path());
    fuzz::feed(fuzz::readMarkdown, data.data(), data.size());
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace torlen
