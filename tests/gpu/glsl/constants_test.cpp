// Oracle: Python's unbounded integers (const_model.py) for the folded values and where they leave
// the signed 64-bit range.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "gpu/glsl/glsl_steps.h"
#include "support/error_text.h"
#include "support/test_support.h"

namespace torlen {
namespace {

Expr parsed(std::string_view text) {
  std::vector<Token> tokens;
  tokenizeLine(text, 1, tokens);
  Parser p(tokens);
  return parseExpr(p);
}

// The value as text, or the error: "overflow", "zero", or a GlslError's message.
std::string folded(std::string_view text, const ConstTable& table = {}) {
  // Parsing happens inside the try as well, so a refusal by the tokenizer or the parser would come
  // back as text too. The plain ValueError handler has to stay last: a GlslError caught there
  // would fail the check for "division by zero" and lose its message.
  try {
    return std::to_string(evalConst(parsed(text), table));
  } catch (const OverflowError& e) {
    // Callers see only the short word, so the exact text of the error is checked here. The words
    // "overflow" and "zero" are also the ones const_model.py prints, and must change on both sides
    // together.
    EXPECT_STREQ(e.what(), "integer overflow");
    return "overflow";
  } catch (const GlslError& e) {
    return e.what();
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "division by zero");
    return "zero";
  }
}

TEST(GlslConstants, FoldsSigned64BitIntegers) {
  struct Case {
    const char* text;
    const char* value;
  };
  // A shift count keeps its low six bits: 64 becomes 0, 65 becomes 1 and -1 becomes 63, so "1 <<
  // -1" is the smallest value, and a left shift never counts as overflow. Division truncates
  // toward zero, so -7 / 2 is -3 with remainder -1. Both sides of && are evaluated, so "0 && 1 /
  // 0" still divides by zero. Operands come before their operator, left before right: "++a"
  // complains of 'a' and not of '++', and of two failing operands the left one's error comes out.
  const Case cases[] = {
      {"1 + 2 * 3", "7"},
      {"(1 << 4) >> 2", "4"},
      {"-7 / 2", "-3"},
      {"-7 % 2", "-1"},
      {"7 % -2", "1"},
      {"2 > 1 && 0", "0"},
      {"0 || 5", "1"},
      {"!0", "1"},
      {"!7", "0"},
      {"+3 - -3", "6"},
      {"1 << 64", "1"},
      {"1 << 65", "2"},
      {"1 << 63", "-9223372036854775808"},
      {"1 << -1", "-9223372036854775808"},
      {"(-8) >> 1", "-4"},
      {"(-1) >> 63", "-1"},
      {"(-9223372036854775807 - 1) >> 64", "-9223372036854775808"},
      {"(-5) << 2", "-20"},
      {"10u", "10"},
      {"10U", "10"},
      {"u10", "line 1: 'u10' has no value known here"},
      {"3 <= 3 == 1 != 0", "1"},
      {"1.0", "line 1: '1.0' is not a whole number"},
      {"2f", "line 1: '2f' is not a whole number"},
      {"1e3", "line 1: '1e3' is not a whole number"},
      {"0x10", "line 1: '0x10' is not a whole number"},
      {"9223372036854775808", "line 1: '9223372036854775808' is not a whole number"},
      {"uU", "line 1: 'uU' has no value known here"},
      {"~1", "line 1: '~' in a constant"},
      {"++1", "line 1: '++' in a constant"},
      {"++a", "line 1: 'a' has no value known here"},
      {"1 & 3", "line 1: '&' in a constant"},
      {"1 | 3", "line 1: '|' in a constant"},
      {"1 ^ 3", "line 1: '^' in a constant"},
      {"1 ^^ 3", "line 1: '^^' in a constant"},
      {"a ? 1 : 2", "line 1: not a constant"},
      {"f(1)", "line 1: not a constant"},
      {"(1, 2)", "line 1: not a constant"},
      {"a++", "line 1: not a constant"},
      {"a = 1", "line 1: not a constant"},
      {"a[0]", "line 1: not a constant"},
      {"a.x", "line 1: not a constant"},
      {"int[1](1)", "line 1: not a constant"},
      {"0 && 1 / 0", "zero"},
      {"1 % 0", "zero"},
      {"9223372036854775807 + 1", "overflow"},
      {"-9223372036854775807 - 2", "overflow"},
      {"4611686018427387904 * 2", "overflow"},
      {"-(-9223372036854775807 - 1)", "overflow"},
      {"(-9223372036854775807 - 1) / -1", "overflow"},
      {"(-9223372036854775807 - 1) % -1", "overflow"},
      {"(-9223372036854775807 - 1) / 1", "-9223372036854775808"},
      {"(1 / 0) + (9223372036854775807 + 1)", "zero"},
      {"(9223372036854775807 + 1) + (1 / 0)", "overflow"},
  };
  for (const Case& c : cases) EXPECT_EQ(folded(c.text), c.value) << c.text;
  // Names take their values from the table: 4 * 2 + -1 is 7.
  EXPECT_EQ(folded("N * 2 + M", {{"N", 4}, {"M", -1}}), "7");
}

TEST(GlslConstants, AgreeWithUnboundedIntegers) {
  // The script is found through this variable. The assertion has to stop the test here, since
  // building a std::string from a null pointer is undefined.
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::string script = std::string(source) + "/tests/gpu/glsl/const_model.py";
  // The arguments are the seed and the number of cases. The script answers with one line a case:
  // the expression, a tab, then the value or one of the two error words.
  std::istringstream lines(test::runOrFail(std::string(test::kSystemPython) + " " +
                                           test::shellQuote(script) + " 20261231 5000"));
  std::string line;
  int cases = 0, overflows = 0, zeros = 0;
  while (std::getline(lines, line)) {
    std::size_t tab = line.find('\t');
    // Without a tab, npos + 1 would wrap to 0 and the whole line would pass for the expected
    // value.
    ASSERT_NE(tab, std::string::npos) << line;
    std::string expected = line.substr(tab + 1);
    // An assertion rather than an expectation, so that a broken rule stops at its first case and
    // does not print thousands.
    ASSERT_EQ(folded(line.substr(0, tab)), expected) << line.substr(0, tab);
    ++cases;
    overflows += expected == "overflow";
    zeros += expected == "zero";
  }
  // The loop checks nothing when the script prints nothing, so the count is what proves that all
  // cases ran.
  EXPECT_EQ(cases, 5000);
  // The seed gives both errors often enough that each path is checked.
  EXPECT_GT(overflows, 100);
  EXPECT_GT(zeros, 50);
}

GlobalDecl global(DeclKind kind, const char* type, const char* name, const char* init,
                  std::int64_t line = 1, const char* size = nullptr) {
  GlobalDecl g;
  g.kind = kind;
  g.typeName = type;
  g.name = name;
  // A null init or size means that the declaration has none. It must not reach parsed(), whose
  // string_view cannot be made from a null pointer.
  if (init) g.init = parsed(init);
  if (size) g.arraySize = parsed(size);
  g.line = line;
  return g;
}

TEST(GlslConstants, CollectsTheIntegerConstantsThatFold) {
  std::vector<GlobalDecl> globals = {
      global(gkConst, "int", "A", "4"),         global(gkConst, "int", "B", "A * 2"),
      global(gkConst, "float", "C", "1.0"),     global(gkConst, "int", "D", "int(C)"),
      global(gkConst, "uint", "E", "B + 1u"),   global(gkConst, "int", "F", "G"),
      global(gkConst, "int", "G", "1"),         global(gkUniform, "int", "H", "1"),
      global(gkConst, "int", "I", "1", 1, "2"), global(gkConst, "int", "J", nullptr),
      global(gkConst, "int", "A", "A + 1"),
  };
  ConstTable table = collectConstInts(globals);
  EXPECT_EQ(table, (ConstTable{{"A", 5}, {"B", 8}, {"E", 9}, {"G", 1}}));
  // A constant that cannot be folded, like D or F, is skipped silently, but arithmetic that fails
  // in one is an error for the whole collection.
  globals.push_back(global(gkConst, "int", "K", "1 / 0"));
  EXPECT_EQ(test::valueErrorOf([&] { collectConstInts(globals); }), "division by zero");
  globals.back() = global(gkConst, "int", "K", "9223372036854775807 * 2");
  EXPECT_EQ(test::valueErrorOf([&] { collectConstInts(globals); }), "integer overflow");
}

TEST(GlslConstants, MergesTheUniformsOfBothStages) {
  struct Case {
    std::vector<GlobalDecl> vertex, fragment;
    const char* message;
  };
  // The message carries the line of the declaration met second. Two arrays of different length, 4
  // and 8, are accepted, but an array against a single value is refused, and the message then
  // shows the same type name twice. An input that shares a uniform's name is no conflict.
  const Case cases[] = {
      {{global(gkUniform, "vec3", "uColor", nullptr, 3)},
       {global(gkUniform, "vec4", "uColor", nullptr, 9)},
       "line 9: the uniform 'uColor' is a vec3 in the one shader and a vec4 in the other"},
      {{global(gkUniform, "float", "uW", nullptr, 1, "4")},
       {global(gkUniform, "float", "uW", nullptr, 1, "8")},
       "no error"},
      {{global(gkUniform, "float", "uW", nullptr, 1, "4")},
       {global(gkUniform, "float", "uW", nullptr, 2)},
       "line 2: the uniform 'uW' is a float in the one shader and a float in the other"},
      {{global(gkUniform, "float", "x", nullptr, 1)},
       {global(gkUniform, "sampler2D", "x", nullptr, 5)},
       "line 5: the uniform 'x' is a float in the one shader and a sampler2D in the other"},
      {{global(gkUniform, "usampler2D", "t", nullptr, 1)},
       {global(gkUniform, "int", "t", nullptr, 6)},
       "line 6: the uniform 't' is a usampler2D in the one shader and a int in the other"},
      {{global(gkUniform, "sampler2D", "t", nullptr, 1)},
       {global(gkUniform, "sampler2DMS", "t", nullptr, 4)},
       "line 4: the uniform 't' is a sampler2D in the one shader and a sampler2DMS in the other"},
      {{global(gkIn, "vec3", "p", nullptr, 1)},
       {global(gkUniform, "vec4", "p", nullptr, 4)},
       "no error"},
  };
  for (const Case& c : cases) {
    // Fresh lists for each case, filled by the vertex call and then compared by the fragment call.
    // A name is looked up in both lists, or a float 'x' against a sampler 'x' would go unnoticed.
    std::vector<GlobalDecl> plain, samplers;
    EXPECT_EQ(test::valueErrorOf([&] {
                checkUniforms(plain, samplers, c.vertex);
                checkUniforms(plain, samplers, c.fragment);
              }),
              c.message)
        << c.vertex[0].name;
  }

  std::vector<GlobalDecl> plain, samplers;
  checkUniforms(
      plain, samplers,
      {global(gkUniform, "vec2", "uA", nullptr), global(gkUniform, "sampler2D", "uT", nullptr),
       global(gkUniform, "float", "uB", nullptr), global(gkOut, "float", "o", nullptr)});
  checkUniforms(
      plain, samplers,
      {global(gkUniform, "float", "uC", nullptr), global(gkUniform, "float", "uB", nullptr),
       global(gkUniform, "vec2", "uA", nullptr, 7),
       global(gkUniform, "isampler2D", "uU", nullptr)});
  std::vector<std::string> names;
  for (const GlobalDecl& g : plain) names.push_back(g.name);
  // The order is that of first appearance: uA and uB from the vertex stage, then uC, although the
  // fragment stage names uC first. A repeated uniform adds no second entry.
  EXPECT_EQ(names, (std::vector<std::string>{"uA", "uB", "uC"}));
  EXPECT_EQ(plain[0].line, 1);  // where the vertex stage put it
  names.clear();
  for (const GlobalDecl& g : samplers) names.push_back(g.name);
  EXPECT_EQ(names, (std::vector<std::string>{"uT", "uU"}));
  // Seven of the ten words are samplers that are supported; float, vec4 and samplerCube must not
  // count.
  int samplerTypes = 0;
  for (const char* t : {"sampler2D", "isampler2D", "usampler2D", "sampler2DMS", "sampler2DArray",
                        "isampler2DArray", "usampler2DArray", "float", "vec4", "samplerCube"})
    samplerTypes += isSamplerType(t);
  EXPECT_EQ(samplerTypes, 7);
}

}  // namespace
}  // namespace torlen
