/*
 * Checks how a line is cut into tokens, how comments are removed first, and how an error carries
 * its line. A token list is flattened into one string of kinds and texts, so one comparison covers
 * a whole line. Stripping keeps the newlines inside a comment, so the code after it stays on its
 * own line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu/glsl/glsl_steps.h"

namespace torlen {
namespace {

// "kind:text" for each token, joined by spaces.
std::string describe(const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& t : tokens) {
    if (!out.empty()) out += ' ';
    // The kind indexes these four letters, so its enumerators must run from 0 to 3 in this order.
    out += "INSE"[t.kind];
    out += ':' + t.text;
  }
  return out;
}

std::string tokensOf(std::string_view line) {
  std::vector<Token> tokens;
  tokenizeLine(line, 3, tokens);
  for (const Token& t : tokens) EXPECT_EQ(t.line, 3) << line;
  return describe(tokens);
}

TEST(GlslLexer, CutsLinesIntoTokensByLongestMatch) {
  struct Case {
    const char* line;
    const char* tokens;
  };
  // A number takes an exponent mark even without digits after it, so 1ex gives 1e and x. Form feed
  // and vertical tab become symbols, while space, tab and carriage return vanish. Bytes outside
  // ASCII are cut one by one.
  const Case cases[] = {
      {"vec3 a=b<<=c;", "I:vec3 I:a S:= I:b S:<<= I:c S:;"},
      {"a+++b", "I:a S:++ S:+ I:b"},
      {"x=-1", "I:x S:= S:- N:1"},
      {"a->b", "I:a S:- S:> I:b"},
      {".5 1. 1.5e-3f 374761393u 0xFFFFu 1e30",
       "N:.5 N:1. N:1.5e-3f N:374761393u N:0xFFFFu N:1e30"},
      {". 1.2.3", "S:. N:1.2.3"},
      {"2D 1ex", "N:2 I:D N:1e I:x"},
      {"1e+ 2uf 0x 0Xag", "N:1e+ N:2uf N:0x N:0Xa I:g"},
      {" \t\r  ", ""},
      {"a\fb\v", "I:a S:\f I:b S:\v"},
      {">>= >> >= > ^^ || &&", "S:>>= S:>> S:>= S:> S:^^ S:|| S:&&"},
      {"#$\"\\\xc3\xa9", "S:# S:$ S:\" S:\\ S:\xc3 S:\xa9"},
      {"_a1 a_2", "I:_a1 I:a_2"},
  };
  for (const Case& c : cases) EXPECT_EQ(tokensOf(c.line), c.tokens) << c.line;
}

TEST(GlslLexer, StripsCommentsAndKeepsEveryNewline) {
  struct Case {
    const char* source;
    const char* stripped;
  };
  const Case cases[] = {
      {"a/**/b", "ab"},       {"a // x", "a "},
      {"a // x\nb", "a \nb"}, {"a /* 1\n2\n3 */ b", "a \n\n b"},
      {"a /*/ b */c", "a c"}, {"x/", "x/"},
      {"x/y", "x/y"},
  };
  for (const Case& c : cases) EXPECT_EQ(stripComments(c.source), c.stripped) << c.source;
  // A comment the source ends in is refused at the line it opens, as GLSL compilers refuse it.
  EXPECT_EQ(test::valueErrorOf([] { stripComments("1\n2\n3\n4\n5 /* 6\n7\n8\n9\n"); }),
            "line 5: the comment is never closed");
  EXPECT_EQ(test::valueErrorOf([] { stripComments("/*"); }), "line 1: the comment is never closed");
  std::vector<Token> tokens;
  // Nothing replaces the comment, not even a space, so the two names join into one.
  tokenizeLine(stripComments("int/**/x"), 1, tokens);
  EXPECT_EQ(describe(tokens), "I:intx");
}

TEST(GlslLexer, FailRaisesTheLineAndPhrase) {
  try {
    fail(12, "a phrase");
    FAIL() << "no error";
  } catch (const ValueError& e) {
    EXPECT_NE(dynamic_cast<const GlslError*>(&e), nullptr);
    EXPECT_STREQ(e.what(), "line 12: a phrase");
  }
  // Lines count from 1: the end of an empty source is on line 1.
  EXPECT_EQ(test::valueErrorOf([] { fail(0, "a phrase"); }), "line 1: a phrase");
}

}  // namespace
}  // namespace torlen
