/*
 * Checks how a program line is cut into coloured spans, each a byte range with a token class. One
 * table fixes the class of each letter, a second gives whole lines with their expected spans, and
 * a last test feeds random mixtures of real program words and awkward characters. The second and
 * third both go through expectSpansTile, which holds the rule that the spans cover the line
 * without gaps or overlaps.
 */
#include "machine/machinejob/syntax_spans.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace torlen {
namespace {

// Spans written as "text:class" pairs, so a failing case shows what went where.
std::string spanText(std::string_view line, const std::vector<SyntaxSpan>& spans) {
  std::string text;
  for (const SyntaxSpan& span : spans) {
    if (!text.empty()) text += ' ';
    text += '[';
    // Spans hold start and end, while substr wants a start and a length.
    text += line.substr(static_cast<std::size_t>(span.start),
                        static_cast<std::size_t>(span.end - span.start));
    text += "]:" + std::to_string(span.kind);
  }
  return text;
}

// The spans tile the line: the first starts at 0, each starts where the one before ends, the last
// ends at the line's end, none is empty and no two neighbours share a class.
void expectSpansTile(std::string_view line, const std::vector<SyntaxSpan>& spans) {
  std::int64_t at = 0;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    ASSERT_EQ(spans[i].start, at) << "line \"" << line << "\" span " << i;
    ASSERT_GT(spans[i].end, spans[i].start) << "line \"" << line << "\" span " << i;
    // tkLineNumber is the highest class number in use, 12 in the table of lines below.
    ASSERT_LE(spans[i].kind, tkLineNumber);
    if (i > 0) {
      ASSERT_NE(spans[i].kind, spans[i - 1].kind) << "line \"" << line << "\"";
    }
    at = spans[i].end;
  }
  // This also covers the empty line: no spans leaves the position at 0, which equals its size.
  ASSERT_EQ(at, static_cast<std::int64_t>(line.size())) << "line \"" << line << "\"";
}

TEST(SyntaxSpans, LetterClassesFollowTheTableInEitherCase) {
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // One entry for each letter from A to Z, in order, so index 0 is A and index 25 is Z.
  const TokenClass classes[] = {
      tkOtherAxis,  tkOtherAxis, tkOtherAxis, tkToolWord, tkParam,     tkFeedSpeed, tkG,
      tkToolWord,   tkArc,       tkArc,       tkArc,      tkParam,     tkM,         tkLineNumber,
      tkLineNumber, tkParam,     tkParam,     tkArc,      tkFeedSpeed, tkToolWord,  tkOtherAxis,
      tkOtherAxis,  tkOtherAxis, tkX,         tkY,        tkZ};
  for (std::size_t i = 0; i < letters.size(); ++i) {
    EXPECT_EQ(letterClass(letters[i]), classes[i]) << letters[i];
    EXPECT_EQ(letterClass(static_cast<char>(letters[i] - 'A' + 'a')), classes[i]) << letters[i];
  }
  for (char c : std::string("0123456789 ()[];%#+-.@`{_\t")) EXPECT_EQ(letterClass(c), tkPlain) << c;
  // Where char is signed this byte is negative, so the lookup must not use it directly as an
  // index.
  EXPECT_EQ(letterClass('\xC3'), tkPlain);
  EXPECT_EQ(letterClass('\0'), tkPlain);
}

TEST(SyntaxSpans, LinesSplitIntoClassedWords) {
  struct Case {
    const char* line;
    const char* spans;
  };
  // Neighbouring words of one class merge, as in "G0G1". A word takes blanks between its letter
  // and value, so "X 12" is one span, but not a tab and not trailing blanks. It takes a single
  // sign, so "X--1" splits after the first. Comments do not nest: "(a (b) c)" ends at the first
  // closing parenthesis and the c after it is read as an ordinary word.
  const Case cases[] = {
      {"G1 X10.5 Y-3", "[G1]:2 [ ]:0 [X10.5]:4 [ ]:0 [Y-3]:5"},
      {"X 12", "[X 12]:4"},
      {"G0(move)X1", "[G0]:2 [(move)]:1 [X1]:4"},
      {"G0 (no close X1", "[G0]:2 [ ]:0 [(no close X1]:1"},
      {"N10 G0", "[N10]:12 [ ]:0 [G0]:2"},
      {"%", "[%]:12"},
      {"(one)(two)", "[(one)(two)]:1"},
      {"G0G1", "[G0G1]:2"},
      {"#<depth>=5", "[#<depth>]:11 [=5]:0"},
      {"Z#5", "[Z#5]:6"},
      {"#12", "[#12]:11"},
      {"#_a1", "[#_a1]:11"},
      {"g1 x5 f300", "[g1]:2 [ ]:0 [x5]:4 [ ]:0 [f300]:9"},
      {"G1 X1 ; rest (of) X2", "[G1]:2 [ ]:0 [X1]:4 [ ]:0 [; rest (of) X2]:1"},
      {";", "[;]:1"},
      {"(a (b) c)", "[(a (b)]:1 [ ]:0 [c]:7 [)]:0"},
      {"M3 S18000", "[M3]:3 [ ]:0 [S18000]:9"},
      {"A1B2C3", "[A1B2C3]:7"},
      {"U.5 V+1 W-2", "[U.5]:7 [ ]:0 [V+1]:7 [ ]:0 [W-2]:7"},
      {"I1J2K3R4", "[I1J2K3R4]:8"},
      {"T2 D1 H3", "[T2]:10 [ ]:0 [D1]:10 [ ]:0 [H3]:10"},
      {"P0.5 Q1 L2 E3", "[P0.5]:11 [ ]:0 [Q1]:11 [ ]:0 [L2]:11 [ ]:0 [E3]:11"},
      {"O100", "[O100]:12"},
      {"X[1+2]Y3", "[X[1+2]]:4 [Y3]:5"},
      {"X [1+2", "[X [1+2]:4"},
      {"X--1", "[X-]:4 [-1]:0"},
      {"X+", "[X+]:4"},
      {"X", "[X]:4"},
      {"X  ", "[X]:4 [  ]:0"},
      {"G (c)", "[G]:2 [ ]:0 [(c)]:1"},
      {"XY", "[X]:4 [Y]:5"},
      {"X1.2.3", "[X1.2.3]:4"},
      {"-5 +3", "[-5 +3]:0"},
      {"12 G0", "[12 ]:0 [G0]:2"},
      {"\tG0", "[\t]:0 [G0]:2"},
      {"X\t1", "[X]:4 [\t1]:0"},
      {"G0 \xC3\xA9", "[G0]:2 [ \xC3\xA9]:0"},
      {"%G0", "[%]:12 [G0]:2"},
      {"N5%", "[N5%]:12"},
  };
  for (const Case& c : cases) {
    const std::vector<SyntaxSpan> spans = syntaxSpans(c.line);
    EXPECT_EQ(spanText(c.line, spans), c.spans) << "line \"" << c.line << "\"";
    expectSpansTile(c.line, spans);
  }
  EXPECT_TRUE(syntaxSpans("").empty());
}

TEST(SyntaxSpans, SpansCarryByteIndices) {
  // The end is exclusive: "G1" is bytes 0 and 1, written as 0 to 2.
  const std::vector<SyntaxSpan> expected = {
      {0, 2, tkG}, {2, 3, tkPlain}, {3, 8, tkX}, {8, 9, tkPlain}, {9, 12, tkY}};
  EXPECT_EQ(syntaxSpans("G1 X10.5 Y-3"), expected);
}

TEST(SyntaxSpans, RandomLinesFromAProgramAreTiled) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  const Bytes data =
      test::readFile(std::filesystem::path(source) / "tests/fixtures/gcode/header_mm.nc");
  std::vector<std::string> pieces;
  std::istringstream program(std::string(data.begin(), data.end()));
  for (std::string line; std::getline(program, line);) {
    std::istringstream words(line);
    for (std::string word; words >> word;) pieces.push_back(word);
  }
  ASSERT_FALSE(pieces.empty());
  const std::string extras = " \t()[];%#<>_+-.0123456789GXZNpqz\r\x01\xff";
  // The fixed seed gives the same lines on each run, so a failure can be repeated.
  std::mt19937 random(101);
  for (int n = 0; n < 100000; ++n) {
    std::string line;
    // Between 0 and 11 parts, so empty lines are tried too.
    const int parts = static_cast<int>(random() % 12);
    for (int p = 0; p < parts; ++p) {
      if (random() % 3 == 0) {
        line += extras[random() % extras.size()];
      } else {
        const std::string& piece = pieces[random() % pieces.size()];
        // Takes a tail of the word, which often cuts off its letter. Words read with >> are not
        // empty, so the modulo has no zero divisor.
        line += piece.substr(random() % piece.size());
      }
    }
    expectSpansTile(line, syntaxSpans(line));
    // A failed ASSERT leaves only the helper, so the loop has to stop itself or it could report
    // thousands of failures.
    if (testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace torlen
