#pragma once

// How the shader compiler's front end is fed untrusted bytes: by its fuzz target and by the test
// that reads every file under tests/fixtures/glsl/. Both stages' work runs on the bytes: the
// preprocessor, the parser, the constants and the uniform merge.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "gpu/glsl/glsl.h"

namespace torlen::fuzz {

// Only the front end's own errors may come out: GlslError, OverflowError and ValueError.
inline void readGlsl(std::string_view source) {
  try {
    ShaderAst ast = parseGlsl(preprocessGlsl(source));
    collectConstInts(ast.globals);
    std::vector<GlobalDecl> plain, samplers;
    checkUniforms(plain, samplers, ast.globals);
    checkUniforms(plain, samplers, ast.globals);
    for (const GlobalDecl& g : ast.globals)
      if (g.arraySize) evalConst(g.arraySize, {});
  } catch (const ValueError&) {}
}

}  // namespace torlen::fuzz
