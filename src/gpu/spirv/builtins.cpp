// GLSL's gl_ variables, each declared as a decorated Input or Output on its first use.
#include <array>
#include <string>

#include "gpu/spirv/spirv_numbers.h"
#include "gpu/spirv/spirv_steps.h"

namespace torlen {

namespace {

// Looks up a gl_ name in a fixed table and declares the SPIR-V variable for it when the module
// first uses it. The symbol is kept in b.builtinSymbols, where later uses find it before the table
// is searched, so a variable is declared once. A name that is not in the table, or belongs to the
// other stage, is an error.
struct Builtin {
  std::string_view name;
  std::uint8_t stage;  // 0 vertex, 1 fragment
  const char* type;
  std::uint32_t storage;
  std::uint32_t builtIn;
};

constexpr std::array<Builtin, 6> kBuiltins = {{
    {"gl_Position", 0, "vec4", spv::StorageOutput, spv::BuiltInPosition},
    {"gl_VertexID", 0, "int", spv::StorageInput, spv::BuiltInVertexIndex},
    {"gl_InstanceID", 0, "int", spv::StorageInput, spv::BuiltInInstanceIndex},
    {"gl_FragCoord", 1, "vec4", spv::StorageInput, spv::BuiltInFragCoord},
    {"gl_FrontFacing", 1, "bool", spv::StorageInput, spv::BuiltInFrontFacing},
    {"gl_FragDepth", 1, "float", spv::StorageOutput, spv::BuiltInFragDepth},
}};

}  // namespace

ShaderSymbol builtinVariable(SpirvBuilder& b, const std::string& name, std::int64_t line) {
  if (auto found = b.builtinSymbols.find(name); found != b.builtinSymbols.end())
    return found->second;
  const Builtin* builtin = nullptr;
  for (const Builtin& entry : kBuiltins)
    if (entry.name == name) builtin = &entry;
  if (!builtin) fail(line, "'" + name + "' is not declared");
  if (builtin->stage != b.stage)
    fail(line, name + (b.stage == 1 ? " in a fragment shader" : " in a vertex shader"));
  // Set by any use of the name, even a read. SPIR-V wants the DepthReplacing mode on an entry
  // point that writes the depth.
  if (name == "gl_FragDepth") b.writesFragDepth = true;
  ShaderType type = parseTypeName(builtin->type, line);
  std::uint32_t variable = newId(b);
  std::uint32_t pointer = pointerTypeId(b, builtin->storage, type);
  appendInstr(b, b.globals, spv::OpVariable, std::array{pointer, variable, builtin->storage});
  appendInstr(b, b.decorations, spv::OpDecorate,
              std::array{variable, std::uint32_t{spv::DecorationBuiltIn}, builtin->builtIn});
  // SPIR-V's entry point must list its Input and Output variables, so the id is collected for it.
  b.interfaceIds.push_back(variable);
  ShaderSymbol symbol;
  symbol.type = type;
  symbol.pointerId = variable;
  symbol.storage = builtin->storage;
  b.builtinSymbols.emplace(name, symbol);
  return symbol;
}

}  // namespace torlen
