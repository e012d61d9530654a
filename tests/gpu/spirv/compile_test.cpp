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

const char* kVertex = "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n";
const char* kFragment = "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n";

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
       "fragment shader, line 0: the shader has no main"},
      {nullptr, "#version 330 core\nout vec4 o;\nvoid main() {\n  o = foo(1.0);\n}\n",
       "fragment shader, line 4: the function 'foo' is not understood"},
      {nullptr,
       "#version 330 core\nuniform sampler2D s;\nout vec4 o;\nvoid main() {\n  o = vec4(s);\n}\n",
       "fragment shader, line 5: the sampler 's' is used as a value"},
      {nullptr,
       "#version 330 core\nuniform vec4 u;\nout vec4 o;\nvoid main() {\n  u = vec4(0.0);\n  o = u;\n}\n",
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
      {nullptr, "#version 330 core\nout vec4 o;\nvoid main() {\n  mat2 m;\n  o = vec4(m[2], m[0]);\n}\n",
       "fragment shader, line 5: index 2 is outside a mat2"},
  };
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
}

}  // namespace
}  // namespace torlen
