// Every file under tests/fixtures/thumbnail_mode/ (fuzzing seeds and what fuzzing found) given
// to thumbnail mode as its fuzz target gives it: a picture or a refusal, never a crash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/errors.h"
#include "fuzz/thumbnail_reader.h"
#include "support/test_support.h"

namespace torlen {
namespace {

TEST(ThumbnailFixtures, EveryFileGivesAPictureOrARefusal) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::filesystem::path folder =
      std::filesystem::path(source) / "tests/fixtures/thumbnail_mode";
  int files = 0, pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    Bytes data = test::readFile(entry.path());
    data.push_back(32);  // at most 128 pixels
    try {
      fuzz::readThumbnailMode(data);
      ++pictures;
    } catch (const ValueError&) {}
  }
  EXPECT_GT(files, 0);
  EXPECT_GT(pictures, 0);
}

}  // namespace
}  // namespace torlen
