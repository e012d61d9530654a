/*
 * Checks how output text is made from a post. The first tests take number formatting and text
 * cleaning alone. The rest build a PostWriter from a short post, set its numbers, texts or lists,
 * and write block lines whose bracketed tokens are filled in. The writer carries state from line
 * to line, such as the last text of a modal value and the next line number, so the order of calls
 * decides the expected lines.
 */
#include "post/post_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <random>

#include "post/post_number.h"
#include "post/post_text.h"
#include "support/error_text.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using test::valueErrorOf;

PostPtr postOf(std::string_view text) {
  auto post = newPost();
  parseInto(*post, text);
  return post;
}

// The lines written, without their line endings (the test posts end lines with LF).
std::vector<std::string> linesOf(const PostWriter& w) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < w.text.size()) {
    // The text has to end with LF, so a post used with linesOf must set LINE_ENDING = [10].
    // Otherwise find gives npos at the end, at wraps to 0 and the loop starts over.
    std::size_t end = w.text.find('\n', at);
    lines.push_back(w.text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Oracle: C's printf rounding of the exact binary value.
std::string printfFixed(int decimals, double value) {
  // Room for the largest double: a sign, 309 digits, the point, 15 decimals and the closing NUL
  // take 327.
  char text[400];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

TEST(PostNumber, Examples) {
  // 5.5 in format 3.1 is padded to three whole digits. -0.0001 rounds to zero at three decimals
  // and loses its sign, while -0.06 becomes -0.1 and keeps it. NaN and infinity give zero at this
  // level; the writer itself refuses them, as a later test shows.
  const std::tuple<const char*, double, const char*> cases[] = {
      {"1.4", 12.5, "12.5000"},
      {"1.0", 2.6, "3"},
      {"3.1", 5.5, "005.5"},
      {"1.3", -0.0001, "0.000"},
      {"1.1", -0.06, "-0.1"},
      {"1.2", NAN, "0.00"},
      {"1.2", INFINITY, "0.00"},
      {"1.2", 0.125, "0.12"},
      {"1.0", 0.5, "0"},
      {"1.0", 2.5, "2"},
      {"1.0", 3.5, "4"},
      {"0.2", 0.25, "0.25"},
      {"4.0", -12, "-0012"},
      {"1.0", -0.0, "0"},
      {"20.15", 1, "00000000000000000001.000000000000000"},
  };
  for (const auto& [format, value, text] : cases)
    EXPECT_EQ(formatPostNumber(std::string_view(format), value), text) << format << " " << value;
  // Exact ties go to the even digit, as the binary value is exactly half way.
  for (double tie : {0.5, 1.5, 2.5, 0.125, 0.375, 1e15 + 0.5, 4503599627370495.5})
    for (int n : {0, 2})
      EXPECT_EQ(formatPostNumber(NumberFormat{1, n}, tie), printfFixed(n, tie)) << tie;
  std::string huge = formatPostNumber(NumberFormat{1, 15}, -1.7976931348623157e308);
  EXPECT_EQ(huge, printfFixed(15, -1.7976931348623157e308));
}

TEST(PostNumber, DigitsEqualPrintf) {
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> wide(-1e6, 1e6);
  std::uniform_int_distribution<int> decimals(0, 15);
  for (int i = 0; i < 200000; ++i) {
    double v;
    switch (i % 4) {
      case 0:
        v = wide(random);
        break;
      case 1:
        // The shift leaves 53 bits, which a double holds exactly. Scaled by 2^-40, the value is
        // below 8192 with up to 40 binary places.
        v = std::ldexp(static_cast<double>(random() >> 11), -40);
        break;
      case 2:
        // Lands close to half way at three decimals, where a rounding slip shows.
        v = static_cast<double>(random() % 100000) / 1000.0 + 0.0005;
        break;
      default:  // any exponent, from tiny to past 2^64
        v = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 200) - 150);
    }
    int n = decimals(random);
    std::string ours = formatPostNumber(NumberFormat{1, n}, v);
    // printf writes -0.00 for a tiny negative value, but a post number has no sign on zero. The
    // oracle therefore formats the absolute value and gets its minus only when a digit other than
    // 0 is left.
    std::string theirs = printfFixed(n, std::fabs(v));
    bool nonZero = theirs.find_first_of("123456789") != std::string::npos;
    if (v < 0 && nonZero) theirs = "-" + theirs;
    ASSERT_EQ(ours, theirs) << v << " " << n;
  }
}

TEST(PostText, SafeTextKeepsCommentsClosed) {
  // Parentheses become brackets, since a closing one would end a G-code comment early. CR LF gives
  // one blank, and a UTF-8 character of several bytes gives one underscore. A first word such as
  // LOGOPEN, MSG or PY gets an underscore in front, in any case and after blanks, but PYTHON stays
  // as it is. The length 12 is needed because that string holds a NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"Pocket (rough)", "Pocket [rough]"},
      {"a\r\nb", "a b"},
      {std::string("nul\0tab\tdel\x7f", 12), "nul tab del "},
      {"feed ~ hold ! status ?", "feed   hold   status  "},
      {"semi;colon", "semi;colon"},
      {"\xC3\x84pfel", "_pfel"},
      {"\xE2\x82\xAC \xF0\x9F\x98\x80 \xFF", "_ _ _"},
      {"LOGOPEN,/home/u/.bashrc", "_LOGOPEN,/home/u/.bashrc"},
      {"  msg, hello", "_  msg, hello"},
      {"PY,import os", "_PY,import os"},
      {"Abort", "_Abort"},
      {"DEBUG", "_DEBUG"},
      {"PYTHON", "PYTHON"},
      {"messages", "messages"},
      {"Profile MSG", "Profile MSG"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(safeText(in), out) << in;
  EXPECT_EQ(notesLines("  first (a)\r\n\r\nsecond\rthird\n  \n"),
            (std::vector<std::string>{"first [a]", "second", "third"}));
  // The map is read in pairs of from and to: ( to [ and ) to ]. In "abc" below the pair is a to b,
  // and the c without a partner is ignored.
  EXPECT_EQ(mapCharacters("(a)[b]", "([)]"), "[a][b]");
  EXPECT_EQ(mapCharacters("abc", "abc"), "bbc");
  EXPECT_EQ(mapCharacters("abc", "a"), "abc");
  auto tool = newTool("6 mm End Mill (new)", tkEndMill, 6);
  tool->toolNumber = 2;
  EXPECT_EQ(toolsUsedEntry(*tool), "T2 : 6 mm End Mill [new]");
}

TEST(PostWriter, ModalValuesAndMemory) {
  PostWriter w = newPostWriter(
      postOf("LINE_ENDING = [10]\nVAR X_POSITION = [X|C|X|1.1]\nVAR X_POSITION = [X|C|X|1.1]\n"
             "VAR Y_POSITION = [Y|C|Y|1.1]\nVAR FEED_RATE = [F|A|F|1.0]\n"
             "VAR FEED_RATE = [FF|A|F|1.0]\nVAR FOO = [FOO|A|Q|1.0]\nVAR ANG = [E|A|E|1.0]"),
      OutputJob{});
  setPositionTokens(w, {1, 2, 3});
  setNumber(w, pnFeedRate, 100);
  writeBlockLine(w, "G1[X][Y][FF]");
  // X and Y have not changed and are left out; F has flag A and is repeated. FOO and ANG are not
  // names of values the writer fills, so [FOO] and [E] write nothing. [ARC_ANGLE] is not a VAR id
  // here and stays as text.
  writeBlockLine(w, "G1[X][Y][FF][FOO][ARC_ANGLE][E]");
  // With one decimal 2.04 is written as 2.0. The comparison is on that text and not on the number,
  // so Y is left out until it reaches 2.1.
  setNumber(w, pnYPosition, 2.04);
  writeBlockLine(w, "G1[X][Y]");  // the same text: nothing
  setNumber(w, pnYPosition, 2.1);
  writeBlockLine(w, "G1[X][Y]");
  forgetModalPositions(w);
  writeBlockLine(w, "G1[X][Y]");
  writeBlockLine(w, "[X][unknown][][Y");
  EXPECT_EQ(linesOf(w), (std::vector<std::string>{"G1X1.0Y2.0F100", "G1F100[ARC_ANGLE]", "G1",
                                                  "G1Y2.1", "G1X1.0Y2.1", "[unknown][][Y"}));
}

TEST(PostWriter, SharedModalMemoryAcrossIds) {
  PostWriter w = newPostWriter(
      postOf("LINE_ENDING = [10]\nVAR X_POSITION = [X|C|X|1.1]\nVAR X_POSITION = [X|C|X|1.1]"),
      OutputJob{});
  // Two ids for one value: the second VAR of a name replaces the first, so build the pair
  // directly on the post's list.
  auto post = std::make_shared<Post>(*w.post);
  // Both ids stand for X_POSITION. The last text is remembered for the value and not for the id,
  // so [X] writes X5.0 and [XA] then has nothing new.
  post->vars.push_back({"X_POSITION", "XA", false, "A", "1.1", 1.0});
  w = newPostWriter(post, OutputJob{});
  setPositionTokens(w, {5, 0, 0});
  writeBlockLine(w, "[X]|[XA]");
  EXPECT_EQ(linesOf(w), std::vector<std::string>{"X5.0|"});
}

TEST(PostWriter, ListsRepeatLines) {
  PostWriter w = newPostWriter(postOf("LINE_ENDING = [10]"), OutputJob{});
  w.lists[plFileNotes] = {"a", "b", "c"};
  w.lists[plToolsUsed] = {"T1", "T2"};
  // Written once for each entry of the longest list, so three times; the shorter list repeats its
  // last entry, T2. The next line has one list, which is empty, and is not written at all.
  writeBlockLine(w, "([FILE_NOTES] [TOOLS_USED])");
  writeBlockLine(w, "(none: [TOOL_NOTES])");
  w.texts[ptToolName] = "mill";
  writeBlockLine(w, "[TOOL_NAME] [NOT_A_TOKEN");
  EXPECT_EQ(linesOf(w),
            (std::vector<std::string>{"(a T1)", "(b T2)", "(c T2)", "mill [NOT_A_TOKEN"}));
}

TEST(PostWriter, LineNumbers) {
  PostWriter w = newPostWriter(
      postOf("LINE_ENDING = [10]\nLINE_NUMBER_START = 10\nLINE_NUMBER_INCREMENT = 10\n"
             "LINE_NUMBER_MAXIMUM = 30\nVAR LINE_NUMBER = [N|A|N|1.0]"),
      OutputJob{});
  w.lists[plFileNotes] = {"a", "b"};
  // 30 is the maximum and is still used; 40 would pass it, so the count returns to 10. The G4 line
  // has no [N] and takes no number, and each repeat of the list line takes one of its own.
  for (int i = 0; i < 3; ++i) writeBlockLine(w, "[N]G0");
  writeBlockLine(w, "G4");
  writeBlockLine(w, "[N]([FILE_NOTES])");
  appendRawLine(w, "(raw)");
  EXPECT_EQ(linesOf(w), (std::vector<std::string>{"N10G0", "N20G0", "N30G0", "G4", "N10(a)",
                                                  "N20(b)", "(raw)"}));
  // Without a VAR of id N the bare number is written.
  PostWriter bare = newPostWriter(postOf("LINE_ENDING = [10]\nLINE_NUMBER_START = 10"), {});
  writeBlockLine(bare, "[N]G0");
  EXPECT_EQ(linesOf(bare), std::vector<std::string>{"10G0"});
  // A maximum near the int64 limit starts again instead of overflowing.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  PostWriter big = newPostWriter(
      postOf("LINE_ENDING = [10]\nLINE_NUMBER_START = " + std::to_string(kMax - 5) +
             "\nLINE_NUMBER_INCREMENT = 10\nLINE_NUMBER_MAXIMUM = " + std::to_string(kMax)),
      {});
  // kMax - 5 plus 10 does not fit in 64 bits, so the limit has to be tested without doing that
  // sum.
  nextLineNumber(big);
  EXPECT_EQ(big.lineNumber, kMax - 5);
}

TEST(PostWriter, Substitute) {
  PostWriter w = newPostWriter(postOf("LINE_ENDING = [10]\nSUBSTITUTE = ([)]"), {});
  w.texts[ptToolName] = "a(b)";
  // SUBSTITUTE acts on the post's own parentheses as well as on those in the tool name, and the
  // token is still found by its brackets.
  writeBlockLine(w, "(Tool [TOOL_NAME])");
  EXPECT_EQ(linesOf(w), std::vector<std::string>{"[Tool a[b]]"});
}

TEST(PostWriter, NumbersThatAreNotNumbersFail) {
  PostWriter w =
      newPostWriter(postOf("VAR X_POSITION = [X|A|X|1.1]\nVAR POWER = [P|A|S|1.0|10]"), {});
  // formatPostNumber turns NaN into zero, which would read as a real position, so the writer has
  // to stop before formatting.
  setNumber(w, pnXPosition, NAN);
  EXPECT_EQ(valueErrorOf([&] { writeBlockLine(w, "G0[X]"); }),
            "the job: [X] (X_POSITION) is not a finite number; the project may be damaged");
  w.context = "toolpath 'Cut'";
  // 1e308 is finite, but the VAR's multiplier of 10 makes it infinite, so the number has to be
  // tested after multiplying.
  setNumber(w, pnPower, 1e308);
  EXPECT_EQ(valueErrorOf([&] { writeBlockLine(w, "G1[P]"); }),
            "toolpath 'Cut': [P] (POWER) is not a finite number; the project may be damaged");
}

TEST(PostWriter, ResolveTokenRules) {
  PostWriter w = newPostWriter(postOf("VAR ARC_RADIUS = [R|A|R|1.2]"), {});
  // resolveToken sets this to true when a token takes the line number; the tokens before [N] here
  // leave it false.
  bool usesLine = false;
  EXPECT_EQ(resolveToken(w, "R", 0, usesLine), "");  // no arc yet: no value
  setNumber(w, pnArcRadius, -2.5);
  EXPECT_EQ(resolveToken(w, "R", 0, usesLine), "R-2.50");
  EXPECT_EQ(resolveToken(w, "", 0, usesLine), "[]");
  EXPECT_FALSE(usesLine);
  EXPECT_EQ(resolveToken(w, "N", 0, usesLine), "0");
  EXPECT_TRUE(usesLine);
  EXPECT_EQ(substituteTokens(w, "a[R]b[", 0, usesLine), "aR-2.50b[");
}

}  // namespace
}  // namespace torlen
