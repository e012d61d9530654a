/*
 * Parses small stages and checks the syntax tree that results. Each source goes through the
 * preprocessor and then the parser. Declarations and functions are compared field by field, while
 * statements and expressions are first written out as bracketed text, so the shape of a whole body
 * fits in one string. Refusals are compared by their full message, line number included where
 * there is one. The last test shows that nesting is cut off with an ordinary error for blocks, if
 * bodies and else chains alike.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu/glsl/glsl_steps.h"
#include "gpu/glsl/tree_text.h"
#include "support/error_text.h"

namespace torlen {
namespace {

ShaderAst parsedStage(std::string_view source) { return parseGlsl(preprocessGlsl(source)); }

// The statements of the one function in the source.
std::string bodyText(std::string_view source) {
  ShaderAst ast = parsedStage(source);
  EXPECT_EQ(ast.funcs.size(), 1u) << source;
  // The check above does not stop the test when it fails, so an empty list must be caught here
  // before the first function is read.
  return ast.funcs.empty() ? "" : test::stmtsText(ast.funcs[0].body);
}

TEST(GlslStatements, GlobalsKeepTheirQualifiers) {
  ShaderAst ast = parsedStage(
      "layout(location=3) in vec3 aPos;\n"
      "uniform sampler2D uExit0, uExit1, uExit2;\n"
      "flat in vec4 vP;\n"
      "centroid out vec3 vWorld;\n"
      "smooth in vec2 v;\n"
      "const in float x;\n"
      "precision highp float;\n"
      "layout(location = 1, location = 2) out highp vec4 c[2], d = e;\n"
      ";\n"
      "const int N = 4;\n"
      "layout(depth_greater) out float gl_FragDepth;\n"
      "layout(location = 0) flat centroid in int k;\n");
  // A location of -1 stands for a declaration without one.
  struct Want {
    DeclKind kind;
    const char* type;
    const char* name;
    std::int64_t location;
    bool flat, centroid;
    std::int64_t line;
  };
  const Want wants[] = {
      {gkIn, "vec3", "aPos", 3, false, false, 1},
      {gkUniform, "sampler2D", "uExit0", -1, false, false, 2},
      {gkUniform, "sampler2D", "uExit1", -1, false, false, 2},
      {gkUniform, "sampler2D", "uExit2", -1, false, false, 2},
      {gkIn, "vec4", "vP", -1, true, false, 3},
      {gkOut, "vec3", "vWorld", -1, false, true, 4},
      {gkIn, "vec2", "v", -1, false, false, 5},
      {gkIn, "float", "x", -1, false, false, 6},
      {gkOut, "vec4", "c", 2, false, false, 8},
      {gkOut, "vec4", "d", 2, false, false, 8},
      {gkConst, "int", "N", -1, false, false, 10},
      {gkIn, "int", "k", 0, true, true, 12},
  };
  // The loop below indexes both lists together, so a difference in length has to end the test
  // here.
  ASSERT_EQ(ast.globals.size(), std::size(wants));
  for (std::size_t i = 0; i < std::size(wants); ++i) {
    const GlobalDecl& g = ast.globals[i];
    const Want& w = wants[i];
    EXPECT_EQ(g.kind, w.kind) << w.name;
    EXPECT_EQ(g.typeName, w.type) << w.name;
    EXPECT_EQ(g.name, w.name);
    EXPECT_EQ(g.location, w.location) << w.name;
    EXPECT_EQ(g.flat, w.flat) << w.name;
    EXPECT_EQ(g.centroid, w.centroid) << w.name;
    EXPECT_EQ(g.line, w.line) << w.name;
  }
  // Records 8, 9 and 10 are c, d and N. Array size and initialiser belong to the single name, not
  // to the list it is declared in.
  EXPECT_EQ(test::treeText(ast.globals[8].arraySize), "2");
  EXPECT_EQ(test::treeText(ast.globals[9].init), "e");
  EXPECT_EQ(test::treeText(ast.globals[10].init), "4");
  EXPECT_EQ(ast.fragDepthLayout, "greater");
  EXPECT_EQ(parsedStage("layout(depth_any) out float gl_FragDepth;").fragDepthLayout, "any");
  // The redeclared depth output shows up only in the stage's layout word, never among its globals.
  EXPECT_EQ(parsedStage("layout(depth_less) out float gl_FragDepth;").globals.size(), 0u);
  // These names are the enumerators' own spelling, and they reach the user in messages such as the
  // one refusing a uniform function.
  EXPECT_EQ(declKindName(gkUniform), "gkUniform");
  EXPECT_EQ(declKindName(gkVar), "gkVar");
}

TEST(GlslStatements, FunctionsAndTheirParameters) {
  ShaderAst ast = parsedStage(
      "float f(float x);\n"
      "float f(float x) { return x; }\n"
      "void g(void) {}\n"
      "void h(out vec2 a, inout float b[4], const in int c, highp in float d) {}\n"
      "\n"
      "vec3 k() { }\n");
  ASSERT_EQ(ast.funcs.size(), 4u);
  EXPECT_EQ(ast.funcs[0].name, "f");
  EXPECT_EQ(ast.funcs[0].line, 2);
  EXPECT_EQ(ast.funcs[0].returnType, "float");
  EXPECT_EQ(test::stmtsText(ast.funcs[0].body), "{ [return x] }");
  EXPECT_TRUE(ast.funcs[1].params.empty());
  const std::vector<FuncParam>& params = ast.funcs[2].params;
  ASSERT_EQ(params.size(), 4u);
  EXPECT_EQ(params[0].qualifier, "out");
  EXPECT_EQ(params[0].typeName, "vec2");
  EXPECT_EQ(params[1].qualifier, "inout");
  EXPECT_EQ(test::treeText(params[1].arraySize), "4");
  EXPECT_EQ(params[2].qualifier, "");
  EXPECT_EQ(params[2].name, "c");
  EXPECT_EQ(params[3].typeName, "float");
  EXPECT_EQ(params[0].arraySize, nullptr);
  EXPECT_EQ(ast.funcs[3].line, 6);
}

TEST(GlslStatements, StatementsBuildTheirRecords) {
  struct Case {
    const char* body;
    const char* text;
  };
  // In the expected text a dash marks an absent part of a for header. An else with empty braces
  // holds one empty statement, which keeps it apart from a missing else. An else if is an if
  // nested in the else list, not a form of its own. A type name followed by a parenthesis starts
  // an expression, so vec3(1.0); is a call, whereas const always starts a declaration, even before
  // an unknown type name.
  const Case cases[] = {
      {"if (a) x = 1; else {}", "{ [if a { [expr (set = x 1)] } else { [empty] }] }"},
      {"if (a) x = 1;", "{ [if a { [expr (set = x 1)] }] }"},
      {"if (a) {} else if (b) y; else z;",
       "{ [if a { } else { [if b { [expr y] } else { [expr z] }] }] }"},
      {"for (;;) {}", "{ [for - - - { }] }"},
      {"for (int i = 0; i < 4; i++) s += i;",
       "{ [for [var int i=0] (bin < i 4) (post ++ i) { [expr (set += s i)] }] }"},
      {"for (i = 0, j = 1; ; ) break;",
       "{ [for [expr (comma (set = i 0) (set = j 1))] - - { [break] }] }"},
      {"vec3 v = vec3(1.0), w[2];", "{ [var vec3 v=(call vec3 1.0) w[2]] }"},
      {"vec3(1.0);", "{ [expr (call vec3 1.0)] }"},
      {"const float k = 2.0;", "{ [var const float k=2.0] }"},
      {"const Foo k;", "{ [var const Foo k] }"},
      {"highp float h;", "{ [var float h] }"},
      {"return; return a + b; discard; continue; ; { a; }",
       "{ [return] [return (bin + a b)] [discard] [continue] [empty] [block { [expr a] }] }"},
      {"a = b;", "{ [expr (set = a b)] }"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bodyText("void main() {" + std::string(c.body) + "}"), c.text) << c.body;
  ShaderAst ast = parsedStage("void main() {\n  if (a)\n    x;\n  for (;;) {}\n  float y;\n}");
  const std::vector<Stmt>& body = ast.funcs[0].body;
  ASSERT_EQ(body.size(), 3u);
  EXPECT_EQ(body[0]->line, 2);
  EXPECT_EQ(body[0]->body[0]->line, 3);
  EXPECT_EQ(body[1]->line, 4);
  EXPECT_EQ(body[2]->line, 5);
}

TEST(GlslStatements, RefusalsReadAsThePhrasesSay) {
  struct Case {
    const char* source;
    const char* message;
  };
  // A location is read from a single token, so -1 fails on the minus sign alone, and twenty nines
  // fail because they exceed 64 bits. These integer messages carry no line. At the end of the
  // source the found text is empty, and an unclosed brace is reported at the last token's line, 2
  // here, not where it opened. Since float[2] can only begin an array constructor, a parenthesis
  // is expected after it. The word struct fails as a type outside functions and as a statement
  // inside them.
  const Case cases[] = {
      {"\nout float gl_FragDepth;",
       "line 2: gl_FragDepth is declared again only as layout(depth_..) out float"},
      {"layout(depth_greater) in float gl_FragDepth;",
       "line 1: gl_FragDepth is declared again only as layout(depth_..) out float"},
      {"layout(depth_greater) out vec2 gl_FragDepth;",
       "line 1: gl_FragDepth is declared again only as layout(depth_..) out float"},
      {"layout(depth_greater) out float gl_FragDepth = 1.0;", "line 1: expected ';' but found '='"},
      {"layout(depth_less) out float depth;", "line 1: layout(depth_less) is gl_FragDepth's alone"},
      {"layout(std140) uniform Block { float a; };", "line 1: layout(std140) is not understood"},
      {"layout(binding = 0) uniform sampler2D t;", "line 1: layout(binding) is not understood"},
      {"uniform Block { float a; };", "line 1: 'Block' is not a type that is understood"},
      {"struct S { float a; };", "line 1: 'struct' is not a type that is understood"},
      {"dvec3 d;", "line 1: 'dvec3' is not a type that is understood"},
      {"layout(location = x) in vec2 a;", "invalid integer: x"},
      {"layout(location = 1.0) in vec2 a;", "invalid integer: 1.0"},
      {"layout(location = -1) in vec2 a;", "invalid integer: -"},
      {"layout(location = ", "invalid integer: "},
      {"layout(location = 99999999999999999999) in vec2 a;",
       "invalid integer: 99999999999999999999"},
      {"uniform void f() {}", "line 1: a function cannot be 'gkUniform'"},
      {"const float f() {}", "line 1: a function cannot be 'gkConst'"},
      {"void f(Foo x) {}", "line 1: 'Foo' is not a type that is understood"},
      {"void f(float x[]) {}", "line 1: unexpected ']'"},
      {"void f(float x) return;", "line 1: expected the body of f"},
      {"void f(float x float y) {}", "line 1: expected ',' but found 'float'"},
      {"void f() { precision highp float; }", "line 1: expected ';' but found 'highp'"},
      {"void f() {\n  while (x) {}\n}", "line 2: 'while' is not understood"},
      {"void f() { do {} while (x); }", "line 1: 'do' is not understood"},
      {"void f() { switch (x) {} }", "line 1: 'switch' is not understood"},
      {"void f() { struct S { float a; }; }", "line 1: 'struct' is not understood"},
      {"void f() {\n  x = 1;\n", "line 2: a '{' is never closed"},
      {"float a[];", "line 1: unexpected ']'"},
      {"void f() { float[2] a; }", "line 1: expected '(' but found 'a'"},
      {"void f() { if x {} }", "line 1: expected '(' but found 'x'"},
      {"void f() { break }", "line 1: expected ';' but found '}'"},
      {"in vec2 1;", "line 1: expected a name but found '1'"},
      {"\nprecision highp float", "line 2: expected ';' but found ''"},
      {"float a = 1 float b;", "line 1: expected ',' but found 'float'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(test::valueErrorOf([&] { parsedStage(c.source); }), c.message) << c.source;
}

TEST(GlslStatements, NestingPastTheBoundIsRefused) {
  // The braces balance, so depth is the only thing left to refuse.
  std::string blocks = "void f() " + std::string(20000, '{') + std::string(20000, '}');
  EXPECT_EQ(test::valueErrorOf([&] { parsedStage(blocks); }),
            "line 1: the source nests too deeply");
  std::string ifs = "void f() {";
  for (int i = 0; i < 20000; ++i) ifs += "if (a) ";
  ifs += "x; }";
  EXPECT_EQ(test::valueErrorOf([&] { parsedStage(ifs); }), "line 1: the source nests too deeply");
  std::string elses = "void f() { if (a) x;";
  // The chain looks flat in the source, but each else holds the next if, so it goes 20000 levels
  // deep like the blocks above.
  for (int i = 0; i < 20000; ++i) elses += " else if (a) x;";
  elses += " }";
  EXPECT_EQ(test::valueErrorOf([&] { parsedStage(elses); }), "line 1: the source nests too deeply");
  // A hundred levels must still parse, so the limit cannot be lowered to that without failing
  // here.
  std::string fine = "void f() " + std::string(100, '{') + std::string(100, '}');
  EXPECT_EQ(test::valueErrorOf([&] { parsedStage(fine); }), "no error");
}

}  // namespace
}  // namespace torlen
