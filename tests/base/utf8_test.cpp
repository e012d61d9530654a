#include "base/utf8.h"

#include <gtest/gtest.h>

namespace torlen {
namespace {

TEST(Utf8, RoundTripsEveryPlane) {
  std::u32string points = {U'A', 0xE9, 0x20AC, 0xFFFD, 0x1F600, 0x10FFFF,
                           0x7F, 0x80, 0x7FF,  0x800,  0xFFFF,  0x10000};
  std::string text = encodeUtf8(points);
  EXPECT_TRUE(isValidUtf8(text));
  EXPECT_EQ(decodeUtf8(text), points);
  EXPECT_EQ(encodeUtf8(U"\u20ac"), "\xE2\x82\xAC");
}

TEST(Utf8, ReplacesIllFormedSequences) {
  struct Case {
    std::string bytes;
    std::u32string decoded;
  };
  const Case cases[] = {
      {"\xC0\xAF", U"\uFFFD\uFFFD"},                      // overlong
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"a\xE2\x82", U"a\uFFFD\uFFFD"},                    // cut short
      {"\x80x", U"\uFFFDx"},                              // stray continuation
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(isValidUtf8(c.bytes));
    EXPECT_EQ(decodeUtf8(c.bytes), c.decoded);
  }
}

TEST(Utf8, EncodesSurrogatesAsReplacement) {
  EXPECT_EQ(encodeUtf8(std::u32string{0xD800}), "\xEF\xBF\xBD");
  EXPECT_EQ(encodeUtf8(std::u32string{0x110000}), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace torlen
