// The shader compiler against glslang's library (Debian glslang-dev, C interface, Vulkan rules
// relaxed for loose uniforms) on the same GLSL 330 pairs, both giving SPIR-V 1.0 for Vulkan 1.0.
// Each side's modules are checked with spirv-val (SPIRV-Tools' validator, in the process) once,
// before any timing.
//
// Goals:
// - every pair of the program at most 1.0 times glslang's time (one pass, no optimiser);
// - all pairs together under 50 ms on one core: the Vulkan back end compiles them on the UI
//   thread when it starts;
// - generated stages of 1,000, 10,000 and 100,000 statements: time per statement flat within 2x;
// - stages of 6,250 to 50,000 loose uniforms (the uniform block's type takes a word a member,
//   and a SPIR-V instruction 65,535 words at most), and of chains of 2,500 to 20,000 functions each
//   calling the one before, at 1x, 2x, 4x and 8x: growth linear, an exponent of at most 1.1
//   (per_uniform and per_function flat).
#include <benchmark/benchmark.h>
#include <glslang/Include/glslang_c_interface.h>
#include <glslang/Public/resource_limits_c.h>

#include <spirv-tools/libspirv.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gpu/glsl/shader_table.h"
#include "gpu/spirv/spirv.h"

namespace torlen {
namespace {

using Words = std::vector<std::uint32_t>;

// The source as glslang takes it: its GLSL 330 lacks the depth layout, which GLSL 420 has.
std::string forGlslang(std::string source) {
  if (source.find("layout(depth_") != std::string::npos) {
    std::size_t at = source.find("#version 330");
    if (at != std::string::npos) source.replace(at, 12, "#version 420");
  }
  return source;
}

// One stage through glslang: parse, link, map the loose uniforms and generate. Empty on failure.
Words glslangStage(const std::string& source, glslang_stage_t stage) {
  glslang_input_t input = {};
  input.language = GLSLANG_SOURCE_GLSL;
  input.stage = stage;
  input.client = GLSLANG_CLIENT_VULKAN;
  input.client_version = GLSLANG_TARGET_VULKAN_1_0;
  input.target_language = GLSLANG_TARGET_SPV;
  input.target_language_version = GLSLANG_TARGET_SPV_1_0;
  input.code = source.c_str();
  input.default_version = 100;
  input.default_profile = GLSLANG_NO_PROFILE;
  input.messages =
      static_cast<glslang_messages_t>(GLSLANG_MSG_SPV_RULES_BIT | GLSLANG_MSG_VULKAN_RULES_BIT);
  input.resource = glslang_default_resource();
  glslang_shader_t* shader = glslang_shader_create(&input);
  glslang_shader_set_options(shader, GLSLANG_SHADER_AUTO_MAP_BINDINGS |
                                         GLSLANG_SHADER_AUTO_MAP_LOCATIONS |
                                         GLSLANG_SHADER_VULKAN_RULES_RELAXED);
  Words words;
  glslang_program_t* program = nullptr;
  if (glslang_shader_preprocess(shader, &input) && glslang_shader_parse(shader, &input)) {
    program = glslang_program_create();
    glslang_program_add_shader(program, shader);
    if (glslang_program_link(program, input.messages) && glslang_program_map_io(program)) {
      glslang_program_SPIRV_generate(program, stage);
      const unsigned* begin = glslang_program_SPIRV_get_ptr(program);
      words.assign(begin, begin + glslang_program_SPIRV_get_size(program));
    }
  }
  if (words.empty()) std::fprintf(stderr, "glslang: %s\n", glslang_shader_get_info_log(shader));
  if (program) glslang_program_delete(program);
  glslang_shader_delete(shader);
  return words;
}

struct GlslangPair {
  std::string vertex, fragment;
};

const std::vector<test::ShaderPair>& pairs() {
  static const std::vector<test::ShaderPair> table = test::programShaders();
  return table;
}

const std::vector<GlslangPair>& glslangPairs() {
  static const std::vector<GlslangPair> table = [] {
    std::vector<GlslangPair> result;
    for (const test::ShaderPair& p : pairs())
      result.push_back({forGlslang(p.vertex), forGlslang(p.fragment)});
    return result;
  }();
  return table;
}

[[noreturn]] void refuse(const std::string& what) {
  std::fprintf(stderr, "shader_compile_bench: %s\n", what.c_str());
  std::exit(1);
}

// spirv-val's messages for Vulkan 1.0: empty when it takes the module.
std::string spirvValErrors(const Words& words) {
  spvtools::SpirvTools validator(SPV_ENV_VULKAN_1_0);
  std::string messages = "refused";
  validator.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&,
                                   const char* text) { messages += std::string(": ") + text; });
  return validator.Validate(words) ? "" : messages;
}

// Both sides' modules of every pair, judged by spirv-val before anything is timed.
void checkOutputs() {
  static bool checked = false;
  if (checked) return;
  checked = true;
  glslang_initialize_process();
  for (std::size_t i = 0; i < pairs().size(); ++i) {
    const test::ShaderPair& p = pairs()[i];
    ShaderModules m;
    compile(p.vertex, p.fragment, false, m);
    Words theirs[2] = {glslangStage(glslangPairs()[i].vertex, GLSLANG_STAGE_VERTEX),
                       glslangStage(glslangPairs()[i].fragment, GLSLANG_STAGE_FRAGMENT)};
    for (const Words* words : {&m.vertexWords, &m.fragmentWords, &theirs[0], &theirs[1]}) {
      if (words->empty()) refuse(p.name + ": glslang gave no module");
      std::string errors = spirvValErrors(*words);
      if (!errors.empty()) refuse(p.name + ": " + errors);
    }
  }
}

void BM_ProgramPairOurs(benchmark::State& state) {
  checkOutputs();
  const test::ShaderPair& p = pairs()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(p.name);
  for (auto _ : state) {
    ShaderModules m;
    compile(p.vertex, p.fragment, false, m);
    benchmark::DoNotOptimize(m.fragmentWords.data());
  }
}

void BM_ProgramPairGlslang(benchmark::State& state) {
  checkOutputs();
  const std::size_t i = static_cast<std::size_t>(state.range(0));
  state.SetLabel(pairs()[i].name);
  for (auto _ : state) {
    Words v = glslangStage(glslangPairs()[i].vertex, GLSLANG_STAGE_VERTEX);
    Words f = glslangStage(glslangPairs()[i].fragment, GLSLANG_STAGE_FRAGMENT);
    benchmark::DoNotOptimize(f.data());
  }
}

void BM_AllPairsOurs(benchmark::State& state) {
  checkOutputs();
  for (auto _ : state)
    for (const test::ShaderPair& p : pairs()) {
      ShaderModules m;
      compile(p.vertex, p.fragment, false, m);
      benchmark::DoNotOptimize(m.fragmentWords.data());
    }
}

void BM_AllPairsGlslang(benchmark::State& state) {
  checkOutputs();
  for (auto _ : state)
    for (const GlslangPair& p : glslangPairs()) {
      Words v = glslangStage(p.vertex, GLSLANG_STAGE_VERTEX);
      Words f = glslangStage(p.fragment, GLSLANG_STAGE_FRAGMENT);
      benchmark::DoNotOptimize(f.data());
    }
}

// A fragment stage of n statements: arithmetic, branches, loops and calls over a few locals,
// eight tokens a statement on average, so that 100,000 of them stay within the preprocessor's
// bound of 1,000,000 tokens.
std::string generatedStage(std::int64_t n) {
  static constexpr const char* kStatements[8] = {
      "  s += c.x;\n",   "  if (s > 1.0) s = 0.5;\n",
      "  c = c.wzyx;\n", "  s = fract(s);\n",
      "  s += c.y;\n",   "  for (int i = 0; i < 2; i++) s += 1.0;\n",
      "  c.x = s;\n",    "  s *= 0.5;\n"};
  std::string source =
      "#version 330 core\nin vec2 vUv;\nout vec4 o;\nvoid main() {\n  vec4 c = vec4(vUv, 0.0, "
      "1.0);\n  float s = 0.0;\n";
  for (std::int64_t i = 0; i < n; ++i) source += kStatements[i % 8];
  return source + "  o = c + vec4(s);\n}\n";
}

const char* kGeneratedVertex =
    "#version 330 core\nlayout(location = 0) in vec2 p;\nout vec2 vUv;\n"
    "void main() { vUv = p; gl_Position = vec4(p, 0.0, 1.0); }\n";

void BM_GrowthOurs(benchmark::State& state) {
  std::string fragment = generatedStage(state.range(0));
  ShaderModules m;
  compile(kGeneratedVertex, fragment, false, m);
  // spirv-val's own time grows faster than the stage: the largest is checked by the smaller.
  if (state.range(0) <= 10000 && !spirvValErrors(m.fragmentWords).empty())
    refuse("the generated stage is not valid");
  for (auto _ : state) {
    ShaderModules timed;
    compile(kGeneratedVertex, fragment, false, timed);
    benchmark::DoNotOptimize(timed.fragmentWords.data());
  }
  state.counters["per_statement"] = benchmark::Counter(
      static_cast<double>(state.range(0)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A fragment stage of n loose uniforms, of which main reads 200: a function takes the uniforms
// it reaches as parameters, and SPIR-V allows a function 255 of them.
std::string uniformsStage(std::int64_t n) {
  std::string source = "#version 330 core\nin vec2 vUv;\nout vec4 o;\n";
  for (std::int64_t i = 0; i < n; ++i) source += "uniform float u" + std::to_string(i) + ";\n";
  source += "void main() {\n  float s = vUv.x;\n";
  for (std::int64_t i = 0; i < n; i += n / 200) source += "  s += u" + std::to_string(i) + ";\n";
  return source + "  o = vec4(s);\n}\n";
}

// A fragment stage of n functions, each calling the one before; the first reads a uniform.
std::string callsStage(std::int64_t n) {
  std::string source =
      "#version 330 core\nin vec2 vUv;\nout vec4 o;\nuniform float u;\n"
      "float f0(float x) { return x + u; }\n";
  for (std::int64_t i = 1; i < n; ++i) {
    source += "float f" + std::to_string(i) + "(float x) { return f" + std::to_string(i - 1) +
              "(x) * 0.5; }\n";
  }
  return source + "void main() { o = vec4(f" + std::to_string(n - 1) + "(vUv.x)); }\n";
}

// The stage compiled with the generated vertex stage; the smallest sizes checked by spirv-val
// first, whose own time grows faster than the stage.
void timeGrowth(benchmark::State& state, const std::string& fragment, std::int64_t checkedUpTo,
                const char* counter) {
  ShaderModules m;
  compile(kGeneratedVertex, fragment, false, m);
  if (state.range(0) <= checkedUpTo) {
    const std::string errors = spirvValErrors(m.fragmentWords);
    if (!errors.empty()) refuse(std::string(counter) + ": the generated stage " + errors);
  }
  for (auto _ : state) {
    ShaderModules timed;
    compile(kGeneratedVertex, fragment, false, timed);
    benchmark::DoNotOptimize(timed.fragmentWords.data());
  }
  state.counters[counter] = benchmark::Counter(
      static_cast<double>(state.range(0)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_GrowthUniforms(benchmark::State& state) {
  timeGrowth(state, uniformsStage(state.range(0)), 6250, "per_uniform");
}

void BM_GrowthCalls(benchmark::State& state) {
  timeGrowth(state, callsStage(state.range(0)), 2500, "per_function");
}

void pairIndices(benchmark::internal::Benchmark* b) {
  for (std::size_t i = 0; i < pairs().size(); ++i) b->Arg(static_cast<std::int64_t>(i));
}

BENCHMARK(BM_ProgramPairOurs)->Apply(pairIndices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProgramPairGlslang)->Apply(pairIndices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllPairsOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllPairsGlslang)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrowthOurs)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrowthUniforms)
    ->Arg(6250)
    ->Arg(12500)
    ->Arg(25000)
    ->Arg(50000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrowthCalls)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
