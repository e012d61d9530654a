#include "base/version.h"

#include <gtest/gtest.h>

namespace torlen {
namespace {

TEST(Version, ComparesNumbersWithMissingOnesAsZeroAndSuffixesAsOlder) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"1.1.2", "1.1.2", 0},
      {"1.1", "1.1.0", 0},
      {"1.0.0", "1.1.2", -1},
      {"1.10.0", "1.9.9", 1},
      {"2", "1.99.99", 1},
      {"1.1.2-rc.1", "1.1.2", -1},
      {"1.1.2", "1.1.2-beta", 1},
      {"1.1.2-rc.2", "1.1.2-rc.10", -1},
      {"1.1.3-rc.1", "1.1.2", 1},
      {"01.02", "1.2", 0},
      {"99999999999999999999.0", "1.0", 1},
  };
  for (const Case& c : cases) {
    const int got = compareVersions(c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
    const int back = compareVersions(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
  }
}

TEST(Version, LabelsPreReleasesAfterABlank) {
  EXPECT_EQ(versionLabel("1.1.2"), "1.1.2");
  EXPECT_EQ(versionLabel("1.2.0-rc.1"), "1.2.0 RC 1");
  EXPECT_EQ(versionLabel("1.2.0-beta.3"), "1.2.0 beta 3");
  EXPECT_EQ(versionLabel("1.2.0-rc-2"), "1.2.0 RC-2");
}

}  // namespace
}  // namespace torlen
