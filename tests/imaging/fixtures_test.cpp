// Every file under tests/fixtures/<format>/ (fuzzing seeds and what fuzzing found) goes to its
// reader, fed as its fuzz target feeds it: each gives a result or one of the project's errors,
// never a crash or another exception.
#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_readers.h"
#include "support/test_support.h"

namespace torlen {
namespace {

struct FormatReader {
  const char* format;
  void (*read)(fuzz::Input);
};

constexpr FormatReader kReaders[] = {
    {"png", fuzz::readPng},
    {"jpeg", fuzz::readJpeg},
    {"gif", fuzz::readGif},
    {"tiff", fuzz::readTiff},
    {"bmp", fuzz::readBmp},
    {"webp", fuzz::readWebp},
    {"image", fuzz::readImage},
    {"inflate", fuzz::readInflate},
    {"gunzip", fuzz::readGunzip},
    {"zip", fuzz::readZip},
    {"tar", fuzz::readTar},
    {"stl", fuzz::readStl},
    {"obj", fuzz::readObj},
    {"torlen", fuzz::readTorlen},
    {"project", fuzz::readProject},
    {"sqlite", fuzz::readSqlite},
    {"toolfile", fuzz::readToolFile},
    {"toolimport", fuzz::readToolImport},
    {"update_package", fuzz::readUpdatePackage},
};

TEST(Fixtures, EveryFileGivesAResultOrAProjectError) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  for (const FormatReader& reader : kReaders) {
    const std::filesystem::path folder =
        std::filesystem::path(source) / "tests/fixtures" / reader.format;
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      ++files;
      const Bytes data = test::readFile(entry.path());
      try {
        reader.read(data);
      } catch (const ValueError&) {
      } catch (const IOError&) {
      } catch (const std::exception& e) {
        ADD_FAILURE() << entry.path() << ": " << e.what();
      }
    }
    EXPECT_GT(files, 0) << folder << " has no files";
  }
}

}  // namespace
}  // namespace torlen
