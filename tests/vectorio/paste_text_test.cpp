// Oracles: urllib.parse (urlsplit, unquote_to_bytes) of Python's standard library for the URI
// lists; ezdxf writes the DXF drawings, xml.etree the SVG ones (read back by svgelements).
#include "vectorio/paste_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace torlen {
namespace {

using Paths = std::vector<std::string>;

// Returns the script's output, which UriListsAgreeWithPython parses as JSON. The arguments reach
// the shell as they stand, so a caller quotes paths itself. ASSERT_NE cannot be used in a function
// that returns a value, so an unset variable records a failure and the run goes on from the
// current folder.
std::string pasteOracle(const std::string& arguments) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  EXPECT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  return test::runOrFail(std::string(test::kSystemPython) + " " +
                         test::shellQuote(std::string(source ? source : ".") +
                                          "/tests/vectorio/paste_text_oracle.py") +
                         " " + arguments);
}

// Two hex digits make one byte, so "2f41" gives "/A"; an odd digit at the end is dropped. Hex lets
// the oracle's JSON carry bytes that are not valid UTF-8.
std::string bytesFromHex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(PasteTextTest, SvgAndDxfRecognisedByContent) {
  // The svg tag starts at byte 5006 here and at byte 3022 in the next text, which must still be
  // recognised despite the long run of blanks.
  const std::string late = "<html>" + std::string(5000, ' ') + "<svg/></html>";
  const std::string early = "<?xml version=\"1.0\"?>\n" + std::string(3000, ' ') + "<svg/>";
  struct Case {
    std::string text;
    bool svg, dxf;
  } cases[] = {
      {"   <svg xmlns='http://www.w3.org/2000/svg'/>", true, false},
      {early, true, false},
      {late, false, false},
      {"<SVG WIDTH='1'/>", true, false},
      {"\xEF\xBB\xBF<svg/>", true, false},
      {"text <svg/>", false, false},
      {"", false, false},
      {"  0  \nsection\n2\nHEADER", false, true},
      {"\n\n0\r\nSECTION\r\n", false, true},
      {"0\rSECTION", false, true},
      {"\xEF\xBB\xBF"
       "0\nSECTION\n",
       false, true},
      {"0\n\nSECTION\n", false, false},
      {"0\n", false, false},
      {"00\nSECTION\n", false, false},
      {"0\nSECTIONS\n", false, false},
  };
  // Both recognisers see each text, so a row also shows that neither claims the other's format.
  // For DXF, blanks around the 0, blank lines before it and CR, LF or CRLF endings pass, while
  // "00", "SECTIONS" or a blank line between the two do not.
  for (const Case& c : cases) {
    EXPECT_EQ(looksLikeSvg(c.text), c.svg) << c.text.substr(0, 40);
    EXPECT_EQ(looksLikeDxf(c.text), c.dxf) << c.text.substr(0, 40);
  }
}

TEST(PasteTextTest, DrawingsWrittenByOtherProgramsAreRecognised) {
  test::TempDir dir;
  pasteOracle("drawings " + test::shellQuote(dir.path().string()));
  int svgs = 0, dxfs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const Bytes bytes = test::readFile(entry.path());
    const std::string text(bytes.begin(), bytes.end());
    const bool isSvg = entry.path().extension() == ".svg";
    svgs += isSvg;
    dxfs += !isSvg;
    // The second round puts a UTF-8 byte order mark in front, which must not change the answer.
    for (const std::string& t : {text, "\xEF\xBB\xBF" + text}) {
      EXPECT_EQ(looksLikeSvg(t), isSvg) << entry.path();
      EXPECT_EQ(looksLikeDxf(t), !isSvg) << entry.path();
    }
  }
  EXPECT_EQ(svgs, 2);
  EXPECT_EQ(dxfs, 3);
}

TEST(PasteTextTest, QuotesEscapesAndAbsolutePaths) {
  EXPECT_EQ(unquotePath("  \"C:\\My Files\\a.svg\" "), "C:\\My Files\\a.svg");
  EXPECT_EQ(unquotePath("'/home/a.svg'"), "/home/a.svg");
  EXPECT_EQ(unquotePath("\"/home/a.svg'"), "\"/home/a.svg'");
  // A lone quote is both first and last character, yet it is no pair and must stay.
  EXPECT_EQ(unquotePath("\""), "\"");

  EXPECT_EQ(percentDecode("a%20b%2Fc%2fd"), "a b/c/d");
  EXPECT_EQ(percentDecode("end%"), "end%");
  EXPECT_EQ(percentDecode("end%4"), "end%4");
  // A % without two hex digits stays and decoding resumes at the next character: the first % of
  // "%%41" is kept, then %41 gives A.
  EXPECT_EQ(percentDecode("%zz%%41"), "%zz%A");
  EXPECT_EQ(percentDecode("%00"), std::string(1, '\0'));

  for (const char* yes : {"/home", "\\\\server\\share", "C:/a", "c:\\a"})
    EXPECT_TRUE(isAbsolutePath(yes)) << yes;
  for (const char* no : {"", "notes", "C:", "C:a", "1:/a", "\\a"})
    EXPECT_FALSE(isAbsolutePath(no)) << no;
}

TEST(PasteTextTest, FileUris) {
  struct Case {
    const char* uri;
    std::string path;
  } cases[] = {
      {"file:///C:/Users/a%20b.svg", "/C:/Users/a b.svg"},
      {"FILE://LOCALHOST/C:/Users/a%20b.svg", "/C:/Users/a b.svg"},
      {"file:///home/a.svg", "/home/a.svg"},
      {"  file:/home/a.svg\t", "/home/a.svg"},
      {"file://server/share/a.svg", ""},
      {"file://localhost", ""},
      {"file:///home/a%", "/home/a%"},
      {"file:///home/a%g1", "/home/a%g1"},
      {"file:///etc/passwd%00.svg", ""},
      {"http://example.com/a.svg", ""},
      {"/home/a.svg", ""},
  };
  // An empty path means refusal: another scheme, a host other than localhost, no path, or a
  // decoded NUL. Drive paths keep the slash before the letter, as in "/C:/Users/a b.svg".
  for (const Case& c : cases) EXPECT_EQ(fileUriToPath(c.uri), c.path) << c.uri;
}

TEST(PasteTextTest, UriLists) {
  struct Case {
    std::string list;
    Paths paths;
  } cases[] = {
      {"copy\nfile:///C:/a.svg", {"/C:/a.svg"}},
      {"file:///C:/a.svg\ncopy", {}},
      {"# comment\nC:\\a.svg\nnotes", {}},
      {"\"C:\\Users\\a b.svg\"\r\n\\\\server\\d.svg\r\nc:/x.dxf\r\n",
       {"C:\\Users\\a b.svg", "\\\\server\\d.svg", "c:/x.dxf"}},
      {"cut\r\n\r\n# x\r\nfile://localhost/home/a%20b.svg\r\n/home/c.dxf",
       {"/home/a b.svg", "/home/c.dxf"}},
      {"file:///home/a.svg\nfile://other/b.svg", {}},
      {"file:///home/a%00.svg", {}},
      {std::string("\0\0/home/a.svg\0", 14), {"/home/a.svg"}},
      {std::string("/home/a\0b.svg", 13), {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(pathsFromUriList(c.list), c.paths) << c.list;
}

TEST(PasteTextTest, UriListsAgreeWithPython) {
  const nlohmann::json cases = nlohmann::json::parse(pasteOracle("urilists 1000 7"));
  ASSERT_EQ(cases.size(), 1000u);
  int withPaths = 0;
  for (const nlohmann::json& c : cases) {
    const std::string text = bytesFromHex(c["text"].get<std::string>());
    Paths expected;
    for (const nlohmann::json& p : c["paths"])
      expected.push_back(bytesFromHex(p.get<std::string>()));
    withPaths += !expected.empty();
    EXPECT_EQ(pathsFromUriList(text), expected) << c["text"];
  }
  EXPECT_GT(withPaths, 200);  // the generator makes usable lists too, not only refusals
}

TEST(PasteTextTest, FixturesGiveNoPathHoldingNul) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(source) /
                                                               "tests/fixtures/paste_text")) {
    ++files;
    const Bytes bytes = test::readFile(entry.path());
    const std::string text(bytes.begin(), bytes.end());
    // A NUL inside a path would cut it short in C file calls. The fixtures are checked for this
    // property alone, with no expected paths.
    for (const std::string& path : pathsFromUriList(text))
      EXPECT_EQ(path.find('\0'), std::string::npos) << entry.path();
    EXPECT_EQ(fileUriToPath(text).find('\0'), std::string::npos) << entry.path();
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace torlen
