#pragma once

// What the builder made, wrapped in the least module SPIR-V tools read: the header, the Shader
// capability, the GLSL.std.450 import, the memory model and an entry point of the builder's stage
// (a fragment one with OriginUpperLeft) whose one void function has the builder's body.
// spirv-dis and spirv-val (Debian spirv-tools) judge it.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "gpu/spirv/spirv_numbers.h"
#include "gpu/spirv/spirv_steps.h"
#include "support/test_support.h"

namespace torlen::test {

inline void appendString(std::vector<std::uint32_t>& operands, const std::string& text) {
  std::size_t words = text.size() / 4 + 1;  // always a terminating zero byte
  std::size_t at = operands.size();
  operands.resize(at + words, 0);
  for (std::size_t i = 0; i < text.size(); ++i)
    operands[at + i / 4] |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[i]))
                            << (8 * (i % 4));
}

inline std::vector<std::uint32_t> wrapModule(SpirvBuilder& b) {
  std::uint32_t voidType = typeId(b, scalarType(scVoid));
  std::uint32_t functionType = functionTypeId(b, scalarType(scVoid), {});
  std::uint32_t mainId = newId(b);
  std::uint32_t label = newId(b);
  std::vector<std::uint32_t> head;
  auto add = [&](std::uint16_t op, std::vector<std::uint32_t> operands) {
    appendInstr(b, head, op, operands);
  };
  add(spv::OpCapability, {spv::kCapabilityShader});
  std::vector<std::uint32_t> import = {b.glslStdId};
  appendString(import, "GLSL.std.450");
  add(spv::OpExtInstImport, import);
  add(spv::OpMemoryModel, {spv::kAddressingLogical, spv::kMemoryModelGlsl450});
  bool fragment = b.stage == 1;
  std::vector<std::uint32_t> entry = {
      fragment ? spv::kExecutionModelFragment : spv::kExecutionModelVertex, mainId};
  appendString(entry, "main");
  entry.insert(entry.end(), b.interfaceIds.begin(), b.interfaceIds.end());
  add(spv::OpEntryPoint, entry);
  if (fragment) add(spv::OpExecutionMode, {mainId, spv::kExecutionModeOriginUpperLeft});
  if (b.writesFragDepth) add(spv::OpExecutionMode, {mainId, spv::kExecutionModeDepthReplacing});
  std::vector<std::uint32_t> function;
  appendInstr(
      b, function, spv::OpFunction,
      std::vector<std::uint32_t>{voidType, mainId, spv::kFunctionControlNone, functionType});
  appendInstr(b, function, spv::OpLabel, std::vector<std::uint32_t>{label});
  function.insert(function.end(), b.locals.begin(), b.locals.end());
  function.insert(function.end(), b.body.begin(), b.body.end());
  if (!b.blockClosed) appendInstr(b, function, spv::OpReturn, {});
  appendInstr(b, function, spv::OpFunctionEnd, {});

  std::vector<std::uint32_t> module = {spv::kMagic, spv::kVersion10, 0, b.nextId, 0};
  for (const auto* part : {&head, &b.decorations, &b.globals, &function})
    module.insert(module.end(), part->begin(), part->end());
  return module;
}

// Runs a SPIR-V tool on the module's words: its exit code and output.
inline CommandResult spirvTool(const std::string& tool, const std::vector<std::uint32_t>& words) {
  TempDir dir;
  std::filesystem::path file = dir / "module.spv";
  Bytes bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  writeFile(file, bytes);
  return runCommand(tool + " " + shellQuote(file.string()) + " 2>&1");
}

// spirv-val's verdict for Vulkan 1.0: empty when it takes the module.
inline std::string spirvValErrors(const std::vector<std::uint32_t>& words) {
  CommandResult r = spirvTool("spirv-val --target-env vulkan1.0", words);
  return r.exitCode == 0 ? "" : r.output;
}

// spirv-dis text with raw ids (%5), no header comment.
inline std::string disassembled(const std::vector<std::uint32_t>& words) {
  return spirvTool("spirv-dis --raw-id --no-header --no-color", words).output;
}

// The module's disassembly, one instruction a line with no indentation, after spirv-val took it.
inline std::vector<std::string> checkedLines(SpirvBuilder& b) {
  std::vector<std::uint32_t> module = wrapModule(b);
  EXPECT_EQ(spirvValErrors(module), "");
  std::istringstream text(disassembled(module));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) {
    std::size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos) lines.push_back(line.substr(first));
  }
  return lines;
}

inline std::size_t countOf(const std::vector<std::string>& lines, std::string_view text) {
  std::size_t n = 0;
  for (const std::string& line : lines) n += line.find(text) != std::string::npos;
  return n;
}

inline bool holds(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline std::string id(std::uint32_t n) { return "%" + std::to_string(n); }

// The type of a GLSL type name.
inline ShaderType type(std::string_view name) { return parseTypeName(name, 1); }

}  // namespace torlen::test
