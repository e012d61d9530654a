// Oracle: Python's html.entities.html5 for the named references; ICU's u_tolower for the
// simple lower-case mapping.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include "base/utf8.h"
#include "richtext/markdown/markdown_steps.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// Two lower-case digits per byte: 0xC3 gives "c3". The loop variable is unsigned because a
// negative char would index before the start of the digits.
std::string hexBytes(std::string_view s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Checks the sizes and the start of the packed form, then hands both the loaded table and the
// packed text to a Python script for comparison. The packed values are code points in hex, not
// UTF-8: AElig is "c6", where its bytes would be c3 86.
TEST(MdCharRefs, EntityTableEqualsHtml5NamedReferences) {
  const auto table = loadHtmlEntities();
  EXPECT_EQ(table.size(), 2125u);
  EXPECT_EQ(packedHtmlEntities().size(), 26666u);
  EXPECT_EQ(packedHtmlEntities().substr(0, 16), "AElig=c6;AMP=26;");
  test::TempDir dir;
  std::string lines;
  // Values are written in hex because some of them, such as those of Tab and NewLine, would break
  // up the lines and columns of the file.
  for (const auto& [name, value] : table) lines += name + "\t" + hexBytes(value) + "\n";
  test::writeFile(dir / "table.txt", Bytes(lines.begin(), lines.end()));
  const std::string_view packed = packedHtmlEntities();
  test::writeFile(dir / "packed.txt", Bytes(packed.begin(), packed.end()));
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  // Must come before the path is built, since making a std::string from a null pointer is
  // undefined.
  ASSERT_NE(source, nullptr);
  const std::string script = std::string(source) + "/tests/richtext/markdown/entity_oracle.py";
  test::runOrFail(std::string(test::kSystemPython) + " " + test::shellQuote(script) + " " +
                  test::shellQuote((dir / "table.txt").string()) + " " +
                  test::shellQuote((dir / "packed.txt").string()));
}

TEST(MdCharRefs, ScanCharRefCases) {
  struct Case {
    std::string text;
    std::int64_t used;
    std::string decoded;
  };
  // The used count includes the '&' and the ';', and 0 means that no reference starts here. Seven
  // decimal digits are accepted, so "&#1234567;" uses 10 characters and gives U+FFFD for being
  // above U+10FFFF; with eight digits it is no reference at all.
  const Case cases[] = {
      {"&amp;", 5, "&"},
      {"&AMP;", 5, "&"},
      {"&amp", 0, ""},
      {"&nosuchname;", 0, ""},
      {"&#35;", 5, "#"},
      {"&#x22;", 6, "\""},
      {"&#X22;", 6, "\""},
      {"&#0;", 4, "\xEF\xBF\xBD"},
      {"&#1234567;", 10, "\xEF\xBF\xBD"},
      {"&#12345678;", 0, ""},
      {"&#xD800;", 8, "\xEF\xBF\xBD"},
      {"&#x110000;", 10, "\xEF\xBF\xBD"},
      {"&#;", 0, ""},
      {"&#x;", 0, ""},
      {"&ngE;", 5, "\xE2\x89\xA7\xCC\xB8"},
      {"&fjlig;", 7, "fj"},
      {"&" + std::string(41, 'a') + ";", 0, ""},
  };
  for (const Case& c : cases) {
    const MdCharRef ref = scanCharRef(c.text, 0);
    EXPECT_EQ(ref.used, c.used) << c.text;
    EXPECT_EQ(ref.text, c.decoded) << c.text;
  }
  // The lookup takes the bare name, without '&' or ';', and answers an unknown name with an empty
  // string.
  EXPECT_EQ(lookupEntity("zwnj"), "\xE2\x80\x8C");
  EXPECT_EQ(lookupEntity("amp;"), "");
}

TEST(MdCharRefs, UnescapeMarkdownCases) {
  // A backslash goes only before ASCII punctuation; before a letter or at the end of the text it
  // stays, as do references that don't resolve.
  const std::pair<std::string, std::string> cases[] = {
      {"\\*", "*"},
      {"\\a", "\\a"},
      {"x\\", "x\\"},
      {"&copy; \\&", "\xC2\xA9 &"},
      {"&nope; & &#", "&nope; & &#"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(unescapeMarkdown(in), out) << in;
}

TEST(MdCharRefs, SimpleLowercaseEqualsIcuEverywhere) {
  int differences = 0;
  // Covers surrogates and unassigned code points too. The expected values follow the Unicode data
  // of the linked ICU, so an ICU with newer case pairs can show differences here.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const auto expected = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
    if (simpleLowercase(c) != expected && ++differences <= 10) {
      ADD_FAILURE() << std::hex << "U+" << static_cast<std::uint32_t>(c) << " gives "
                    << static_cast<std::uint32_t>(simpleLowercase(c)) << ", ICU "
                    << static_cast<std::uint32_t>(expected);
    }
  }
  EXPECT_EQ(differences, 0);
}

TEST(MdCharRefs, FoldLinkLabelCases) {
  // Runs of spaces, tabs and newlines become one space and are trimmed at the ends, but a form
  // feed is kept. Folding can change the length: both forms of sharp s become "ss", which a simple
  // lower-case mapping could not give.
  const std::pair<std::string, std::string> cases[] = {
      {"  Foo\n\tBAR  ", "foo bar"},
      {"Stra\xC3\x9F"
       "e",
       "strasse"},
      {"\xE1\xBA\x9E", "ss"},
      {"\xD0\x90\xD0\x91", "\xD0\xB0\xD0\xB1"},
      {"\xCE\xA9mega", "\xCF\x89mega"},
      {"a\f b", "a\f b"},
      {" \n ", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(foldLinkLabel(in), out) << in;
  EXPECT_EQ(foldLinkLabel("\xCE\x91\xCE\x92\xCE\x93"), foldLinkLabel("\xCE\xB1\xCE\xB2\xCE\xB3"));
}

TEST(MdCharRefs, RuneAtIndexReadsLenientlyButNeverSwallows) {
  struct Case {
    std::string text;
    std::size_t index;
    char32_t rune;
  };
  // The index counts bytes. A lead byte followed by "A" yields itself, and index 1 still finds the
  // "A". The literals are split there because "\xC3A" would be read as one longer escape.
  const Case cases[] = {
      {"a", 0, U'a'},
      {"\xC3\xA9", 0, 0xE9},
      {"x\xC3", 1, 0xFFFD},  // cut off by the end of the text
      {"\xC3"
       "A",
       0, 0xC3},  // a lead byte without its continuation is itself
      {"\xC3"
       "A",
       1, U'A'},
      {"\x80", 0, 0x80},                    // a stray continuation byte is itself
      {"\xED\xA0\x80", 0, 0xFFFD},          // a surrogate
      {"\xF8\x88\x80\x80\x80", 0, 0xFFFD},  // five bytes, above U+10FFFF
      {"\xF0\x9F\x98\x80", 0, 0x1F600},
  };
  for (const Case& c : cases) EXPECT_EQ(runeAtIndex(c.text, c.index), c.rune) << c.index;
}

}  // namespace
}  // namespace torlen
