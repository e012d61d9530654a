// The compile entry: both stages read, their uniforms merged and laid out by std140, then each
// stage emitted as a module of its own.
#include <limits>
#include <string>

#include "gpu/spirv/spirv.h"
#include "gpu/spirv/spirv_steps.h"

namespace torlen {

namespace {

// Turns two GLSL sources into two SPIR-V modules that share one uniform block. Both sources are
// parsed before anything is emitted, because the block's layout and the sampler list come from the
// uniforms of both stages. compile then emits the vertex stage and the fragment stage in that
// order, handing both the same layout and varying locations.
constexpr std::int64_t kMaxBlockBytes = std::numeric_limits<std::int32_t>::max();

// For a value of 0 or more and a positive multiple: 20 to a multiple of 16 is 35 / 16 * 16 = 32,
// and 32 stays 32.
std::int64_t roundUp(std::int64_t value, std::int64_t multiple) {
  return (value + multiple - 1) / multiple * multiple;
}

// Every value below stays under 2^31 before it is added to or multiplied by another such value,
// so the checks themselves cannot overflow.
void checkBlockBytes(std::int64_t bytes, std::int64_t line) {
  if (bytes > kMaxBlockBytes)
    fail(line, "the uniforms take more than " + std::to_string(kMaxBlockBytes) + " bytes");
}

// Puts the stage's name in front of a GlslError from the step; other exceptions pass unchanged.
// The layout of the uniforms runs outside it, as it belongs to both stages.
template <typename Step>
auto inStage(const char* prefix, Step step) {
  try {
    return step();
  } catch (const GlslError& e) {
    throw GlslError(prefix + std::string(e.what()));
  }
}

}  // namespace

// Size and alignment differ for a three-component vector: it takes 12 bytes but starts at a
// multiple of 16, so a float may follow at byte 12. Matrix columns take 16 bytes each, which makes
// a mat3 48.
std::pair<std::int64_t, std::int64_t> uniformSizeAlign(std::string_view typeName,
                                                       std::int64_t line) {
  struct Layout {
    std::string_view names[3];
    std::int64_t size, align;
  };
  static constexpr Layout kLayouts[] = {
      {{"float", "int", "uint"}, 4, 4},     {{"vec2", "ivec2", "uvec2"}, 8, 8},
      {{"vec3", "ivec3", "uvec3"}, 12, 16}, {{"vec4", "ivec4", "uvec4"}, 16, 16},
      {{"mat2", "", ""}, 32, 16},           {{"mat3", "", ""}, 48, 16},
      {{"mat4", "", ""}, 64, 16},
  };
  for (const Layout& l : kLayouts)
    for (std::string_view n : l.names)
      if (!n.empty() && n == typeName) return {l.size, l.align};
  fail(line, "a uniform cannot be a " + std::string(typeName));
}

void layoutUniforms(const std::vector<GlobalDecl>& uniforms, const ConstTable& constants,
                    ShaderModules& modules) {
  std::int64_t running = 0;
  for (const GlobalDecl& u : uniforms) {
    auto [size, align] = uniformSizeAlign(u.typeName, u.line);
    UniformSlot slot{u.name, u.typeName, 0, 0, 0, 0};
    if (u.arraySize) {
      std::int64_t n = evalConst(u.arraySize, constants);
      if (n <= 0 || n > kMaxBlockBytes)
        fail(u.line, "the uniform '" + u.name + "' is an array of " + std::to_string(n));
      slot.arrayLength = n;
      // std140 spaces array elements by multiples of 16. After a float at offset 0, float a[3]
      // starts at 16 with a stride of 16 and a size of 48, so running becomes 64.
      slot.stride = roundUp(size, 16);
      slot.offset = roundUp(running, 16);
      // Dividing tests the length before the product is formed; the limit plus one then makes
      // checkBlockBytes fail.
      if (n > (kMaxBlockBytes - slot.offset) / slot.stride)
        checkBlockBytes(kMaxBlockBytes + 1, u.line);
      slot.size = n * slot.stride;
    } else {
      slot.offset = roundUp(running, align);
      slot.stride = slot.size = size;
    }
    running = slot.offset + slot.size;
    checkBlockBytes(roundUp(running, 16), u.line);
    modules.uniforms.push_back(std::move(slot));
  }
  modules.uniformBlockSize = roundUp(running, 16);
}

void compile(const std::string& vertexSource, const std::string& fragmentSource, bool noContraction,
             ShaderModules& modules) {
  // Clears the results of an earlier call, since the lists below are only appended to.
  modules = ShaderModules{};
  VaryingLocations varyingLocations;
  static constexpr const char* kPrefixes[2] = {"vertex shader, ", "fragment shader, "};
  const std::string* sources[2] = {&vertexSource, &fragmentSource};
  ShaderAst asts[2];
  for (int stage = 0; stage < 2; ++stage)
    asts[stage] =
        inStage(kPrefixes[stage], [&] { return parseGlsl(preprocessGlsl(*sources[stage])); });

  UniformLists lists;
  checkUniforms(lists.plain, lists.samplers, asts[0].globals);
  checkUniforms(lists.plain, lists.samplers, asts[1].globals);

  ConstTable stageConstants[2] = {collectConstInts(asts[0].globals),
                                  collectConstInts(asts[1].globals)};
  ConstTable merged = stageConstants[0];
  for (const auto& [name, value] : stageConstants[1]) merged[name] = value;

  layoutUniforms(lists.plain, merged, modules);
  // The index is the sampler's place in the shared list, so it is the same for both stages.
  for (std::size_t i = 0; i < lists.samplers.size(); ++i)
    modules.samplers.push_back(SamplerSlot{lists.samplers[i].name, lists.samplers[i].typeName,
                                           static_cast<std::int64_t>(i)});

  for (std::uint8_t stage = 0; stage < 2; ++stage) {
    ConstTable constants = stageConstants[stage];
    // emplace keeps an existing entry, so a stage's own constant wins and the other stage's only
    // fills gaps. With N = 4 in the vertex shader and N = 8 in the fragment shader, merged holds 8
    // but the vertex stage still sees 4.
    for (const auto& [name, value] : merged) constants.emplace(name, value);
    std::vector<std::uint32_t> words = inStage(kPrefixes[stage], [&] {
      return emitSpirv(stage, asts[stage], lists, constants, noContraction, modules,
                       varyingLocations);
    });
    (stage == 0 ? modules.vertexWords : modules.fragmentWords) = std::move(words);
  }
}

}  // namespace torlen
