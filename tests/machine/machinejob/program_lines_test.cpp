/*
 * Checks the text helpers that look inside single program lines: finding and removing a word,
 * spotting a pause, and reading a comment or tool number. They work on plain strings and share no
 * state, so each test is a table or list of inputs with the expected answers.
 */
#include "machine/machinejob/program_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace torlen {
namespace {

TEST(ProgramLines, HasWordMatchesTheWordAndItsValueOnly) {
  struct Case {
    const char* line;
    const char* word;
    bool held;
  };
  // The number is compared by value, so leading zeros do not matter, but a fraction, a letter
  // directly before the word or a number too large to hold rules a match out.
  const Case cases[] = {
      {"M6", "M6", true},
      {"m06", "M6", true},
      {"M006", "M6", true},
      {"T2M6", "M6", true},
      {"G0 M6 S1000", "M6", true},
      {"M60", "M6", false},
      {"M6.1", "M6", false},
      {"XM6", "M6", false},
      {"M 6", "M6", false},
      {"M60 M6", "M6", true},
      {"", "M6", false},
      {"M", "M6", false},
      {"M99999999999999999999999", "M6", false},
      {"G1 X5", "G1", true},
  };
  for (const Case& c : cases) EXPECT_EQ(hasWord(c.line, c.word), c.held) << c.line;
}

TEST(ProgramLines, RemoveWordTakesOutTheFirstOccurrenceAndTrims) {
  EXPECT_EQ(removeWord("T2 M6", "M6"), "T2");
  EXPECT_EQ(removeWord("  m06 T3 ", "M6"), "T3");
  // M60 is passed over, and the blanks on both sides of the removed word stay, which leaves two in
  // a row.
  EXPECT_EQ(removeWord("M60 M6 S100", "M6"), "M60  S100");
  EXPECT_EQ(removeWord(" G0 X1 ", "M6"), " G0 X1 ");  // unchanged, blanks and all
  EXPECT_EQ(removeWord("M6", "M6"), "");
}

TEST(ProgramLines, ProgramPausesAreBareM0AndM1) {
  struct Case {
    const char* code;
    bool pause;
  };
  // A blank after the letter is allowed here, unlike in hasWord; two digits are accepted but three
  // are not.
  const Case cases[] = {{"M0", true},   {"m 1", true},    {"M00", true}, {"M01", true},
                        {" M0 ", true}, {"M0 X5", false}, {"M2", false}, {"M000", false},
                        {"M60", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(isProgramPause(c.code), c.pause) << c.code;
}

TEST(ProgramLines, CommentTextPrefersParenthesesThenSemicolon) {
  EXPECT_EQ(commentText("G0 X1 ( change the bit ) ; later"), "change the bit");
  EXPECT_EQ(commentText("M0 ; load the clamp "), "load the clamp");
  EXPECT_EQ(commentText("G1 X2"), "");
  EXPECT_EQ(commentText("( )"), "");
  // An opening parenthesis without its partner does not count, so the semicolon decides.
  EXPECT_EQ(commentText("G0 (unclosed ; rest"), "rest");
}

TEST(ProgramLines, ToolWordNumberReadsTheFirstWholeTWord) {
  struct Case {
    const char* code;
    std::int64_t number;
  };
  // Answers of -1 mean no usable number: no T word, a fraction, a letter directly before the T, or
  // overflow.
  const Case cases[] = {{"T12 M6", 12}, {"G0 X1", -1}, {"T1.5", -1},
                        {"t3", 3},      {"M6T4", 4},   {"XT4", -1},
                        {"T", -1},      {"T007", 7},   {"T99999999999999999999", -1}};
  for (const Case& c : cases) EXPECT_EQ(toolWordNumber(c.code), c.number) << c.code;
}

TEST(ProgramLines, ToolChangeMessageNamesToolAndToolpath) {
  EXPECT_EQ(toolChangeMessage(3, "6 mm end mill", "Pocket 1"),
            "Tool change: load T3 6 mm end mill (Pocket 1)");
}

}  // namespace
}  // namespace torlen
