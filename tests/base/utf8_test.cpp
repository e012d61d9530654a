/*
 * Pins down two ways of reading UTF-8. decodeUtf8 and isValidUtf8 are strict: ill-formed bytes
 * become U+FFFD and make the text invalid. nextLenientCodePoint takes overlong, five-byte and
 * six-byte forms and reads stray bytes as Latin-1, moving the caller's position past what it used.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <vector>

namespace torlen {
namespace {

TEST(Utf8, RoundTripsEveryPlane) {
  // The second row holds the pairs around each change of encoded length: 0x7F to 0x80 goes from
  // one byte to two, 0x7FF to 0x800 to three, 0xFFFF to 0x10000 to four.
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
  // In these cases each rejected byte gives its own U+FFFD, so E2 82 cut short gives two.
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

// The lenient reading of laid-out text: each case's code points and byte lengths.
TEST(Utf8, LenientReading) {
  struct Case {
    std::string bytes;
    std::u32string decoded;
    std::vector<std::size_t> lengths;
  };
  // C0 AF gives 0 << 6 | 0x2F, which is '/'. An unfinished sequence becomes U+FFFD at the end of
  // the text, as in x C3, but is read as Latin-1 when an ASCII letter interrupts it.
  const Case cases[] = {
      {"a\xC3\xA9", U"a\u00E9", {1, 2}},
      {"\xE2\x82\xAC\xF0\x9F\x98\x80", U"\u20AC\U0001F600", {3, 4}},
      {"\xC0\xAF", U"/", {2}},                                     // overlong, accepted
      {"\xF8\x88\x80\x80\x80", std::u32string(1, 0x200000), {5}},  // five bytes
      {"\xFD\xBF\xBF\xBF\xBF\xBF", std::u32string(1, 0x7FFFFFFF), {6}},
      {"x\xC3", U"x\uFFFD", {1, 1}},  // cut off by the end
      {"\xA9", U"\u00A9", {1}},       // stray continuation byte
      {"\xFE\xFF", U"\u00FE\u00FF", {1, 1}},
      {"\xC3"
       "AB",
       U"\u00C3AB",
       {1, 1, 1}},  // Latin-1 before ASCII
      {"\xE2\x82"
       "A",
       U"\u00E2\u0082A",
       {1, 1, 1}},
  };
  for (const Case& c : cases) {
    std::u32string decoded;
    std::vector<std::size_t> lengths;
    // The loop has no step of its own: nextLenientCodePoint must advance pos, or it would not end.
    for (std::size_t pos = 0; pos < c.bytes.size();) {
      const std::size_t start = pos;
      decoded.push_back(nextLenientCodePoint(c.bytes, pos));
      lengths.push_back(pos - start);
    }
    EXPECT_EQ(decoded, c.decoded) << c.bytes;
    EXPECT_EQ(lengths, c.lengths) << c.bytes;
  }
}

}  // namespace
}  // namespace torlen
