// The compile entry on small pairs: byte-exact refusals with their stage prefixes, and the
// instruction shapes of valid modules as spirv-dis (Debian spirv-tools) shows them, each module
// first taken by spirv-val for Vulkan 1.0.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "gpu/spirv/spirv.h"
#include "gpu/spirv/spirv_module.h"

namespace torlen {
namespace {

// Neither default shader has a uniform, and the vertex one gives no outputs. A fragment shader
// paired with it must therefore declare no inputs of its own, or the pair is refused.
const char* kVertex = "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n";
const char* kFragment = "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n";

// Turns the outcome of a compile into one string, so that messages are compared whole, prefix and
// line number included. Only a GlslError is caught; an exception of another type leaves the helper
// and fails the test. A pair that compiles gives "(compiled)", which no expected message equals.
std::string refusal(const std::string& vertex, const std::string& fragment) {
  ShaderModules m;
  try {
    compile(vertex, fragment, false, m);
  } catch (const GlslError& e) {
    return e.what();
  }
  return "(compiled)";
}

struct Refused {
  const char* vertex;    // null: kVertex
  const char* fragment;  // null: kFragment
  const char* message;
};

TEST(ShaderCompileErrors, MessagesAndStagePrefixes) {
  // Refusals of uniform declarations begin with the bare line number, even when the fault lies
  // between the two stages, as with 'u' being a float and a vec2. The other refusals here name the
  // stage whose source holds the line. A case replaces one source or both, and the default shader
  // stands in for the null one.
  const Refused kCases[] = {
      {"#version 330 core\nvoid main() {\n  discard;\n}\n", nullptr,
       "vertex shader, line 3: discard in a vertex shader"},
      {nullptr, "#version 330 core\nin vec4 vColor;\nout vec4 o;\nvoid main() { o = vColor; }\n",
       "fragment shader, line 2: the vertex shader gives no 'vColor'"},
      {"#version 330 core\nuniform bool u;\nvoid main() { gl_Position = vec4(0.0); }\n", nullptr,
       "line 2: a uniform cannot be a bool"},
      {"#version 330 core\nuniform float u;\nvoid main() { gl_Position = vec4(u); }\n",
       "#version 330 core\nuniform vec2 u;\nout vec4 o;\nvoid main() { o = vec4(u, 0.0, 1.0); }\n",
       "line 2: the uniform 'u' is a float in the one shader and a vec2 in the other"},
      {nullptr, "#version 330 core\nout vec4 a;\nout vec4 b;\nvoid main() { a = b = vec4(0.0); }\n",
       "fragment shader, line 3: the output 'b' has no location"},
      {nullptr,
       "#version 330 core\nlayout(location = 1) out vec4 a;\nlayout(location = 1) out vec4 b;\n"
       "void main() { a = b = vec4(0.0); }\n",
       "fragment shader, line 3: two outputs at location 1"},
      {"#version 330 core\nflat out int n;\nvoid main() { n = 1; gl_Position = vec4(0.0); }\n",
       "#version 330 core\nin int n;\nout vec4 o;\nvoid main() { o = vec4(n); }\n",
       "fragment shader, line 2: 'n' holds whole numbers and must be flat"},
      {"#version 330 core\nlayout(location = 0) in mat4 m;\nvoid main() { gl_Position = m[0]; }\n",
       nullptr, "vertex shader, line 2: a mat4 cannot come into or go out of a shader"},
      {"#version 330 core\nin vec4 p;\nvoid main() { gl_Position = p; }\n", nullptr,
       "vertex shader, line 2: the attribute 'p' has no location"},
      {nullptr, "#version 330 core\nout vec4 o;\nvoid main() {\n  break;\n}\n",
       "fragment shader, line 4: break outside a loop"},
      {nullptr, "#version 330 core\nout vec4 o;\nvoid main() {\n  if (1) o = vec4(0.0);\n}\n",
       "fragment shader, line 4: an if asks a int"},
      {nullptr, "#version 330 core\nout vec4 o;\nvoid f() {}\nvoid f() {}\nvoid main() { f(); }\n",
       "fragment shader, line 4: f() is written twice"},
      {nullptr, "#version 330 core\nout vec4 o;\nint main() { return 0; }\n",
       "fragment shader, line 3: main takes and returns nothing"},
      {nullptr, "#version 330 core\nout vec4 o;\nvoid f() {}\n",
       "fragment shader, line 1: the shader has no main"},
      {nullptr, "#version 330 core\nout vec4 o;\nvoid main() {\n  o = foo(1.0);\n}\n",
       "fragment shader, line 4: the function 'foo' is not understood"},
      {nullptr,
       "#version 330 core\nuniform sampler2D s;\nout vec4 o;\nvoid main() {\n  o = vec4(s);\n}\n",
       "fragment shader, line 5: the sampler 's' is used as a value"},
      {nullptr,
       "#version 330 core\nuniform vec4 u;\nout vec4 o;\nvoid main() {\n  u = vec4(0.0);\n  o = "
       "u;\n}\n",
       "fragment shader, line 5: '=' needs something that can be written to"},
      {nullptr, "#version 330 core\nout vec4 o;\nvoid main() {\n  o.xx = vec2(0.0);\n}\n",
       "fragment shader, line 4: a component is written twice"},
      {nullptr,
       "#version 330 core\nout vec4 o;\nvoid main() {\n  o = vec4(equal(1.0, 2.0).x);\n}\n",
       "fragment shader, line 4: equal() compares vectors"},
      {nullptr,
       "#version 330 core\nout vec4 o;\nvoid main() {\n  o = max(vec2(1.0), vec3(1.0)).xyxy;\n}\n",
       "fragment shader, line 4: max() of vectors of 2 and 3"},
      {nullptr, "#version 330 core\nout vec4 o;\nvoid main() {\n  o = vec4(1.0, 2.0);\n}\n",
       "fragment shader, line 4: vec4() of 2 values"},
      {"#version 330 core\nuniform sampler2D s;\nvoid main() {\n  gl_Position = texture(s, "
       "vec2(0.0), 1.0);\n}\n",
       nullptr, "vertex shader, line 4: texture() with a bias in a vertex shader"},
      {nullptr,
       "#version 330 core\nout vec4 o;\nvoid main() {\n  mat3 a, b;\n"
       "  o = vec4((true ? a : b)[0], 1.0);\n}\n",
       "fragment shader, line 5: '?:' of a mat3"},
      {nullptr,
       "#version 330 core\nout vec4 o;\nfloat f(int i) { return 1.0; }\nvoid main() {\n"
       "  int k = 1;\n  float r = f(k, 2);\n}\n",
       "fragment shader, line 6: f() is not given 1 arguments"},
      {nullptr,
       "#version 330 core\nout vec4 o;\nint f() {\n  return 1.0;\n}\nvoid main() { o = "
       "vec4(f()); }\n",
       "fragment shader, line 4: what is returned: a float where a int is wanted"},
      // A constant index outside what it selects from, on a value and on a place.
      {nullptr, "#version 330 core\nout vec4 o;\nvoid main() {\n  o = vec4(vec4(1.0)[4]);\n}\n",
       "fragment shader, line 4: index 4 is outside a vec4"},
      {nullptr,
       "#version 330 core\nout vec4 o;\nvoid main() {\n  float a[3];\n  a[-1] = 0.0;\n  o = "
       "vec4(a[0]);\n}\n",
       "fragment shader, line 5: index -1 is outside a float[3]"},
      {nullptr,
       "#version 330 core\nout vec4 o;\nvoid main() {\n  mat2 m;\n  o = vec4(m[2], m[0]);\n}\n",
       "fragment shader, line 5: index 2 is outside a mat2"},
  };
  // On a failure the vertex source is printed if the case has one, otherwise the fragment source.
  // Each case gives at least one of them, so the printed pointer is not null.
  for (const Refused& c : kCases)
    EXPECT_EQ(refusal(c.vertex ? c.vertex : kVertex, c.fragment ? c.fragment : kFragment),
              c.message)
        << (c.vertex ? c.vertex : c.fragment);
}

// Sizes outside 1 ... 2^31 - 1 are refused where they are evaluated; a block past 2^31 - 1
// bytes is refused as a whole.
TEST(ShaderCompileErrors, ArraySizesAndBlockBytes) {
  auto fragmentWith = [](const std::string& line) {
    return "#version 330 core\nout vec4 o;\n" + line + "\nvoid main() { o = vec4(1.0); }\n";
  };
  // The block cases sit right at the limit. 134217728 vec4s of 16 bytes are 2147483648 bytes, one
  // too many. A mat4 of 64 bytes and 134217724 vec4s reach the same sum. In the last case the
  // array ends at 2147483632 and the float at 2147483636, which would still fit, but rounding the
  // block up to 16 bytes gives 2147483648.
  const std::pair<std::string, std::string> kCases[] = {
      {"float g[0];", "fragment shader, line 3: 'g' is an array of 0"},
      {"const int N = -2;\nfloat g[N];", "fragment shader, line 4: 'g' is an array of -2"},
      {"float g[2147483648];", "fragment shader, line 3: 'g' is an array of 2147483648"},
      {"void f(float p[0]) {}", "fragment shader, line 3: 'p' is an array of 0"},
      {"void f() { float l[0]; }", "fragment shader, line 3: 'l' is an array of 0"},
      {"uniform float u[0];", "line 3: the uniform 'u' is an array of 0"},
      {"uniform vec4 u[134217728];", "line 3: the uniforms take more than 2147483647 bytes"},
      {"uniform mat4 m;\nuniform vec4 u[134217724];",
       "line 4: the uniforms take more than 2147483647 bytes"},
      {"uniform vec4 u[134217727];\nuniform float last;",
       "line 4: the uniforms take more than 2147483647 bytes"},
  };
  for (const auto& [declaration, message] : kCases)
    EXPECT_EQ(refusal(kVertex, fragmentWith(declaration)), message) << declaration;
  ShaderModules m;
  // One vec4 fewer than the last refused case is the largest such block that fits. The array takes
  // 134217726 x 16 = 2147483616 bytes, which is the offset of the float. The float ends at
  // 2147483620, and rounding up to 16 gives a block of 2147483632.
  compile(kVertex, fragmentWith("uniform vec4 u[134217726];\nuniform float last;"), false, m);
  EXPECT_EQ(m.uniforms[1].offset, 2147483616);
  EXPECT_EQ(m.uniformBlockSize, 2147483632);
}

// A function that reaches itself through any chain of calls.
TEST(ShaderCompileErrors, RecursionIsRefused) {
  const std::pair<const char*, const char*> kCases[] = {
      {"float f(float x) { return x < 1.0 ? x : f(x - 1.0); }\n"
       "void main() { o = vec4(f(3.0)); }\n",
       "fragment shader, line 3: f() calls itself"},
      {"float g(float x);\nfloat f(float x) { return g(x); }\n"
       "float g(float x) { return x > 0.0 ? f(x - 1.0) : x; }\nvoid main() { o = vec4(f(2.0)); }\n",
       "fragment shader, line 4: f() calls itself"},
  };
  for (const auto& [body, message] : kCases)
    EXPECT_EQ(refusal(kVertex, std::string("#version 330 core\nout vec4 o;\n") + body), message);
  // An overload that calls another overload of its name is no recursion.
  EXPECT_EQ(refusal(kVertex,
                    "#version 330 core\nout vec4 o;\nfloat f(float x) { return x; }\n"
                    "float f(vec2 v) { return f(v.x) + f(v.y); }\n"
                    "void main() { o = vec4(f(vec2(1.0))); }\n"),
            "(compiled)");
  // A chain of 3,000 calls compiles; closed into a loop, its first function is named.
  const auto chain = [](bool closed) {
    std::string source =
        "#version 330 core\nout vec4 o;\nuniform float u;\nfloat f2999(float x);\n";
    source += closed ? "float f0(float x) { return f2999(x) + u; }\n"
                     : "float f0(float x) { return x + u; }\n";
    // Each function calls the one before it, so f2999 reaches f0 through 2,999 calls. A search for
    // recursion has to cope with that depth whether the chain is closed or not.
    for (int i = 1; i < 3000; ++i)
      source += "float f" + std::to_string(i) + "(float x) { return f" + std::to_string(i - 1) +
                "(x) * 0.5; }\n";
    return source + "void main() { o = vec4(f2999(1.0)); }\n";
  };
  // The open chain differs from the closed one in the body of f0 alone, so length by itself must
  // not be taken for recursion.
  EXPECT_EQ(refusal(kVertex, chain(false)), "(compiled)");
  EXPECT_EQ(refusal(kVertex, chain(true)), "fragment shader, line 5: f0() calls itself");
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

struct Stages {
  std::vector<std::string> vertex, fragment;  // spirv-dis lines, indentation dropped
};

// Checks the module and gives its disassembly as text lines. The checks below look for names such
// as %float and %v2int, which spirv-dis prints in place of bare numbers by default. A module that
// fails validation is reported, but its lines are still returned, so the shape checks run as well.
std::vector<std::string> linesOf(const std::vector<std::uint32_t>& words) {
  EXPECT_EQ(test::spirvValErrors(words), "");
  // Without the header and colour codes the output holds instructions alone, so a search cannot
  // hit a header comment or be split by an escape sequence.
  std::istringstream text(test::spirvTool("spirv-dis --no-header --no-color", words).output);
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) {
    // The result column is padded on the left, so the leading spaces are cut. A line with nothing
    // but spaces has no first character and is dropped.
    std::size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos) lines.push_back(line.substr(first));
  }
  return lines;
}

// Both modules go through linesOf, so a shape test also proves that its two stages validate. A
// refusal is not caught here and ends the calling test.
Stages compiled(const std::string& vertex, const std::string& fragment,
                bool noContraction = false) {
  ShaderModules m;
  compile(vertex, fragment, noContraction, m);
  return {linesOf(m.vertexWords), linesOf(m.fragmentWords)};
}

// The text may stand anywhere in a line, so a shape can be given without the id of its result.
bool has(const std::vector<std::string>& lines, std::string_view text) {
  return test::countOf(lines, text) > 0;
}

// A read by a computed index on the side that GLSL never evaluates must not run: the
// short-circuit and the conditional branch around it. A constant index keeps the plain forms.
TEST(ShaderCompileShapes, ComputedIndicesBranch) {
  // The indices of interest come from the uniform n, whose value is not known while compiling.
  // Such an index may lie outside a, which is why the read has to stay behind its condition.
  const char* head = "#version 330 core\nout vec4 o;\nuniform float a[4];\nuniform int n;\n";
  struct Case {
    const char* statement;
    bool branches;
    const char* plainForm;
  };
  // The rows for && and || look for the logical instruction, not for OpSelect, because turning the
  // bool r into a float is itself a choice between two constants. A computed index into a vector
  // counts like one into an array, while v.z is as fixed as a[3].
  const Case kCases[] = {
      {"int i = n; bool r = i < 4 && a[i] > 0.0; o = vec4(r);", true, "OpLogicalAnd"},
      {"int i = n; o = vec4(i < 4 ? a[i] : 0.0);", true, "OpSelect %float"},
      {"o = vec4(n < 4 || a[1] > 0.0);", false, "OpLogicalOr"},
      {"o = vec4(n < 4 ? a[3] : 0.0);", false, "OpSelect %float"},
      {"vec3 v = vec3(1.0); int i = n; o = vec4(n < 3 ? v[i] : 0.0);", true, "OpSelect %float"},
      {"vec3 v = vec3(1.0); o = vec4(n < 3 ? v.z : 0.0);", false, "OpSelect %float"},
  };
  for (const Case& c : kCases) {
    Stages s = compiled(kVertex, std::string(head) + "void main() {\n  " + c.statement + "\n}\n");
    // The two checks are opposites: a statement either branches or keeps its plain form. Finding
    // both would mean that the read had been made unconditional in spite of the branch.
    EXPECT_EQ(has(s.fragment, "OpSelectionMerge"), c.branches) << c.statement;
    EXPECT_EQ(has(s.fragment, c.plainForm), !c.branches) << c.statement;
  }
}

TEST(ShaderCompileShapes, EntryPointsAdaptToVulkan) {
  // The fragment shader writes gl_FragDepth only when vId is above 2, so the other path depends on
  // a depth that was stored beforehand. The vertex shader has no arithmetic of its own, so an
  // addition or multiplication in its module comes from the adaptation of gl_Position.
  Stages s = compiled(
      "#version 330 core\nlayout(location = 0) in ivec2 aId;\nlayout(location = 1) in vec4 "
      "aPos;\nflat out int vId;\ncentroid out vec2 vUv;\nout float vPlain;\n"
      "void main() { vId = aId.x; vUv = aPos.xy; vPlain = 1.0; gl_Position = aPos; }\n",
      "#version 330 core\nlayout(depth_less) out float gl_FragDepth;\nflat in int vId;\n"
      "centroid in vec2 vUv;\nin float vPlain;\nout vec4 o;\n"
      "void main() {\n  if (vId > 2) gl_FragDepth = 0.5;\n  o = vec4(vUv, vPlain, 1.0);\n}\n");
  // The int input is a uint variable read back through a bitcast.
  EXPECT_TRUE(has(s.vertex, "OpTypePointer Input %v2uint"));
  EXPECT_TRUE(has(s.vertex, "OpBitcast %v2int"));
  // Depth from -1..1 to 0..1 after main: (z + w) x 0.5 into component 2.
  EXPECT_TRUE(has(s.vertex, "OpFAdd %float"));
  // With w = 1 a depth of z = -1 becomes (-1 + 1) x 0.5 = 0, and z = 1 becomes (1 + 1) x 0.5 = 1.
  // The factor must show up as a constant, since 0.5 is not written in the vertex source.
  EXPECT_TRUE(has(s.vertex, "OpFMul %float"));
  EXPECT_TRUE(has(s.vertex, "OpConstant %float 0.5"));
  // No statement in the source picks a component of an output, so this pointer to a single float
  // is the one used to rewrite the depth.
  EXPECT_TRUE(has(s.vertex, "OpAccessChain %_ptr_Output_float"));
  // One decoration per qualified variable and stage: vId is flat, vUv is centroid, and vPlain
  // carries neither. Both sides of the interface need theirs, so the fragment module is counted
  // too.
  EXPECT_EQ(test::countOf(s.vertex, "Flat"), 1u);
  EXPECT_EQ(test::countOf(s.vertex, "Centroid"), 1u);
  EXPECT_EQ(test::countOf(s.fragment, "Flat"), 1u);
  EXPECT_EQ(test::countOf(s.fragment, "Centroid"), 1u);
  // Vulkan asks for this origin in every fragment entry point. DepthReplacing goes with writing
  // the depth, and DepthLess comes from the depth_less layout in the source.
  EXPECT_TRUE(has(s.fragment, "OriginUpperLeft"));
  EXPECT_TRUE(has(s.fragment, "DepthReplacing"));
  EXPECT_TRUE(has(s.fragment, "DepthLess"));
  // The rasterised depth is stored before main runs, for paths that do not write it.
  EXPECT_TRUE(has(s.fragment, "OpDecorate %") && has(s.fragment, "BuiltIn FragCoord"));
  std::size_t store = 0, call = 0;
  for (std::size_t i = 0; i < s.fragment.size(); ++i) {
    if (s.fragment[i].find("OpCompositeExtract %float") != std::string::npos && store == 0)
      store = i;
    if (s.fragment[i].find("OpFunctionCall %void") != std::string::npos) call = i;
  }
  EXPECT_GT(store, 0u);
  // This also fails when no call was found, since call would then still be 0.
  EXPECT_GT(call, store);
}

TEST(ShaderCompileShapes, ControlFlowAndCalls) {
  // One shader holds the control flow to be counted: a loop with continue and break, an if whose
  // branches both return, a discard, and calls with inout and out parameters. The counts below are
  // exact, so a change to this source changes them.
  Stages s =
      compiled(kVertex,
               "#version 330 core\nout vec4 o;\nuniform float k;\n"
               "float pick(float x) {\n  if (x > k) return 1.0; else return 2.0;\n}\n"
               "void twice(inout float v, out float w) { v *= 2.0; w = v + k; }\n"
               "void main() {\n  float s = 0.0, t;\n"
               "  for (int i = 0; i < 8; i++) {\n    if (i == 2) continue;\n"
               "    if (i > 6) break;\n    s += float(i);\n  }\n"
               "  twice(s, t);\n  if (s < 0.0) discard;\n  o = vec4(pick(s), t, 0.0, 1.0);\n}\n");
  // The loop is the one place that needs a loop merge; continue and break jump to its blocks and
  // add none.
  EXPECT_EQ(test::countOf(s.fragment, "OpLoopMerge"), 1u);
  // One merge for each if in the source: x > k in pick, i == 2 and i > 6 in the loop, and s < 0.0
  // before the discard. The condition of the loop itself adds none.
  EXPECT_EQ(test::countOf(s.fragment, "OpSelectionMerge"), 4u);
  EXPECT_EQ(test::countOf(s.fragment, "OpKill"), 1u);
  // Both branches return: the merge block ends unreachable.
  EXPECT_EQ(test::countOf(s.fragment, "OpUnreachable"), 1u);
  // The three calls are the entry point calling main, and main calling twice and pick. In the sum
  // below pick has x and the uniform, twice has v, w and the uniform, and main has the uniform
  // alone.
  EXPECT_EQ(test::countOf(s.fragment, "OpFunctionCall"), 3u);
  // The uniform reaches pick and twice as an extra parameter, and main, which calls them.
  EXPECT_EQ(test::countOf(s.fragment, "OpFunctionParameter"), 2u + 3u + 1u);
}

TEST(ShaderCompileShapes, NoContractionAndSameWords) {
  // The expression has a multiplication, an addition, a mix and a dot, so there is float
  // arithmetic of several forms for the decoration to be put on.
  const char* fragment =
      "#version 330 core\nin vec2 vUv;\nout vec4 o;\nvoid main() { o = vec4(vUv * 2.0 + 1.0, "
      "mix(0.0, 1.0, vUv.x), dot(vUv, vUv)); }\n";
  const char* vertex =
      "#version 330 core\nlayout(location = 0) in vec2 p;\nout vec2 vUv;\n"
      "void main() { vUv = p; gl_Position = vec4(p, 0.0, 1.0); }\n";
  Stages plain = compiled(vertex, fragment);
  Stages strict = compiled(vertex, fragment, true);
  EXPECT_FALSE(has(plain.fragment, "NoContraction"));
  // A lower bound leaves open how many instructions mix and dot turn into.
  EXPECT_GE(test::countOf(strict.fragment, "NoContraction"), 4u);
  // Two compiles into fresh results must give the same words. Ids or declarations handed out in an
  // order that varies between runs over the same source would show up here.
  ShaderModules a, b;
  compile(vertex, fragment, false, a);
  compile(vertex, fragment, false, b);
  EXPECT_EQ(a.vertexWords, b.vertexWords);
  EXPECT_EQ(a.fragmentWords, b.fragmentWords);
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

// The block holds both stages' uniforms, each once at its first stage's place, and a stage
// without uniforms of its own still declares it; samplers are numbered over both stages.
TEST(ShaderCompileTables, UniformsSamplersAndInputs) {
  ShaderModules m;
  // uF and uA are declared in both shaders, uB and uM in the fragment shader alone. The attributes
  // are declared against the order of their locations, so the order of the table can be told from
  // it.
  compile(
      "#version 330 core\nlayout(location = 2) in ivec2 aId;\nlayout(location = 0) in vec3 "
      "aPos;\nuniform sampler2D uA;\nuniform vec3 uC;\nuniform float uF;\n"
      "void main() { gl_Position = vec4(aPos * uF + uC, float(aId.x) + "
      "texture(uA, vec2(0.0)).x); }\n",
      "#version 330 core\nuniform float uF;\nuniform isampler2D uB;\nuniform sampler2D uA;\n"
      "uniform mat2 uM;\nout vec4 o;\n"
      "void main() { o = vec4(uM[0], uF, float(texelFetch(uB, ivec2(0), 0).x) + "
      "texture(uA, vec2(0.5)).y); }\n",
      false, m);
  ASSERT_EQ(m.uniforms.size(), 3u);
  EXPECT_EQ(m.uniforms[0].name, "uC");
  EXPECT_EQ(m.uniforms[1].name, "uF");
  // The offsets follow std140. uC is a vec3 at 0 and ends at 12, where a float may start, so uF
  // fills the gap. uM starts at the next multiple of 16, and its two columns take 16 bytes each,
  // which gives 16 + 32 = 48 for the block.
  EXPECT_EQ(m.uniforms[1].offset, 12);
  EXPECT_EQ(m.uniforms[2].name, "uM");
  EXPECT_EQ(m.uniforms[2].offset, 16);
  EXPECT_EQ(m.uniformBlockSize, 48);
  ASSERT_EQ(m.samplers.size(), 2u);
  EXPECT_EQ(m.samplers[0].name, "uA");
  EXPECT_EQ(m.samplers[1].name, "uB");
  EXPECT_EQ(m.samplers[1].typeName, "isampler2D");
  // uA holds the first number from the vertex stage, and meeting it again in the fragment stage
  // uses up no other, so uB follows directly with 1.
  EXPECT_EQ(m.samplers[1].binding, 1);
  ASSERT_EQ(m.vertexInputs.size(), 2u);
  // The inputs keep the order of their declaration: aId comes first although its location is 2 and
  // that of aPos is 0.
  EXPECT_EQ(m.vertexInputs[0].name, "aId");
  // The table gives the type as written in GLSL, even though the variable in the module is made of
  // unsigned components.
  EXPECT_EQ(m.vertexInputs[0].typeName, "ivec2");
  EXPECT_EQ(m.vertexInputs[0].location, 2);

  Stages s = compiled("#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n",
                      "#version 330 core\nuniform vec4 u;\nout vec4 o;\nvoid main() { o = u; }\n");
  // The vertex shader has no uniform, so this one decoration belongs to the shared block. An
  // interface block around gl_Position would carry the same word and raise the count to two.
  EXPECT_EQ(test::countOf(s.vertex, "Block"), 1u);
  EXPECT_EQ(test::countOf(s.vertex, "DescriptorSet 0"), 1u);
  ShaderModules none;
  // With no uniforms in either stage there is nothing to lay out, and the size is 0 and not a
  // rounded minimum.
  compile(kVertex, kFragment, false, none);
  EXPECT_TRUE(none.uniforms.empty());
  EXPECT_EQ(none.uniformBlockSize, 0);
}

// What is no compiler message passes through without a stage prefix.
TEST(ShaderCompileTables, FoldingErrorsPassThrough) {
  ShaderModules m;
  try {
    // The sum in the array size is one more than a signed 64-bit integer can hold, so the
    // evaluation of the constant fails before there is a size to check.
    compile(kVertex,
            "#version 330 core\nout vec4 o;\nfloat g[9223372036854775807 + 1];\nvoid main() { o "
            "= vec4(1.0); }\n",
            false, m);
    ADD_FAILURE() << "compiled";
  } catch (const GlslError& e) {
    // This handler stands ahead of the one for ValueError, so that a compiler message cannot be
    // mistaken for the plain error that is expected.
    ADD_FAILURE() << e.what();
  } catch (const ValueError& e) {
    // Both stage prefixes contain the word "shader", so its absence shows that none was put in
    // front.
    EXPECT_EQ(std::string(e.what()).find("shader"), std::string::npos) << e.what();
  }
}

// Constructors and built-ins: the instructions their forms choose.
TEST(ShaderCompileShapes, ConstructorsAndBuiltins) {
  // Each construct aims at one of the shapes below. vec2(v) cuts a vector by a shuffle, ivec2 of a
  // mat2 converts floats, and textureSize of an array texture has three components and needs its
  // own capability. min of an ivec2 and a uint meets at unsigned. dot(w.x, w.y) has scalar
  // operands, which OpDot does not take, so the OpDot belongs to the vec3 pair.
  Stages s = compiled(
      "#version 330 core\nout vec2 vUv;\nvoid main() { vUv = vec2(0.5); "
      "gl_Position = vec4(0.0); }\n",
      "#version 330 core\nin vec2 vUv;\nout vec4 o;\nuniform isampler2D t;\n"
      "uniform sampler2DArray a;\nvoid main() {\n  vec4 v = vec4(vUv, vUv);\n"
      "  vec2 w = vec2(v);\n  mat4 m = mat4(mat3(2.0));\n  ivec2 i = ivec2(mat2(v));\n"
      "  ivec3 size = textureSize(a, 0);\n"
      "  o = vec4(w, float(i.x + texelFetch(t, i, 0).x + size.z), m[3].w) + "
      "vec4(min(ivec2(1), 2u), dot(w.x, w.y), dot(v.xyz, v.zyx));\n}\n");
  for (const char* shape :
       {"OpVectorShuffle %v2float", "OpConvertFToS", "OpImageQuerySizeLod %v3int",
        "OpCapability ImageQuery", "UMin", "OpDot %float", "OpImageFetch %v4int"})
    EXPECT_TRUE(has(s.fragment, shape)) << shape;
}

// A flat sum is no deep nesting: 254 and 4096 terms compile to modules spirv-val takes, as
// glslang takes them; past 4096 terms the refusal names that limit. A source of 1.2 million
// plain tokens is refused for its tokens, not for macros it has none of.
TEST(ShaderCompileErrors, LimitsNameWhatWasPassed) {
  const auto sum = [](int terms) {
    std::string s = "#version 330 core\nout vec4 o;\nvoid main() {\n  float a = 1.0;\n  o = vec4(a";
    for (int i = 1; i < terms; ++i) s += " + a";
    return s + ");\n}\n";
  };
  for (const int terms : {254, 4096}) {
    ShaderModules m;
    // The assertion stops the test if the compile throws, so the validator is not given a module
    // that was left unfinished.
    ASSERT_NO_THROW(compile(kVertex, sum(terms), false, m)) << terms;
    EXPECT_EQ(test::spirvValErrors(m.fragmentWords), "") << terms;
  }
  // One term more than the largest sum accepted above, so the limit is pinned from both sides.
  EXPECT_EQ(refusal(kVertex, sum(4097)),
            "fragment shader, line 5: an expression has more than "
            "4096 terms");
  std::string many = "#version 330 core\nout vec4 o;\nvoid main() {\n";
  for (int i = 0; i < 240000; ++i) many += "  o;\n";  // two tokens a line
  many += "  o = vec4(1.0) + vec4(1.0) + vec4(1.0);\n";
  // The lines before give 240000 x 2 = 480,000 tokens and these give 120000 x 5 = 600,000. Neither
  // part passes the limit of 1,000,000 alone; together they do.
  for (int i = 0; i < 120000; ++i) many += "  ;;;;;\n";
  many += "}\n";
  const std::string said = refusal(kVertex, many);
  // Only the reason is looked for, which leaves the stage prefix and the line number open.
  EXPECT_NE(said.find("the source has more than 1000000 tokens"), std::string::npos) << said;
}

}  // namespace
}  // namespace torlen
