#pragma once

// The program's own shader compiler: a GLSL 330 vertex and fragment pair to two SPIR-V 1.0
// modules for Vulkan, with the tables a back end builds its pipeline from. The uniform block is
// descriptor set 0, binding 0 (std140 offsets below); sampler i is set 1, binding i. The vertex
// module maps depth from -1..1 to 0..1; the fragment module's origin is the upper left.
//
// compile raises GlslError. A stage's own errors read "vertex shader, line 12: ..." or
// "fragment shader, line 3: ..."; the errors that bind the two stages together have no stage
// prefix. The messages of the stage emission, besides those of the front end (glsl.h):
//   uniforms: "the uniform 'u' is a float in the one shader and a vec2 in the other",
//     "a uniform cannot be a bool", "the uniform 'u' is an array of 0",
//     "the uniforms take more than 2147483647 bytes", "an array of samplers is not understood"
//   interface: "the attribute 'a' has no location", "the vertex shader gives no 'v'",
//     "'v' holds whole numbers and must be flat", "the output 'o' has no location",
//     "two outputs at location 1", "a mat4 cannot come into or go out of a shader",
//     "an array cannot come into or go out of a shader"
//   declarations: "'x' is declared twice", "'x' is an array of 0", "the constant 'k' has no
//     value", "a sampler must be a uniform", "a variable cannot be void", "a variable cannot be
//     a sampler2D", "the shader has no main", "main takes and returns nothing",
//     "f() is written twice", "f() calls itself", "a function cannot return a sampler",
//     "an argument cannot be void", "a sampler cannot be 'out'"
//   statements: "an if asks a int", "a for asks a float", "break outside a loop",
//     "continue outside a loop", "discard in a vertex shader", "a value is returned from a void
//     function", "nothing is returned from a function that returns a float"
//   expressions: "'x' is not declared", "the sampler 's' is used as a value", "a float has no
//     elements", "an index is a single number", "index 4 is outside a vec4", "'.w' of a vector of
//     3", "'?' after a float", "'?:' of a mat3", "the two sides of '?:': a vec3 and a vec2",
//     "'&&' of a float", "'=' needs something that can be written to", "a component is written
//     twice", "'++' of a bool", "f() is not given 2 arguments", "no f() takes these arguments",
//     "a sampler must be named where it is used", "'x' is not a sampler"
//   constructors: "vec3() of nothing", "float() takes one value", "vec4() of a vec2",
//     "vec4() of 2 values", "a sampler2D in a constructor", "an array of nothing"
//   built-ins: "the function 'foo' is not understood", "sin() takes 1 argument", "max() of
//     vectors of 2 and 3", "abs() of a uint", "equal() compares vectors", "texture() takes more
//     arguments", "texture() with a bias in a vertex shader", "texelFetch()'s texel: a vec2",
//     "dFdx() in a vertex shader"
// Errors that are no GlslError pass through unchanged: "integer overflow" (OverflowError) and
// "division by zero" while a constant folds, "invalid integer: ..." for a layout location.

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/glsl/glsl.h"

namespace torlen {

// One member of the uniform block, laid out by std140.
struct UniformSlot {
  std::string name;
  std::string typeName;          // as written: "mat4", "vec2"
  std::int64_t arrayLength = 0;  // 0: not an array
  std::int64_t offset = 0;       // bytes from the start of the block
  std::int64_t stride = 0;       // between array elements; else equal to size
  std::int64_t size = 0;         // bytes the member takes: arrayLength x stride for an array
};

struct SamplerSlot {
  std::string name;
  std::string typeName;      // sampler2D, isampler2D, usampler2D, sampler2DMS, sampler2DArray, ...
  std::int64_t binding = 0;  // its index in ShaderModules::samplers
};

struct StageVariable {
  std::string name;
  std::string typeName;  // as declared: an int input stays int though its variable is uint
  std::int64_t location = 0;
};

struct ShaderModules {
  std::vector<std::uint32_t> vertexWords;
  std::vector<std::uint32_t> fragmentWords;
  // The vertex shader's uniforms in declaration order, then the fragment shader's others.
  std::vector<UniformSlot> uniforms;
  std::int64_t uniformBlockSize = 0;  // a multiple of 16; 0 without uniforms
  std::vector<SamplerSlot> samplers;  // in the same order as the uniforms
  std::vector<StageVariable> vertexInputs;
};

// Fills modules (zeroed first) from the two sources; with noContraction every floating-point
// result carries NoContraction. Runs on the caller's thread and keeps nothing between calls.
void compile(const std::string& vertexSource, const std::string& fragmentSource, bool noContraction,
             ShaderModules& modules);

}  // namespace torlen
