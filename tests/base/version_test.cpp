/*
 * Covers reading, ordering and showing version texts. parseVersion yields numeric parts and a
 * suffix; compareVersions treats absent parts as 0 and a suffix as older than none, and
 * compareSuffixes orders two suffixes by themselves. Both comparison tests also swap their
 * arguments and expect the opposite sign, so a rule that works in one direction only would show.
 */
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
  // Numbers decide first: 1.1.3-rc.1 is newer than 1.1.2 although it has a suffix. A suffix after
  // "+" counts as older too, so 1.2.0+5 comes before 1.2.0.
  const Case cases[] = {
      {"1.1.2", "1.1.2", 0},
      {"1.1", "1.1.0", 0},
      {"V1.2", "1.2.0", 0},
      {"1.0.0", "1.1.2", -1},
      {"1.10.0", "1.9.9", 1},
      {"1.10", "1.9", 1},
      {"2", "1.99.99", 1},
      {"1.1.2-rc.1", "1.1.2", -1},
      {"1.1.2", "1.1.2-beta", 1},
      {"1.2.0+5", "1.2.0", -1},
      {"1.1.2-rc.2", "1.1.2-rc.10", -1},
      {"1.1.3-rc.1", "1.1.2", 1},
      {"01.02", "1.2", 0},
      {"1.2.x", "1.2.0", 0},
      {"  1.2.0\t\n", "1.2", 0},
      {"", "", 0},
      // A number beyond 64 bits is unreadable and counts as 0.
      {"99999999999999999999.0", "1.0", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareVersions(c.a, c.b), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(compareVersions(c.b, c.a), -c.sign) << c.b << " vs " << c.a;
  }
}

TEST(Version, ComparesSuffixesWithDigitRunsAsHeldNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // Digit runs compare by value, so rc.2 comes before rc.10, but very large ones are not told
  // apart: rc1000000001 equals rc1000000002.
  const Case cases[] = {
      {"rc.2", "rc.10", -1},
      {"rc01", "rc1", 0},
      {"Beta", "beta", 0},
      {"rc1", "rc1a", -1},
      {"rc1000000001", "rc1000000002", 0},
      {"alpha", "beta", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareSuffixes(c.a, c.b), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(compareSuffixes(c.b, c.a), -c.sign) << c.b << " vs " << c.a;
  }
}

TEST(Version, ParsesPartsAndSuffix) {
  struct Case {
    const char* text;
    std::vector<std::int64_t> parts;
    const char* suffix;
  };
  // A single underscore between digits is skipped, while a double one makes the part 0.
  // 9223372036854775807 still fits int64; one more gives 0.
  const Case cases[] = {
      {"x.5", {0, 5}, ""},
      {"1_0.2", {10, 2}, ""},
      {"9223372036854775808.1", {0, 1}, ""},
      {"9223372036854775807", {9223372036854775807}, ""},
      {"", {0}, ""},
      {" v1.2.0-rc.1+7 ", {1, 2, 0}, "rc.1+7"},
      {"1.2+build-5", {1, 2}, "build-5"},
      {"1__0", {0}, ""},
  };
  for (const Case& c : cases) {
    const VersionNumber v = parseVersion(c.text);
    EXPECT_EQ(v.parts, c.parts) << c.text;
    EXPECT_EQ(v.suffix, c.suffix) << c.text;
  }
}

TEST(Version, ShowsPreReleasesAfterABlank) {
  struct Case {
    const char* text;
    const char* shown;
  };
  // Only the first "-" turns into a blank, so rc-2 shows as RC-2; a "+" suffix stays as written.
  const Case cases[] = {
      {"1.1.2", "1.1.2"},
      {"1.2.0-rc.1", "1.2.0 RC 1"},
      {"2.0.0-beta.2", "2.0.0 Beta 2"},
      {"1.3.0-alpha", "1.3.0 Alpha"},
      {"1.2.0-RC.1", "1.2.0 RC 1"},
      {"1.2.0+build.5", "1.2.0+build.5"},
      {"V1.2.0", "V1.2.0"},
      {"1.2.0-", "1.2.0 "},
      {"1.2.0-rc-2", "1.2.0 RC-2"},
  };
  for (const Case& c : cases) EXPECT_EQ(displayVersion(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace torlen
