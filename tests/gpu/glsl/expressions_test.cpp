/*
 * Checks how the text of a GLSL expression becomes a tree: how operators group, which line each
 * node carries, what a refusal says, and how large an expression may grow. Most cases pass a
 * string to exprText, which parses it and writes the tree in prefix form, so a wrong grouping
 * shows as a different string. Where lines or single tokens matter, the tests fill a token list
 * with tokenizeLine, one call for each source line, and then put a Parser over it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu/glsl/glsl_steps.h"
#include "gpu/glsl/tree_text.h"
#include "support/error_text.h"

namespace torlen {
namespace {

using test::exprText;

TEST(GlslExpressions, GroupByTheLevelsOfTheGrammar) {
  struct Case {
    const char* source;
    const char* tree;
  };
  // The kind of node comes first, then its operator or name, then the operands. An array
  // constructor's size is not part of the text, so float[6] and float[] look alike. In the last
  // case foo is not a type name, so foo[2] is an index; the parser stops there, and "| left ("
  // shows the first token it did not take.
  const Case cases[] = {
      {"a - b - c", "(bin - (bin - a b) c)"},
      {"a = b = c", "(set = a (set = b c))"},
      {"a || b && c", "(bin || a (bin && b c))"},
      {"a ^^ b || c", "(bin || (bin ^^ a b) c)"},
      {"a & b == c", "(bin & a (bin == b c))"},
      {"a | b ^ c & d", "(bin | a (bin ^ b (bin & c d)))"},
      {"a << 1 + 2", "(bin << a (bin + 1 2))"},
      {"a < b == c > d", "(bin == (bin < a b) (bin > c d))"},
      {"a + b * c % d", "(bin + a (bin % (bin * b c) d))"},
      {"-a.x", "(pre - (field x a))"},
      {"-a++", "(pre - (post ++ a))"},
      {"!~+--a", "(pre ! (pre ~ (pre + (pre -- a))))"},
      {"c ? x : y = z", "(cond c x (set = y z))"},
      {"a ? b : c ? d : e", "(cond a b (cond c d e))"},
      {"x += y <<= 2", "(set += x (set <<= y 2))"},
      {"float[6](a, b, c, d, e, f)", "(array float a b c d e f)"},
      {"float[](a, b)", "(array float a b)"},
      {"vec3(1.0)", "(call vec3 1.0)"},
      {"vec3", "vec3"},
      {"f(void)", "(call f)"},
      {"f()", "(call f)"},
      {"f(a, b = c)", "(call f a (set = b c))"},
      {"(a, b)", "(paren (comma a b))"},
      {"a, b, c", "(comma (comma a b) c)"},
      {"m[i][j].xy", "(field xy (index (index m i) j))"},
      {"a[i, j]", "(index a (comma i j))"},
      {"true", "true"},
      {"0xFFFFu", "0xFFFFu"},
      {"foo[2](x)", "(index foo 2) | left ("},
  };
  for (const Case& c : cases) EXPECT_EQ(exprText(c.source), c.tree) << c.source;
}

TEST(GlslExpressions, NodesCarryTheLineOfTheirToken) {
  std::vector<Token> tokens;
  tokenizeLine("a", 1, tokens);
  // The calls append to one list, so a single expression spans four lines: a + f(b)[0].x.
  tokenizeLine("+ f", 2, tokens);
  tokenizeLine("( b", 3, tokens);
  tokenizeLine(") [ 0 ] . x", 4, tokens);
  Parser p(tokens);
  Expr e = parseExpr(p);
  EXPECT_EQ(e->kind, ekBinary);
  // A binary node has the line of its operator, 2, and not that of its left operand, 1.
  EXPECT_EQ(e->line, 2);
  EXPECT_EQ(e->kids[0]->line, 1);
  const Expr& field = e->kids[1];
  EXPECT_EQ(field->kind, ekField);
  EXPECT_EQ(field->line, 4);
  EXPECT_EQ(field->kids[0]->kind, ekIndex);
  EXPECT_EQ(field->kids[0]->kids[0]->kind, ekCall);
  EXPECT_EQ(field->kids[0]->kids[0]->line, 2);
}

TEST(GlslExpressions, RefusalsNameTheTokenAtFault) {
  struct Case {
    const char* source;
    const char* message;
  };
  const Case cases[] = {
      {"x[1", "line 1: expected ']' but found ''"},
      {"a + )", "line 1: unexpected ')'"},
      {"a +", "line 1: the source ends inside an expression"},
      // "a.1" is a name and the number ".1"; a point with a space after it wants a name.
      {"a. 1", "line 1: expected a name but found '1'"},
      {"", "line 1: the source ends inside an expression"},
      {"f(a b)", "line 1: expected ',' but found 'b'"},
      {"c ? a b", "line 1: expected ':' but found 'b'"},
      {"float[2] (a)", "no error"},
      {"float[2] a", "line 1: expected '(' but found 'a'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(test::valueErrorOf([&] { exprText(c.source); }), c.message) << c.source;
}

TEST(GlslExpressions, NestingPastTheBoundIsRefused) {
  struct Case {
    std::string source;
    bool refused;
  };
  // Repeats open and close n times around inner: n = 2 with "(", "x" and ")" gives "((x))". An
  // empty close leaves a chain of prefixes.
  auto nest = [](int n, const char* open, const char* inner, const char* close) {
    std::string s;
    for (int i = 0; i < n; ++i) s += open;
    s += inner;
    for (int i = 0; i < n; ++i) s += close;
    return s;
  };
  std::string longSum = "1";
  for (int i = 0; i < 20000; ++i) longSum += "+1";
  // Each shape deepens the tree by another route: brackets, prefix operators, calls, indexes,
  // right-grouping assignments and conditionals, and a chain of fields that opens no bracket. The
  // bound lies somewhere between 200 and 20000; the cases do not pin it.
  const Case cases[] = {
      {nest(200, "(", "x", ")"), false},        {nest(20000, "(", "x", ")"), true},
      {nest(20000, "-", "x", ""), true},        {nest(20000, "f(", "x", ")"), true},
      {nest(20000, "a[", "x", "]"), true},      {nest(20000, "a = ", "x", ""), true},
      {nest(20000, "a ? b : ", "x", ""), true}, {"x" + nest(20000, "", "", ".y"), true},
  };
  for (const Case& c : cases) {
    std::string message = test::valueErrorOf([&] { exprText(c.source); });
    if (c.refused)
      EXPECT_EQ(message, "line 1: the source nests too deeply") << c.source.substr(0, 40);
    else
      EXPECT_EQ(message, "no error") << c.source.substr(0, 40);
  }
  // A flat sum is no nesting: its limit is its terms, counted along the chains it holds.
  EXPECT_EQ(test::valueErrorOf([&] { exprText(longSum); }),
            "line 1: an expression has more than 4096 terms");
  // One term and 4095 more make 4096, the largest sum allowed.
  std::string sum = "1";
  for (int i = 1; i < 4096; ++i) sum += "+1";
  EXPECT_EQ(test::valueErrorOf([&] { exprText(sum); }), "no error");
  // Parentheses do not start a new count: 1 + 4096 terms is one too many.
  EXPECT_EQ(test::valueErrorOf([&] { exprText("1+(" + sum + ")"); }),
            "line 1: an expression has more than 4096 terms");
}

TEST(GlslExpressions, LookAheadPastTheEnd) {
  std::vector<Token> tokens;
  tokenizeLine("a 1", 5, tokens);
  Parser p(tokens);
  EXPECT_TRUE(p.peekIs("a"));
  EXPECT_FALSE(p.peekIs("1", 1));  // a number never matches
  // Looking past the last token gives an end token that carries the last token's line, so errors
  // at the end of a source still name a line.
  EXPECT_EQ(p.peekAt(7).kind, tkEnd);
  EXPECT_EQ(p.peekAt(7).line, 5);
  // Three steps over two tokens: the third has to stay at the end and not run past it.
  p.advance();
  p.advance();
  p.advance();
  EXPECT_EQ(p.peek().kind, tkEnd);
  EXPECT_EQ(p.peek().text, "");
  // The end token's text is empty, yet asking for an empty text must not match it.
  EXPECT_FALSE(p.accept(""));
  std::vector<Token> none;
  // With no tokens there is no last line to borrow, so the line is 0.
  EXPECT_EQ(Parser(none).peek().line, 0);
  int known = 0;
  for (const char* word : {"void", "bool", "uint", "mat4", "sampler2DMS", "usampler2DArray"})
    known += isTypeName(word);
  EXPECT_EQ(known, 6);
  for (const char* word : {"double", "mat2x3", "samplerCube", "sampler3D", "isampler2DMS",
                           "sampler2DShadow", "MoveFrame", "Vec3"})
    EXPECT_FALSE(isTypeName(word)) << word;
}

}  // namespace
}  // namespace torlen
