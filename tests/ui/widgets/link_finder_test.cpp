// The web-link finder on a table of texts: trailing punctuation, the shortest link, the scheme
// in lower case only, links inside words.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/widgets/link_finder.h"

namespace torlen {
namespace {

TEST(LinkFinder, FindsTheLinksOfATableOfTexts) {
  struct Case {
    const char* text;
    std::vector<std::string> links;
  };
  const std::vector<Case> cases = {
      {"see (https://example.org/a), then", {"https://example.org/a"}},
      {"get https://example.org/v1.2/file.txt.", {"https://example.org/v1.2/file.txt"}},
      {"http://ab", {"http://ab"}},
      {"http://a", {}},
      {"https://", {}},
      {"HTTP://example.org and Https://example.org", {}},
      {"httpx://example.org", {}},
      {"httpxhttps://example.org", {}},
      {"a https://one.example b\thttp://two.example?",
       {"https://one.example", "http://two.example"}},
      {"http://ok.example!?;:", {"http://ok.example"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const LinkSpan& l : findUrls(c.text)) {
      EXPECT_EQ(l.text, l.target);
      got.push_back(l.target);
    }
    EXPECT_EQ(got, c.links) << c.text;
  }
}

}  // namespace
}  // namespace torlen
