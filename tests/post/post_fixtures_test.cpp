// Every file under tests/fixtures/post/ (fuzzing seeds and what fuzzing found) is read and
// written from as the fuzz target does: a program or one of the project's errors, never a crash
// or another exception.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/errors.h"
#include "fuzz/post_reader.h"
#include "support/test_support.h"

namespace torlen {
namespace {

TEST(PostFixtures, EveryFileGivesAProgramOrAProjectError) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  int files = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(source) / "tests/fixtures/post")) {
    ++files;
    const Bytes data = test::readFile(entry.path());
    try {
      fuzz::readPost(data);
    } catch (const ValueError&) {
    } catch (const IOError&) {
    } catch (const std::exception& e) {
      ADD_FAILURE() << entry.path() << ": " << e.what();
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace torlen
