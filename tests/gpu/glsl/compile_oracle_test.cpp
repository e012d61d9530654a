// Every pair the program carries, compiled by the program's own compiler and judged by others'
// tools: spirv-val (Debian spirv-tools) for Vulkan 1.0; glslangValidator (glslang-tools) as the
// second compiler of the same sources; spirv-cross --reflect (spirv-cross) for what both
// modules take in and give out; glslang and spirv-cross again for the std140 offsets of the
// uniform block, written out as an explicit block.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gpu/glsl/shader_table.h"
#include "gpu/spirv/spirv.h"
#include "gpu/spirv/spirv_module.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using Words = std::vector<std::uint32_t>;

class ShaderCompileOracle : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& name, const Words& words) {
    std::filesystem::path file = dir_ / name;
    Bytes bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    test::writeFile(file, bytes);
    return file;
  }

  // glslang's module of a source, or its log as the failure.
  std::filesystem::path glslang(const std::string& name, const std::string& source,
                                const char* options) {
    std::filesystem::path in = dir_ / name;
    std::filesystem::path out = dir_ / (name + ".spv");
    test::writeFile(in, Bytes(source.begin(), source.end()));
    test::CommandResult r =
        test::runCommand(std::string("glslangValidator ") + options + " -o " +
                         test::shellQuote(out.string()) + " " + test::shellQuote(in.string()));
    EXPECT_EQ(r.exitCode, 0) << name << ":\n" << r.output;
    return out;
  }

  nlohmann::json reflect(const std::filesystem::path& module) {
    test::CommandResult r =
        test::runCommand("spirv-cross " + test::shellQuote(module.string()) + " --reflect");
    EXPECT_EQ(r.exitCode, 0) << module;
    return nlohmann::json::parse(r.output, nullptr, false);
  }

  // The execution modes that spirv-dis shows, by name.
  std::set<std::string> executionModes(const std::filesystem::path& module) {
    test::CommandResult r =
        test::runCommand("spirv-dis --raw-id --no-header " + test::shellQuote(module.string()));
    std::set<std::string> modes;
    std::istringstream text(r.output);
    for (std::string line; std::getline(text, line);)
      if (std::size_t at = line.find("OpExecutionMode %"); at != std::string::npos)
        modes.insert(line.substr(line.find(' ', at + 17) + 1));
    return modes;
  }

  test::TempDir dir_;
};

// location -> type of an "inputs" or "outputs" list.
std::map<std::int64_t, std::string> byLocation(const nlohmann::json& reflection, const char* key) {
  std::map<std::int64_t, std::string> result;
  if (reflection.contains(key))
    for (const nlohmann::json& v : reflection[key])
      result[v["location"].get<std::int64_t>()] = v["type"].get<std::string>();
  return result;
}

std::multiset<std::string> samplerTypes(const nlohmann::json& reflection) {
  std::multiset<std::string> result;
  if (reflection.contains("textures"))
    for (const nlohmann::json& t : reflection["textures"]) result.insert(t["type"]);
  return result;
}

// The source as glslang takes it in Vulkan mode. A depth layout is GL_ARB_conservative_depth's
// in GLSL 330, which this glslang does not offer; GLSL 420 has it in its core.
std::string forGlslang(std::string source) {
  if (source.find("layout(depth_") != std::string::npos) {
    std::size_t at = source.find("#version 330");
    if (at != std::string::npos) source.replace(at, 12, "#version 420");
  }
  return source;
}

// The merged uniforms as one explicit std140 block in a source glslang compiles for Vulkan.
std::string std140Source(const ShaderModules& m) {
  std::string source = "#version 450\nlayout(std140, set = 0, binding = 0) uniform Block {\n";
  for (const UniformSlot& u : m.uniforms) {
    source += "  " + u.typeName + " " + u.name;
    if (u.arrayLength > 0) source += "[" + std::to_string(u.arrayLength) + "]";
    source += ";\n";
  }
  return source +
         "} block;\nlayout(location = 0) out vec4 colour;\nvoid main() { colour = vec4(0.0); }\n";
}

void expectSameLayout(const ShaderModules& m, const nlohmann::json& reflection,
                      const std::string& name) {
  ASSERT_TRUE(reflection.contains("ubos")) << name;
  const nlohmann::json& ubo = reflection["ubos"][0];
  // spirv-cross gives the end of the last member; std140 rounds the block to 16 bytes.
  EXPECT_EQ((ubo["block_size"].get<std::int64_t>() + 15) / 16 * 16, m.uniformBlockSize) << name;
  const nlohmann::json& members = reflection["types"][ubo["type"].get<std::string>()]["members"];
  ASSERT_EQ(members.size(), m.uniforms.size()) << name;
  for (std::size_t i = 0; i < m.uniforms.size(); ++i) {
    const UniformSlot& u = m.uniforms[i];
    EXPECT_EQ(members[i]["offset"].get<std::int64_t>(), u.offset) << name << " " << u.name;
    if (u.arrayLength > 0) {
      EXPECT_EQ(members[i]["array_stride"].get<std::int64_t>(), u.stride) << name << " " << u.name;
    }
  }
}

TEST_F(ShaderCompileOracle, EveryProgramPairCompilesAsGlslangCompilesIt) {
  int index = 0;
  // Many pairs share a stage or their uniforms: each is judged once.
  std::set<std::string> seenVertices, seenBlocks;
  for (const test::ShaderPair& pair : test::programShaders()) {
    std::string stem = "pair" + std::to_string(index++);
    ShaderModules m;
    try {
      compile(pair.vertex, pair.fragment, false, m);
    } catch (const ValueError& e) {
      ADD_FAILURE() << pair.name << ": " << e.what();
      continue;
    }
    EXPECT_EQ(test::spirvValErrors(m.vertexWords), "") << pair.name << " vertex";
    EXPECT_EQ(test::spirvValErrors(m.fragmentWords), "") << pair.name << " fragment";

    const char* relaxed = "-V -R --aml --amb";
    bool newVertex = seenVertices.insert(pair.vertex).second;
    nlohmann::json ourFragment = reflect(write(stem + "f.spv", m.fragmentWords));
    std::filesystem::path theirFragmentFile =
        glslang(stem + ".frag", forGlslang(pair.fragment), relaxed);
    nlohmann::json theirFragment = reflect(theirFragmentFile);
    EXPECT_EQ(byLocation(ourFragment, "outputs"), byLocation(theirFragment, "outputs"))
        << pair.name;
    EXPECT_EQ(samplerTypes(ourFragment), samplerTypes(theirFragment)) << pair.name;
    EXPECT_EQ(executionModes(dir_ / (stem + "f.spv")), executionModes(theirFragmentFile))
        << pair.name;
    if (newVertex) {
      nlohmann::json ourVertex = reflect(write(stem + "v.spv", m.vertexWords));
      nlohmann::json theirVertex =
          reflect(glslang(stem + ".vert", forGlslang(pair.vertex), relaxed));
      EXPECT_EQ(byLocation(ourVertex, "inputs"), byLocation(theirVertex, "inputs")) << pair.name;
      EXPECT_EQ(samplerTypes(ourVertex), samplerTypes(theirVertex)) << pair.name;
      // The vertex inputs as the back end reads them.
      std::map<std::int64_t, std::string> inputs;
      for (const StageVariable& v : m.vertexInputs) inputs[v.location] = v.typeName;
      EXPECT_EQ(inputs, byLocation(theirVertex, "inputs")) << pair.name;
    }
    std::string block = std140Source(m);
    if (!m.uniforms.empty() && seenBlocks.insert(block).second)
      expectSameLayout(m, reflect(glslang(stem + "_block.frag", block, "-V")), pair.name);
  }
}

TEST_F(ShaderCompileOracle, Std140LayoutOfMixedMembers) {
  const char* vertex =
      "#version 330 core\nuniform mat4 m;\nuniform vec3 c;\nuniform float f;\n"
      "uniform vec2 v[3];\nuniform float a;\nuniform float b[2];\nuniform vec3 after;\n"
      "void main() { gl_Position = m * vec4(c * f + vec3(v[1], a + b[1]) + after, 1.0); }\n";
  const char* fragment = "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n";
  ShaderModules m;
  compile(vertex, fragment, false, m);
  std::vector<std::int64_t> offsets;
  for (const UniformSlot& u : m.uniforms) offsets.push_back(u.offset);
  EXPECT_EQ(offsets, (std::vector<std::int64_t>{0, 64, 76, 80, 128, 144, 176}));
  EXPECT_EQ(m.uniforms[3].stride, 16);
  EXPECT_EQ(m.uniforms[3].size, 48);
  EXPECT_EQ(m.uniformBlockSize, 192);
  expectSameLayout(m, reflect(glslang("block.frag", std140Source(m), "-V")), "mixed");
}

}  // namespace
}  // namespace torlen
