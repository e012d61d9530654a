/*
 * Checks that a file is either written whole or left as it was, and that whole files are read back
 * unchanged. Atomic writes replace an existing file and throw IOError on failure, while the
 * functions for new files return false when the name is taken. Each test works in its own
 * temporary folder, and two of them look through it for leftovers.
 */
#include "base/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/errors.h"
#include "support/test_support.h"

namespace torlen {
namespace {

TEST(FileIo, AtomicWriteReplacesContentAndLeavesNoTemporaryFile) {
  // Names up to the 255 bytes a file name may have, the longest ending in two-byte characters.
  std::string longest(251, 'a');
  // 251 letters and two characters of two bytes each make 255 bytes. A temporary name made by
  // adding to such a name would be too long, and shortening it bytewise could split a character.
  longest += "\xc3\xa9\xc3\xa9";
  for (const std::string& name : {std::string("job.torlen"), std::string(255, 'n'), longest}) {
    test::TempDir dir;
    auto path = dir / name;
    writeFileAtomic(path, std::string_view("first version"));
    writeFileAtomic(path, std::string_view("second"));
    EXPECT_EQ(readWholeTextFile(path), "second") << name.size();
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1) << name.size();
  }
}

TEST(FileIo, FailedWriteKeepsTheOldFile) {
  if (::geteuid() == 0) {
    // root ignores folder permissions; a missing folder still fails the write.
    test::TempDir dir;
    EXPECT_THROW(writeFileAtomic(dir / "missing" / "a.txt", std::string_view("x")), IOError);
    return;
  }
  test::TempDir dir;
  auto path = dir / "keep.txt";
  writeFileAtomic(path, std::string_view("good"));
  ::chmod(dir.path().c_str(), 0500);
  // Mode 0500 takes away the right to create entries in the folder, though the file itself stays
  // writable. The mode is put back so that the folder can be emptied later.
  EXPECT_THROW(writeFileAtomic(path, std::string_view("bad")), IOError);
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(readWholeTextFile(path), "good");
}

TEST(FileIo, NewFilesNeverReplaceAnEntryOfTheirName) {
  test::TempDir dir;
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  const std::string_view text = "new";
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(text.data()),
                                           text.size());
  writeFileAtomic(dir / "file", std::string_view("old"));
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_symlink(dir / "file", dir / "link");
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
  // The dangling link counts as taken although its target does not exist. Following it would
  // create "nowhere", which is checked below.
  for (const char* name : {"file", "folder", "link", "dangling"})
    EXPECT_FALSE(writeNewFileAt(folder, name, data, name)) << name;
  EXPECT_EQ(readWholeTextFile(dir / "file"), "old");
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
  EXPECT_TRUE(writeNewFileAt(folder, "fresh", data, "fresh"));
  EXPECT_EQ(readWholeTextFile(dir / "fresh"), "new");
  // A copy reads its source from where it stands to its end.
  const int source = ::open((dir / "file").c_str(), O_RDONLY);
  ::lseek(source, 1, SEEK_SET);
  // The source stands at offset 1 of "old", so the copy holds "ld".
  EXPECT_TRUE(copyNewFileAt(folder, "copy", source, "copy", false));
  ::close(source);
  EXPECT_EQ(readWholeTextFile(dir / "copy"), "ld");
  ::close(folder);
  int temporaries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    temporaries += entry.path().extension() == ".tmp";
  EXPECT_EQ(temporaries, 0);
}

TEST(FileIo, ReadsBinaryDataWhole) {
  test::TempDir dir;
  Bytes data;
  // 31 is odd, so every byte value, zero included, turns up in each run of 256 bytes.
  for (int i = 0; i < 200000; ++i) data.push_back(static_cast<std::uint8_t>(i * 31));
  writeFileAtomic(dir / "b.bin", data);
  EXPECT_EQ(readWholeFile(dir / "b.bin"), data);
  EXPECT_THROW(readWholeFile(dir / "none.bin"), IOError);
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

TEST(FileIo, MessagesNameThePath) {
  test::TempDir dir;
  auto missing = dir / "none.png";
  try {
    readWholeFile(missing);
    // Reached only when nothing was thrown.
    FAIL();
  } catch (const IOError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot open: " + missing.string());
  }
  auto inMissingFolder = dir / "no" / "a.txt";
  try {
    writeFileAtomic(inMissingFolder, std::string_view("x"));
    FAIL();
  } catch (const IOError& e) {
    // A failed write adds the system's reason after the path, unlike the failed read above.
    EXPECT_EQ(std::string(e.what()),
              "cannot open: " + inMissingFolder.string() + ": No such file or directory");
  }
}

}  // namespace
}  // namespace torlen
