// Every file under tests/fixtures/torlen_preview/ (fuzzing seeds and what fuzzing found) read
// for its previews as the fuzz target reads it: results, never a crash or an exception.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/test_support.h"
#include "vectorio/pictures/pictures.h"
#include "vectorio/pictures/pictures_steps.h"

namespace torlen {
namespace {

TEST(PreviewFixtures, EveryFileGivesPreviewsOrNone) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::filesystem::path folder =
      std::filesystem::path(source) / "tests/fixtures/torlen_preview";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const Bytes data = test::readFile(entry.path());
    thumbnailFromTorlenBytes(data);
    readTorlenThumbnail(entry.path());
    for (const SheetPreview& preview : readSheetPreviews(entry.path())) {
      decodePreviewPng(preview.png);
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace torlen
