/*
 * Runs small sources through the preprocessor and compares either the texts of the tokens that
 * come out or the message of the refusal. Conditional groups, macro expansion and line numbers are
 * checked first, then the limits that keep self-referring macros and deep conditions from
 * exhausting time or stack. The last test fills a macro table by hand and calls the expansion and
 * condition steps directly, since only there can the starting depth be chosen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu/glsl/glsl_steps.h"
#include "support/error_text.h"

namespace torlen {
namespace {

// The token texts joined by spaces, each followed by "@line" when withLines.
std::string textsOf(std::string_view source, bool withLines = false) {
  std::string out;
  for (const Token& t : preprocessGlsl(source)) {
    if (!out.empty()) out += ' ';
    out += t.text;
    if (withLines) out += "@" + std::to_string(t.line);
  }
  return out;
}

TEST(GlslPreprocessor, SelectsGroupsAndExpandsMacros) {
  struct Case {
    const char* source;
    const char* texts;
  };
  // Macro bodies are expanded at the use, so A may name B before B is defined. A space before the
  // parenthesis makes F a plain macro whose body starts with it. A backslash at the end of a line
  // does not join lines but stays as a token. Once a group has been taken, later #elif and #else
  // groups stay closed, even a second #else.
  const Case cases[] = {
      {"#define A B\n#define B 2\nA", "2"},
      {"#if 0\nx\n#else\ny\n#endif", "y"},
      {"#if 0\nx\n#elif 1\ny\n#endif", "y"},
      {"#if 1\nx\n#elif 1\ny\n#else\nz\n#endif", "x"},
      {"#if 0\n#if 1\nx\n#else\ny\n#endif\n#endif", ""},
      {"#if 1\nx\n#else\ny\n#else\nz\n#endif", "x"},
      {"#define E\n#ifdef E\nx\n#endif\n#ifndef E\ny\n#endif", "x"},
      {"#ifdef E\nx\n#else\ny\n#endif", "y"},
      {"#if 2 > 1 && 3\nx\n#endif", "x"},
      {"#define E\n#if E 1\nx\n#endif", "x"},
      {"  #  define X 1\nX", "1"},
      {"#define X 1 // one\nX", "1"},
      {"#define F (x) x\nF", "( x ) x"},
      {"#define X 1\n#undef X\n#undef Y\nX", "X"},
      {"#define X 1\n#define X 2\nX", "2"},
      {"#define A 1 \\\nA", "1 \\"},
      {"#version 330 core\n#extension GL_ARB_conservative_depth : enable\n#pragma optimize(on)\n#",
       ""},
      {"#if 0\n@ anything ` goes\n#define X 1\n#endif\nX", "X"},
      {"#if 0\n#elif 0\n#elif 1\nx\n#endif", "x"},
      {"#if 0\n#if 1\n#elif 1\nx\n#endif\n#endif", ""},
      // White space around a directive is stripped; an ordinary line is cut whole.
      {"\f#define X 1\v\n\fX\v", "\f 1 \v"},
  };
  for (const Case& c : cases) EXPECT_EQ(textsOf(c.source), c.texts) << c.source;
}

TEST(GlslPreprocessor, ExpandedTokensTakeTheLineOfTheName) {
  EXPECT_EQ(textsOf("\n\n\n\n\n#define N 4\nfloat a[N];", true), "float@7 a@7 [@7 4@7 ]@7 ;@7");
  EXPECT_EQ(textsOf("a /* 1\n2 */ b\nc", true), "a@1 b@2 c@3");
  // A macro that names itself stops after sixteen levels with its name in place.
  std::string grown = "A";
  // Each of the sixteen levels turns the one A into A + 1, so the result is A followed by sixteen
  // times + 1.
  for (int i = 0; i < 16; ++i) grown += " + 1";
  EXPECT_EQ(textsOf("#define A A + 1\nA"), grown);
}

TEST(GlslPreprocessor, RefusesWithTheDirectivesLine) {
  struct Case {
    const char* source;
    const char* message;
  };
  const Case cases[] = {
      {"\n#if UNDEFINED_NAME\n#endif", "line 2: 'UNDEFINED_NAME' has no value known here"},
      {"#if defined(X)\n#endif", "line 1: not a constant"},
      {"#if 1 2\n#endif", "line 1: #if: unexpected '2'"},
      {"#if 0\n#elif 1 )\n#endif", "line 2: #if: unexpected ')'"},
      {"#if\n#endif", "line 1: the source ends inside an expression"},
      {"#define F(x) x", "line 1: #define with arguments is not understood"},
      {"#define 1", "line 1: #define without a name"},
      {"#define", "line 1: #define without a name"},
      {"#error stop", "line 1: #error is not understood"},
      {"#if 0\n#error stop\n#endif", "line 2: #error is not understood"},
      {"#line 10", "line 1: #line is not understood"},
      {"#if(1)\n#endif", "line 1: #if(1) is not understood"},
      {"x\n#endif", "line 2: #endif without #if"},
      {"#else", "line 1: #else without #if"},
      {"#elif 1", "line 1: #elif without #if"},
      {"#if 1\nx\ny", "line 3: an #if is never closed"},
      {"#if 1\nx\n", "line 3: an #if is never closed"},
      {"#if 1 / 0\n#endif", "division by zero"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(test::valueErrorOf([&] { preprocessGlsl(c.source); }), c.message) << c.source;
}

TEST(GlslPreprocessor, BoundsWhatMacrosAndNestingCost) {
  // Ten names per level for sixteen levels would be 10^16 tokens.
  EXPECT_EQ(test::valueErrorOf([] { preprocessGlsl("\n#define A A A A A A A A A A A\nA"); }),
            "line 3: the macros grow past 1000000 tokens");
  // A condition is held to the same bound as ordinary text: three names per level would reach
  // 3^16, about 43 million tokens.
  EXPECT_EQ(test::valueErrorOf([] { preprocessGlsl("#define A A A A\n#if A\n#endif"); }),
            "line 2: the macros grow past 1000000 tokens");
  // Fifteen macros of ten names each ending in an empty one yield nothing but walk 10^15 names.
  std::string chain = "#define M15\n";
  for (int i = 14; i >= 1; --i) {
    chain += "#define M" + std::to_string(i);
    for (int k = 0; k < 10; ++k) chain += " M" + std::to_string(i + 1);
    chain += "\n";
  }
  EXPECT_EQ(test::valueErrorOf([&] { preprocessGlsl(chain + "x M1"); }),
            "line 16: the macros grow past 1000000 tokens");
  // Six levels of ten give 10^5 empty names: within the bound, and nothing comes out.
  EXPECT_EQ(textsOf(chain + "x M10"), "x");
  // The parentheses are never closed, yet the depth is what gets reported, because the limit is
  // met on the way in.
  std::string deep = "#if " + std::string(20000, '(') + "1\n#endif";
  EXPECT_EQ(test::valueErrorOf([&] { preprocessGlsl(deep); }),
            "line 1: the source nests too deeply");
  deep = "#if " + std::string(20000, '-') + "1\n#endif";
  EXPECT_EQ(test::valueErrorOf([&] { preprocessGlsl(deep); }),
            "line 1: the source nests too deeply");
}

TEST(GlslPreprocessor, ExpandMacrosKeepsNamesPastDepthSixteen) {
  PreprocessState state;
  tokenizeLine("B", 1, state.macros["A"]);
  std::vector<Token> in;
  tokenizeLine("A x", 9, in);
  std::vector<Token> out = expandMacros(in, 16, state);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].text, "A");
  out = expandMacros(in, 15, state);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].text, "B");
  EXPECT_EQ(out[0].line, 9);
  // Indexing the table creates the entry and the empty line adds no tokens, so EMPTY is defined
  // with an empty body and the condition reduces to 1.
  tokenizeLine("", 1, state.macros["EMPTY"]);
  EXPECT_TRUE(evalIf("EMPTY 1", 4, state));
  // The message names B, what A expands to, and the line is the one passed in.
  EXPECT_EQ(test::valueErrorOf([&] { evalIf("A", 4, state); }),
            "line 4: 'B' has no value known here");
}

}  // namespace
}  // namespace torlen
