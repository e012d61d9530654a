// Oracle: Python's "mac_roman" codec for Macintosh names.
#include <gtest/gtest.h>

#include "fonts/sfnt_builder.h"
#include "fonts/ttf/ttf.h"
#include "fonts/ttf/ttf_steps.h"
#include "support/byte_fixtures.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using test::NameEntry;
using test::utf16Be;

// Comparing space-separated upper-case hex keeps a mismatch readable when the text holds
// multi-byte or invisible characters.
std::string hexOf(const std::string& text) {
  return test::hexBytes(Bytes(text.begin(), text.end()));
}

TEST(FontNames, Utf16) {
  struct Case {
    Bytes bytes;
    std::string utf8;
  };
  // The first row pairs its surrogates: 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four bytes in
  // UTF-8. An unpaired surrogate becomes U+FFFD (EF BF BD) and uses up just its own two bytes, so
  // the 'A' after it survives.
  const Case cases[] = {
      {{0xD8, 0x3D, 0xDE, 0x00}, "F0 9F 98 80"},
      {{0xD8, 0x3D, 0x00, 0x41}, "EF BF BD 41"},  // an unpaired high surrogate
      {{0xDE, 0x00, 0x00, 0x41}, "EF BF BD 41"},  // a low one alone
      {{0x00, 0x41, 0xD8, 0x3D}, "41 EF BF BD"},  // a high one at the end
      {{0x00, 0xE9, 0x00}, "C3 A9"},              // a last odd byte is dropped
  };
  for (const Case& c : cases) EXPECT_EQ(hexOf(utf16BeToUtf8(c.bytes)), c.utf8) << c.utf8;
}

TEST(FontNames, MacRomanMatchesPython) {
  const std::string expected =
      test::runOrFail(std::string(test::kSystemPython) +
                      " -c \"import sys; sys.stdout.buffer.write(bytes(range(256)).decode("
                      "'mac_roman').encode('utf-8'))\"");
  std::string ours;
  // Each byte is converted on its own and appended in order from 0 to 255, which lines up with
  // Python decoding the whole range in one call.
  for (int b = 0; b < 256; ++b) ours += macRomanToUtf8(Bytes{static_cast<std::uint8_t>(b)});
  EXPECT_EQ(ours, expected);
}

TEST(FontNames, RankAndText) {
  const Bytes english = utf16Be(u"Sans"), german = utf16Be(u"Serifenlos");
  struct Case {
    const char* what;
    std::vector<NameEntry> names;
    std::string family, subfamily, fullName;
  };
  // Entries give platform, encoding, language, name id and raw bytes; ids 1, 2 and 4 are family,
  // subfamily and full name. Where no entry has id 4, the full name falls back to the family
  // alone, so "Bold" is not appended to it. The two German rows swap the order to show that
  // language decides, not position. Byte 0x8E is Mac Roman for U+00E9, hence C3 A9.
  const Case cases[] = {
      {"US English after German",
       {{3, 1, 0x407, 1, german}, {3, 1, 0x409, 1, english}},
       "Sans",
       "",
       "Sans"},
      {"US English before German",
       {{3, 1, 0x409, 1, english}, {3, 1, 0x407, 1, german}},
       "Sans",
       "",
       "Sans"},
      {"Macintosh Roman alone",
       {{1, 0, 0, 1, {'C', 'a', 'f', 0x8E}}, {1, 0, 0, 2, test::bytesOf("Bold")}},
       "Caf\xC3\xA9",
       "Bold",
       "Caf\xC3\xA9"},
      {"Unicode over Macintosh",
       {{1, 0, 0, 4, test::bytesOf("Mac")}, {0, 3, 0, 4, utf16Be(u"Uni")}},
       "",
       "",
       "Uni"},
      {"an empty text is skipped",
       {{3, 1, 0x409, 1, {}}, {1, 0, 0, 1, test::bytesOf("Mac")}},
       "Mac",
       "",
       "Mac"},
      {"control characters become spaces",
       {{3, 10, 0x409, 4, utf16Be(u"A\nB\tC\u0085")}},
       "",
       "",
       "A B C "},
      {"other platforms are skipped",
       {{2, 0, 0, 1, test::bytesOf("ISO")}, {3, 3, 0x409, 1, english}},
       "",
       "",
       ""},
  };
  for (const Case& c : cases) {
    const FontNames names = readFontNames(test::nameTable(c.names));
    EXPECT_EQ(names.family, c.family) << c.what;
    EXPECT_EQ(names.subfamily, c.subfamily) << c.what;
    EXPECT_EQ(names.fullName, c.fullName) << c.what;
  }
  // Records and strings that do not fit are skipped; reading never fails.
  Bytes table = test::nameTable({{3, 1, 0x409, 1, english}, {3, 1, 0x409, 2, utf16Be(u"Bold")}});
  // Twenty bytes hold the 6-byte header, the first 12-byte record and two bytes of the second, so
  // the first record is whole but its string lies past the end.
  EXPECT_EQ(readFontNames(Bytes(table.begin(), table.begin() + 20)).family, "");
  Bytes longString = table;
  // Setting the high byte turns the length 8 into 0x7F08 = 32520, far past the table. The second
  // record must still be read, because each record is checked on its own.
  longString[6 + 8] = 0x7F;  // the first record's length
  EXPECT_EQ(readFontNames(longString).family, "");
  EXPECT_EQ(readFontNames(longString).subfamily, "Bold");
  // Three bytes are fewer than the 6-byte header, so not even the record count can be read.
  EXPECT_EQ(readFontNames(Bytes{0, 0, 0}).fullName, "");
}

TEST(FontNames, StyleFlags) {
  // Builds an OS/2 table with fsSelection at bytes 62 and 63, then cuts or zero-pads it to the
  // given size. Size 64 is the smallest that keeps the field whole; 63 loses its low byte, which
  // carries both style bits.
  auto os2 = [](int fsSelection, std::size_t size) {
    Bytes t(62, 0);
    appendU16be(t, fsSelection);
    t.resize(size, 0);
    return t;
  };
  struct Case {
    const char* what;
    test::Tables tables;
    bool bold, italic;
  };
  // In fsSelection 0x20 is bold and 0x01 italic, while macStyle uses 2 for italic. The last row
  // takes bold from OS/2 and italic from head, so the two sources are combined and neither
  // replaces the other.
  const Case cases[] = {
      {"neither", {}, false, false},
      {"OS/2 bold", {{"OS/2", os2(0x20, 78)}}, true, false},
      {"OS/2 italic", {{"OS/2", os2(0x01, 64)}}, false, true},
      {"an OS/2 too short", {{"OS/2", os2(0x21, 63)}}, false, false},
      {"macStyle adds to OS/2",
       {{"OS/2", os2(0x20, 78)}, {"head", test::headTable(1000, 1, 2)}},
       true,
       true},
  };
  for (const Case& c : cases) {
    FontPtr font =
        parseTrueType(test::glyfFont({test::simpleGlyph({{{0, 0}, {1, 1}}})}, c.tables), 0);
    EXPECT_EQ(font->bold, c.bold) << c.what;
    EXPECT_EQ(font->italic, c.italic) << c.what;
  }
}

}  // namespace
}  // namespace torlen
