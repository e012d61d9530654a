/*
 * Checks the encoder and decoder against fixed vectors, against each other and against Python's
 * module. The decoder is expected to be lenient about line breaks and left-out padding, but to
 * throw ValueError for other damage.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

#include "base/errors.h"
#include "support/test_support.h"

namespace torlen {
namespace {

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(Base64, EncodesTheStandardVectors) {
  // RFC 4648 section 10.
  struct Case {
    const char* plain;
    const char* encoded;
  };
  const Case cases[] = {{"", ""},
                        {"f", "Zg=="},
                        {"fo", "Zm8="},
                        {"foo", "Zm9v"},
                        {"foob", "Zm9vYg=="},
                        {"fooba", "Zm9vYmE="},
                        {"foobar", "Zm9vYmFy"}};
  for (const Case& c : cases) {
    EXPECT_EQ(encodeBase64(bytesOf(c.plain)), c.encoded);
    EXPECT_EQ(decodeBase64(c.encoded), bytesOf(c.plain)) << c.encoded;
  }
}

TEST(Base64, RoundTripsEveryByteAndSkipsWhiteSpace) {
  Bytes all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  std::string text = encodeBase64(all);
  EXPECT_EQ(decodeBase64(text), all);
  std::string wrapped;
  for (std::size_t i = 0; i < text.size(); ++i) {
    wrapped += text[i];
    // The 256 bytes encode to 344 characters, so breaks fall after characters 76, 152, 228 and
    // 304.
    if (i % 76 == 75) wrapped += "\r\n";
  }
  EXPECT_EQ(decodeBase64(wrapped), all);
  EXPECT_EQ(decodeBase64("Zm8"), bytesOf("fo"));  // padding may be left out
}

TEST(Base64, MatchesPythonOnRandomData) {
  // Oracle: Python's base64 module.
  test::TempDir dir;
  Bytes data;
  // 1000 is one more than a multiple of 3, so the expected text ends in two padding signs.
  for (int i = 0; i < 1000; ++i) data.push_back(static_cast<std::uint8_t>((i * 7919 + 13) >> 3));
  test::writeFile(dir / "in.bin", data);
  std::string expected = test::runOrFail(
      std::string(test::kSystemPython) +
      " -c 'import base64,sys; "
      "sys.stdout.write(base64.b64encode(open(sys.argv[1],\"rb\").read()).decode())' " +
      test::shellQuote((dir / "in.bin").string()));
  EXPECT_EQ(encodeBase64(data), expected);
}

TEST(Base64, RefusesDamagedText) {
  // In turn: data after padding, a lone character with only six bits, a character outside the
  // alphabet, too much padding, unused low bits that are not zero (h is 33, g is 32), and a
  // leftover fifth character.
  for (const char* bad : {"Zg=a", "Z", "Zm9v!", "Zg===", "Zh==", "Zm9vY"}) {
    EXPECT_THROW(decodeBase64(bad), ValueError) << bad;
  }
}

}  // namespace
}  // namespace torlen
