/*
 * Checks how a uri-list turns into local file paths. One list mixes lines that name files here
 * with lines that do not and compares the whole result, single URIs cover forms that give an empty
 * path, and a folder of fixture files is held to what must be true of whatever bytes come in.
 */
#include "platform/uri_list.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace torlen {
namespace {

TEST(UriListTest, LocalFilePathsInListOrder) {
  char host[256] = "";
  ::gethostname(host, sizeof host);
  // Of its ten URIs five give paths. The host may be empty, localhost or this machine's name, LF
  // ends a line as well as CR LF, and the fragment is dropped. A foreign host, a relative path, an
  // escaped NUL and a broken escape each lose their line.
  std::string list = std::string("# dragged from a file manager\r\n") +
                     "file:///home/u/b%20c.svg\r\n"
                     "http://example.com/a.svg\r\n"
                     "file://localhost/tmp/%C3%A9t%C3%A9.dxf\r\n"
                     "file:/srv/plain.stl\n"
                     "file://" +
                     host +
                     "/var/on%2Dhost.png\r\n"
                     "file://elsewhere/share/x.svg\r\n"
                     "file:relative/path.svg\r\n"
                     "file:///tmp/nul%00name\r\n"
                     "file:///tmp/bad%zzescape\r\n"
                     "FILE:///tmp/upper.svg#frag\r\n"
                     "\r\n";
  EXPECT_EQ(filePathsFromUriList(list),
            (std::vector<std::string>{"/home/u/b c.svg", "/tmp/\xC3\xA9t\xC3\xA9.dxf",
                                      "/srv/plain.stl", "/var/on-host.png", "/tmp/upper.svg"}));
  EXPECT_EQ(filePathsFromUriList(""), std::vector<std::string>{});
  EXPECT_EQ(filePathFromUri("file:///tmp/cut%4"), "");
  // The length of 10 keeps the two NULs, at which a plain C string would end.
  EXPECT_EQ(filePathFromUri(std::string("file:/W\0\0-", 10)), "");
}

// Fuzzing seeds and findings: every path a list gives is absolute and holds no NUL.
TEST(UriListTest, FixturesGiveOnlyAbsolutePaths) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(source) /
                                                               "tests/fixtures/uri_list")) {
    const Bytes data = test::readFile(entry.path());
    for (const std::string& path :
         filePathsFromUriList({reinterpret_cast<const char*>(data.data()), data.size()})) {
      EXPECT_EQ(path.substr(0, 1), "/") << entry.path();
      EXPECT_EQ(path.find('\0'), std::string::npos) << entry.path();
    }
  }
}

}  // namespace
}  // namespace torlen
