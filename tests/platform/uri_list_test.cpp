#include "platform/uri_list.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace torlen {
namespace {

TEST(UriListTest, LocalFilePathsInListOrder) {
  char host[256] = "";
  ::gethostname(host, sizeof host);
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
}

}  // namespace
}  // namespace torlen
