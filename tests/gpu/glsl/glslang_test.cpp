// Oracle: glslangValidator (Debian glslang-tools) in OpenGL mode for what GLSL 330 is, and its -E
// for what the preprocessor yields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu/glsl/glsl_steps.h"
#include "gpu/glsl/shader_table.h"
#include "gpu/spirv/spirv.h"
#include "support/error_text.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// Writes sources into a temporary folder and runs glslangValidator on them. GoogleTest builds a
// new fixture for each test, so the files of one test are not seen by another.
class GlslangTest : public ::testing::Test {
 protected:
  // glslang's verdict on one stage; its log goes into failures.
  test::CommandResult glslang(const std::string& source, bool fragment, const char* option = "") {
    // The validator takes the stage from the file's suffix. The name is the same in each call, so
    // a call overwrites the source of the one before it for that stage.
    std::filesystem::path file = dir_ / (std::string("stage") + (fragment ? ".frag" : ".vert"));
    test::writeFile(file, Bytes(source.begin(), source.end()));
    // The option goes into the command line unquoted, unlike the path, so it has to be plain flag
    // text.
    return test::runCommand(std::string("glslangValidator ") + option + " " +
                            test::shellQuote(file.string()));
  }

  // glslang over many stages in one run (each compiled on its own): its log, empty when it
  // took every one. The file names (name + ".vert" or ".frag") show in the log.
  std::string glslangLog(const std::vector<std::pair<std::string, std::string>>& stages) {
    // One process for the whole batch spares a start of the tool for each stage.
    std::string command = "glslangValidator";
    for (const auto& [name, source] : stages) {
      std::filesystem::path file = dir_ / name;
      test::writeFile(file, Bytes(source.begin(), source.end()));
      command += " " + test::shellQuote(file.string());
    }
    test::CommandResult r = test::runCommand(command);
    // The exit code decides, not the output, because the tool prints the names of the files even
    // when it accepts them.
    return r.exitCode == 0 ? "" : r.output;
  }

  test::TempDir dir_;
};

// Turns a case's name into a file name, "local struct" as a fragment becoming "local_struct.frag".
// The names in one batch have to differ, or a later stage would overwrite an earlier file before
// the tool runs.
std::string fileName(std::string name, bool fragment) {
  for (char& c : name)
    if (c == ' ') c = '_';
  return name + (fragment ? ".frag" : ".vert");
}

// A stage of the subset: what the program's shaders are written in.
struct Stage {
  const char* name;
  // Chooses the suffix, and with it the stage glslang checks the source as.
  bool fragment;
  const char* body;  // after "#version 330 core"
};

// Both compilers have to take each of these, so a construct added here must be valid GLSL 330 for
// its stage as well as part of the subset. The four bodies cover declarations and their
// qualifiers, functions with samplers and arrays, statements with operators, and precision words.
const Stage kSubset[] = {
    {"qualifiers", false,
     "layout(location = 0) in vec3 aPos;\nlayout(location=1) in vec4 aColor;\n"
     "flat out vec4 vFlat;\ncentroid out vec2 vUv;\nsmooth out float vS;\nout vec3 vA, vB;\n"
     "uniform mat4 uMvp;\nuniform float uW[4];\nconst int N = 2 * 3;\nconst float K = 1.0;\n"
     "void main() {\n  vFlat = aColor; vUv = aPos.xy; vS = uW[N - 3]; vA = vB = aPos;\n"
     "  gl_Position = uMvp * vec4(aPos, K);\n}\n"},
    {"functions", true,
     "uniform sampler2D uTex;\nuniform isampler2D uIds;\nuniform usampler2DArray uLayers;\n"
     "uniform sampler2DMS uMs;\nin vec2 vUv;\nout vec4 fragColor;\n"
     "float twice(float x);\nfloat twice(float x) { return 2.0 * x; }\n"
     "void split(in vec4 v, out vec2 a, inout float b[2], const in int c) {\n"
     "  a = v.xy; b[0] += v.z; b[1] *= float(c);\n}\n"
     "bool none(void) { return false; }\n"
     "void main() {\n  vec2 a; float b[2] = float[2](1.0, 2.0);\n"
     "  split(texture(uTex, vUv), a, b, 3);\n"
     "  ivec4 id = texelFetch(uIds, ivec2(a), 0);\n"
     "  uvec4 l = texture(uLayers, vec3(vUv, 1.0));\n"
     "  vec4 m = texelFetch(uMs, ivec2(0), 1);\n"
     "  fragColor = vec4(twice(b[0]), float(id.x) + float(l.y), none() ? 1.0 : m.r, 1.0);\n}\n"},
    {"statements", true,
     "in vec4 vC;\nout vec4 fragColor;\n"
     "void main() {\n  vec4 c = vC;\n  float s = 0.0;\n"
     "  for (int i = 0; i < 8; i++) {\n    if (i == 2) continue;\n    else if (i > 6) break;\n"
     "    s += float(i);\n  }\n  for (;;) { break; }\n"
     "  int j = 0;\n  for (j = 1; j < 3; ++j) s -= 1.0;\n"
     "  if (c.a < 0.5) discard;\n  if (s > 1.0) { c.rgb *= 0.5; } else {}\n"
     "  ;\n  { float t = s; c.r = t; }\n"
     "  uint u = 0xFFFFu >> 2u; int k = -7 % 2 + (j << 1) & 3 | 4 ^ 1;\n"
     "  bool q = !(s < 2.0) && s >= 0.0 || s != 1.0 ^^ s == 2.0;\n"
     "  mat3 r = mat3(1.0); vec3 w = r[1].zyx; w.xy = vec2(s, float(u + uint(k)));\n"
     "  c.g = q ? w.x : c.g, c.b = 1e-3;\n  fragColor = c;\n  return;\n}\n"},
    {"precision", true,
     "precision highp float;\nprecision mediump int;\nin highp vec2 v;\nout lowp vec4 o;\n"
     "void main() { highp float x = v.x; mediump int i = int(x); o = vec4(x, float(i), .5, 1.); "
     "}\n"},
};

TEST_F(GlslangTest, BothAcceptTheSubset) {
  std::vector<std::pair<std::string, std::string>> stages;
  for (const Stage& s : kSubset) {
    std::string source = std::string("#version 330 core\n") + s.body;
    stages.emplace_back(fileName(s.name, s.fragment), source);
    // Our side stops after parsing: what is tested is that the grammar is accepted, not the module
    // that would follow.
    EXPECT_EQ(test::valueErrorOf([&] { parseGlsl(preprocessGlsl(source)); }), "no error") << s.name;
  }
  // glslang runs once, after the loop has written every file; its log names the file at fault.
  EXPECT_EQ(glslangLog(stages), "");
}

TEST_F(GlslangTest, AcceptsEveryShaderOfTheProgram) {
  // glslang knows no GL_ARB_conservative_depth: the forms with the depth declaration differ from
  // these only by that line, which the parser's own cases take.
  std::vector<std::pair<std::string, std::string>> stages;
  for (const test::ShaderPair& pair : test::programShaders()) {
    // The whole pair is left out, its vertex stage too, although only the fragment has the
    // declaration.
    if (pair.fragment.find(test::kVulkanDepthLayout) != std::string::npos) continue;
    // The sources go in unchanged, with no version line put before them. Both files share the
    // pair's name and differ in the suffix.
    stages.emplace_back(fileName(pair.name, false), pair.vertex);
    stages.emplace_back(fileName(pair.name, true), pair.fragment);
  }
  EXPECT_EQ(glslangLog(stages), "");
}

// GLSL 330 that glslang takes and the subset refuses on purpose, each with its message.
TEST_F(GlslangTest, TheSubsetsRefusalsAreGlslThatGlslangTakes) {
  struct Case {
    const char* name;
    bool fragment;
    const char* body;  // after "#version 330 core"
    const char* message;
  };
  const Case cases[] = {
      {"while", true, "void main() {\n  int i = 0;\n  while (i < 2) i++;\n}\n",
       "line 4: 'while' is not understood"},
      {"do", true, "void main() {\n  int i = 0;\n  do { i++; } while (i < 2);\n}\n",
       "line 4: 'do' is not understood"},
      {"switch", true, "void main() {\n  int i = 0;\n  switch (i) { default: break; }\n}\n",
       "line 4: 'switch' is not understood"},
      {"struct", true, "struct S { float a; };\nvoid main() {}\n",
       "line 2: 'struct' is not a type that is understood"},
      {"local struct", true, "void main() {\n  struct S { float a; };\n}\n",
       "line 3: 'struct' is not understood"},
      {"interface block", true, "uniform Block { float a; };\nvoid main() {}\n",
       "line 2: 'Block' is not a type that is understood"},
      {"std140", true, "layout(std140) uniform Block { float a; };\nvoid main() {}\n",
       "line 2: layout(std140) is not understood"},
      {"binding", true,
       "#extension GL_ARB_shading_language_420pack : enable\n"
       "layout(binding = 0) uniform sampler2D t;\nvoid main() {}\n",
       "line 3: layout(binding) is not understood"},
      {"non-square matrix", false, "uniform mat2x3 m;\nvoid main() {}\n",
       "line 2: 'mat2x3' is not a type that is understood"},
      {"cube sampler", true, "uniform samplerCube c;\nvoid main() {}\n",
       "line 2: 'samplerCube' is not a type that is understood"},
      {"shadow sampler", true, "uniform sampler2DShadow c;\nvoid main() {}\n",
       "line 2: 'sampler2DShadow' is not a type that is understood"},
      {"local double-free type", true, "void main() {\n  mat4x2 m = mat4x2(1.0);\n}\n",
       "line 3: expected ';' but found 'm'"},
      {"error in a skipped group", true, "#if 0\n#error never\n#endif\nvoid main() {}\n",
       "line 3: #error is not understood"},
      {"line", true, "#line 10\nvoid main() {}\n", "line 2: #line is not understood"},
      {"function-like macro", true, "#define F(x) (x)\nvoid main() { float a = F(1.0); }\n",
       "line 2: #define with arguments is not understood"},
  };
  std::vector<std::pair<std::string, std::string>> stages;
  for (const Case& c : cases) {
    std::string source = std::string("#version 330 core\n") + c.body;
    stages.emplace_back(fileName(c.name, c.fragment), source);
    // The refusal may come from the preprocessor, as for #line, or from the parser, as for
    // 'while'; the case does not tell the two apart.
    EXPECT_EQ(test::valueErrorOf([&] { parseGlsl(preprocessGlsl(source)); }), c.message) << c.name;
  }
  // An empty log shows that the sources are valid GLSL, so each refusal above is a limit of the
  // subset and not a mistake in the case.
  EXPECT_EQ(glslangLog(stages), "");
}

// The token texts of glslang's preprocessed output, cut by our own tokenizer; its directive lines
// (#version, #extension) are left out as ours leaves them out.
std::vector<std::string> glslangTokens(const std::string& output) {
  std::vector<Token> tokens;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    // A last line without a newline ends at the end of the output; start then moves past the size
    // and the loop stops.
    if (end == std::string::npos) end = output.size();
    std::string_view line(output.data() + start, end - start);
    std::size_t first = line.find_first_not_of(" \t");
    // The test for npos has to come first, because a blank line has no character to index. Such a
    // line goes to the tokenizer.
    if (first == std::string_view::npos || line[first] != '#') tokenizeLine(line, 1, tokens);
    start = end + 1;
  }
  std::vector<std::string> texts;
  for (const Token& t : tokens) texts.push_back(t.text);
  return texts;
}

TEST_F(GlslangTest, PreprocessorYieldsGlslangsTokens) {
  // A macro's body is expanded where it is used, not where it is defined: A stands for "B + 1"
  // before B exists, gives 2 + 1 for x, and after B is redefined gives 5 + 1 for y. Within a
  // skipped group, a nested "#if 1" must stay skipped and its #else must not be taken for the
  // outer one. Of the two "#elif K == 3" branches only the first yields tokens.
  const char* cases[] = {
      "#define N 4\n#define PI 3.14159\nfloat a[N];\nfloat b = PI * float(N);\n",
      "#define A B + 1\n#define B 2\nint x = A;\n#undef B\n#define B 5\nint y = A;\n",
      "#define EMPTY\nint EMPTY z = 1;\n",
      "#if 1\n#if 0\nint a;\n#else\nint b;\n#endif\n#endif\n",
      "#if 0\n#if 1\nint a;\n#else\nint b;\n#endif\n#elif 2 > 1 && 3\nint c;\n#else\nint d;\n"
      "#endif\n",
      "#define K 3\n#if K == 2\nint a;\n#elif K == 3\nint b;\n#elif K == 3\nint c;\n#else\n"
      "int d;\n#endif\n",
      "#define E\n#ifdef E\nint a;\n#endif\n#ifndef E\nint b;\n#else\nint c;\n#endif\n"
      "#ifdef F\nint d;\n#endif\n",
      "int a; // note\n/* block\n spans */ int b;\nvec3 c = vec3(.5, 1., 2e-3);\n",
      "#extension GL_ARB_shading_language_420pack : enable\n#pragma optimize(on)\n"
      "uint u = 0xFFu;\n",
  };
  for (const char* body : cases) {
    std::string source = std::string("#version 330 core\n") + body;
    test::CommandResult oracle = glslang(source, false, "-E");
    // Stops here on failure, since the output would then be an error log and comparing its tokens
    // would tell nothing.
    ASSERT_EQ(oracle.exitCode, 0) << body << "\n" << oracle.output;
    std::vector<std::string> ours;
    for (const Token& t : preprocessGlsl(source)) ours.push_back(t.text);
    EXPECT_EQ(ours, glslangTokens(oracle.output)) << body;
  }
}

// Sources that GLSL 330 refuses are refused here too, with words of the same sense: a name
// declared again in the same scope (a loop's body shares the scope of its first statement), a
// comment never closed, a location past what any stage has. What glslang takes beside them,
// a name declared again in an inner block, compiles.
TEST_F(GlslangTest, RefusesWhatGlslangRefusesWithTheSameSense) {
  // A vertex stage with nothing in it to refuse, so that an error comes from the fragment, as the
  // "fragment shader" prefix of the messages confirms.
  const char* vertex = "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n";
  // Runs the whole compiler and not just the parser as the tests above do. Only a GlslError
  // becomes text; an exception of another kind would leave the lambda and fail the test.
  const auto compiled = [&](const std::string& fragment) -> std::string {
    ShaderModules m;
    try {
      compile(vertex, fragment, false, m);
    } catch (const GlslError& e) {
      return e.what();
    }
    return "(compiled)";
  };
  struct Case {
    const char* fragment;
    const char* message;
  };
  // A for loop's variable and its body share one scope, and so do a function's parameters and its
  // body, which makes the second declaration an error in both. An open comment is reported at the
  // line where it starts, 4, not at the end of the source. The location 4095 is the first one past
  // the bound of 4094, and 2147483647 shows that a very large number gets the same message.
  const Case cases[] = {
      {"#version 330 core\nout vec4 o;\nvoid main() {\n  for (int i = 0; i < 3; i++) { int i = "
       "2; }\n  o = vec4(1.0);\n}\n",
       "fragment shader, line 4: 'i' is declared twice in the same scope"},
      {"#version 330 core\nout vec4 o;\nvoid main() {\n  float a = 1.0;\n  float a = 2.0;\n  o = "
       "vec4(a);\n}\n",
       "fragment shader, line 5: 'a' is declared twice in the same scope"},
      {"#version 330 core\nout vec4 o;\nvoid f(float a) {\n  float a = 2.0;\n}\nvoid main() { "
       "f(1.0); o = vec4(1.0); }\n",
       "fragment shader, line 4: 'a' is declared twice in the same scope"},
      {"#version 330 core\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n/* open\n",
       "fragment shader, line 4: the comment is never closed"},
      {"#version 330 core\nlayout(location = 2147483647) out vec4 o;\nvoid main() { o = "
       "vec4(1.0); }\n",
       "fragment shader, line 2: the location 2147483647 is too large (at most 4094)"},
      {"#version 330 core\nlayout(location = 4095) out vec4 o;\nvoid main() { o = vec4(1.0); }\n",
       "fragment shader, line 2: the location 4095 is too large (at most 4094)"},
  };
  for (const Case& c : cases) {
    // Of glslang only the refusal is checked, by its exit code; the exact words are checked for
    // our compiler alone.
    EXPECT_NE(glslang(c.fragment, true).exitCode, 0) << c.fragment;
    EXPECT_EQ(compiled(c.fragment), c.message) << c.fragment;
  }
  // The counterparts that must compile: an extra pair of braces inside the loop opens a scope of
  // its own, a local may hide a uniform, and a loop variable may hide a local of the enclosing
  // block. After that last loop, i is the outer variable again.
  const char* taken[] = {
      "#version 330 core\nout vec4 o;\nvoid main() {\n  for (int i = 0; i < 3; i++) { { int i = "
      "2; } }\n  o = vec4(1.0);\n}\n",
      "#version 330 core\nout vec4 o;\nuniform float u;\nvoid main() {\n  float u = 2.0;\n  o = "
      "vec4(u);\n}\n",
      "#version 330 core\nout vec4 o;\nvoid main() {\n  int i = 1;\n  for (int i = 0; i < 3; "
      "i++) {}\n  o = vec4(float(i));\n}\n",
  };
  for (const char* fragment : taken) {
    test::CommandResult oracle = glslang(fragment, true);
    EXPECT_EQ(oracle.exitCode, 0) << oracle.output;
    // This text is the lambda's own and differs from every message expected above, so a refusal
    // cannot be mistaken for success, and its message shows in the failure.
    EXPECT_EQ(compiled(fragment), "(compiled)") << fragment;
  }
}

}  // namespace
}  // namespace torlen
