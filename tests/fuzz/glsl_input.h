#pragma once

// How the shader compiler is fed untrusted bytes: by its fuzz target and by the test that reads
// every file under tests/fixtures/glsl/. The front end's work runs on the bytes (the
// preprocessor, the parser, the constants and the uniform merge), then the whole compiler with
// the bytes as the vertex stage of a plain pair and again as its fragment stage.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gpu/glsl/glsl.h"
#include "gpu/spirv/spirv.h"

namespace torlen::fuzz {

inline constexpr const char* kPlainVertex =
    "#version 330 core\nout vec2 vUv;\nvoid main() { vUv = vec2(0.0); gl_Position = vec4(0.0); "
    "}\n";
inline constexpr const char* kPlainFragment =
    "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n";

// Only the compiler's own errors may come out: GlslError, OverflowError and ValueError. Returns
// every module that compiled.
inline std::vector<std::vector<std::uint32_t>> readGlsl(std::string_view source) {
  try {
    ShaderAst ast = parseGlsl(preprocessGlsl(source));
    collectConstInts(ast.globals);
    std::vector<GlobalDecl> plain, samplers;
    checkUniforms(plain, samplers, ast.globals);
    checkUniforms(plain, samplers, ast.globals);
    for (const GlobalDecl& g : ast.globals)
      if (g.arraySize) evalConst(g.arraySize, {});
  } catch (const ValueError&) {}
  std::vector<std::vector<std::uint32_t>> modules;
  std::string text(source);
  for (bool asFragment : {false, true}) {
    try {
      ShaderModules m;
      compile(asFragment ? kPlainVertex : text, asFragment ? text : kPlainFragment, false, m);
      modules.push_back(std::move(m.vertexWords));
      modules.push_back(std::move(m.fragmentWords));
    } catch (const ValueError&) {}
  }
  return modules;
}

}  // namespace torlen::fuzz
