// Oracle: the machine-readable SPIR-V grammar of Debian's spirv-headers
// (spirv.core.grammar.json). The code's own number table is checked against it, and every
// instruction that the builder writes over a corpus is read back by the grammar's operand lists.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gpu/spirv/spirv_module.h"
#include "gpu/spirv/spirv_numbers.h"
#include "gpu/spirv/spirv_steps.h"

namespace torlen {
namespace {

using nlohmann::json;

// Parses the JSON on the first call and hands back the same object from then on. The lookup tables
// below keep raw pointers into it, so it has to stay a static that nothing changes; returning a
// copy would leave those pointers dangling.
const json& grammar() {
  static const json g = [] {
    std::ifstream in("/usr/include/spirv/unified1/spirv.core.grammar.json");
    // If the file cannot be opened the stream has nothing to read, and parse throws instead of
    // giving an empty document. The static then stays uninitialised, so the next call tries again.
    return json::parse(in);
  }();
  return g;
}

// Looks an opcode up in an index built once from the grammar. An opcode that the grammar does not
// list gives null, so callers assert on the result before they read from it.
const json* instructionOf(std::uint32_t opcode) {
  static const std::map<std::uint32_t, const json*> byOpcode = [] {
    std::map<std::uint32_t, const json*> table;
    // The loop variable is a reference, so its address is that of the element inside grammar() and
    // outlives the loop. Two entries with one opcode leave only the later one in the table, and
    // its opname is then the one compared.
    for (const json& i : grammar()["instructions"]) table[i["opcode"]] = &i;
    return table;
  }();
  auto found = byOpcode.find(opcode);
  return found == byOpcode.end() ? nullptr : found->second;
}

// Finds the description of an operand kind by name. An unknown kind records a test failure but
// still returns an object, so the caller can carry on: enumerant() then finds no enumerants, and
// the category reads as an empty string.
const json& operandKind(const std::string& kind) {
  static const std::map<std::string, const json*> byName = [] {
    std::map<std::string, const json*> table;
    for (const json& k : grammar()["operand_kinds"]) table[k["kind"]] = &k;
    return table;
  }();
  if (auto found = byName.find(kind); found != byName.end()) return *found->second;
  ADD_FAILURE() << "no operand kind " << kind;
  // Static because the function returns a reference; a local object would be gone by the time the
  // caller used it.
  static const json none = json::object();
  return none;
}

// Searches the kind's list from the front, so the first of several names for one value is
// returned. Null means either that the kind has no enumerants or that the value is not among them.
const json* enumerant(const std::string& kind, std::uint32_t value) {
  const json& k = operandKind(kind);
  if (!k.contains("enumerants")) return nullptr;
  for (const json& e : k["enumerants"]) {
    // Bit enumerants are written as hexadecimal text.
    const json& v = e["value"];
    // With base 16, stoul accepts the 0x prefix, so the text "0x0002" compares equal to the value
    // 2. Other enumerants hold a JSON number and are compared directly.
    if (v.is_string() ? std::stoul(v.get<std::string>(), nullptr, 16) == value : v == value)
      return &e;
  }
  return nullptr;
}

// A grammar element is in SPIR-V 1.0 when it names no later version.
bool inVersion10(const json& element) {
  // The key is tested first because operator[] on a const json must not be asked for an absent
  // key. A version of "None" passes as well, while "1.3" is refused.
  return !element.contains("version") || element["version"] == "1.0" ||
         element["version"] == "None";
}

// Reads the operands of one instruction by its grammar: the words must be used up exactly, every
// enumerated value must exist in SPIR-V 1.0, and an enumerant's own parameters are read after it.
std::string readOperands(const json& operands, const std::vector<std::uint32_t>& words,
                         std::size_t& at) {
  // The cursor is shared with the caller and with the recursive call for parameters, so each word
  // is consumed once. The first problem ends the reading and is returned as text. Words left over
  // are not noticed here: checkModule compares the cursor with the operand count afterwards.
  for (const json& operand : operands) {
    std::string kind = operand["kind"];
    // Without a quantifier the operand must occur exactly once. "?" allows none or one, and "*"
    // takes whatever words remain.
    std::string quantifier = operand.value("quantifier", "");
    auto readOne = [&]() -> std::string {
      // Reached only for an operand without a quantifier, since the two other branches test for
      // remaining words before they call this.
      if (at >= words.size()) return "missing " + kind;
      if (kind == "LiteralString") {
        // A string is packed four bytes to a word, lowest byte first, and ends with a zero byte
        // padded with zeros. The last word therefore has a zero top byte: "abc" is the single word
        // 0x00636261, while "main" fills its word and needs a second word of 0.
        while (at < words.size()) {
          std::uint32_t w = words[at++];
          if ((w >> 24) == 0) return "";
        }
        return "unterminated string";
      }
      const json& k = operandKind(kind);
      std::uint32_t value = words[at++];
      // Only enumerated kinds have their value looked up. An id or a numeric literal passes with
      // any value, because the grammar fixes just its place in the instruction.
      if (k.value("category", "") == "ValueEnum") {
        const json* e = enumerant(kind, value);
        if (!e) return kind + " " + std::to_string(value) + " is unknown";
        if (!inVersion10(*e)) return kind + " " + e->value("enumerant", "") + " is after 1.0";
        // Some enumerants bring operands of their own. The decoration BuiltIn, for example, is
        // followed by a word that says which built-in is meant, and that word is read from the
        // same cursor before the outer list goes on.
        if (e->contains("parameters")) return readOperands((*e)["parameters"], words, at);
      } else if (k.value("category", "") == "BitEnum" && value != 0) {
        // Each set bit may call for further operands, which this reader does not follow, so a
        // nonzero mask is reported instead of being misread. A mask of 0, such as the function
        // control None, passes.
        return kind + " bits are not read by this test";
      }
      return "";
    };
    if (quantifier == "*") {
      // Each round consumes at least one word, because readOne finds one available, so the loop
      // comes to an end.
      while (at < words.size())
        if (std::string e = readOne(); !e.empty()) return e;
    } else if (quantifier == "?") {
      // An absent optional operand is no error, but one that is present must still be valid.
      if (at < words.size())
        if (std::string e = readOne(); !e.empty()) return e;
    } else if (std::string e = readOne(); !e.empty()) {
      return e;
    }
  }
  return "";
}

// Every instruction of a module after its five header words, as "" or what is wrong with it.
void checkModule(const std::vector<std::uint32_t>& module, const std::string& what) {
  // Walks from instruction to instruction by their word counts. The ASSERT macros leave only this
  // function, so the caller still goes on to its next module.
  std::size_t at = 5;
  while (at < module.size()) {
    // The high half of the first word is the instruction's length including that word, the low
    // half its opcode. 0x0003003E is an OpStore of three words: two operands follow, and the next
    // instruction starts three words on.
    std::uint32_t count = module[at] >> 16, opcode = module[at] & 0xFFFF;
    // A count of 0 would keep the loop on the same word forever and turn the operand range below
    // back to front.
    ASSERT_GT(count, 0u) << what;
    // Keeps the end of the operand range inside the vector when the last instruction claims more
    // words than there are.
    ASSERT_LE(at + count, module.size()) << what;
    const json* instruction = instructionOf(opcode);
    ASSERT_NE(instruction, nullptr) << what << ": opcode " << opcode;
    std::string name = (*instruction)["opname"];
    EXPECT_TRUE(inVersion10(*instruction)) << name;
    // The operands are copied without the leading word, so readOperands can start at 0 and cannot
    // run on into the next instruction.
    std::vector<std::uint32_t> operands(module.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                                        module.begin() + static_cast<std::ptrdiff_t>(at + count));
    std::size_t used = 0;
    static const json kNoOperands = json::array();
    // An instruction such as OpReturn has no operand list in the grammar. The empty array stands
    // in for it, and the check on leftover words then demands that no operand was written.
    const json& wanted =
        instruction->contains("operands") ? (*instruction)["operands"] : kNoOperands;
    EXPECT_EQ(readOperands(wanted, operands, used), "") << what << ": " << name;
    // When readOperands stops early at a problem, this check can fail too; the message from the
    // check above names the cause.
    EXPECT_EQ(used, operands.size()) << what << ": " << name << " has words left over";
    at += count;
  }
}

TEST(SpirvGrammar, TheNumberTableMatchesTheGrammar) {
  // The names are spelled out as text so that a wrong number shows up either as an unknown opcode
  // or as another instruction's name. A constant is checked here only if it has a row, so a new
  // opcode needs one added by hand.
  const std::map<std::string, std::uint32_t> opcodes = {
      {"OpExtInstImport", spv::OpExtInstImport},
      {"OpExtInst", spv::OpExtInst},
      {"OpMemoryModel", spv::OpMemoryModel},
      {"OpEntryPoint", spv::OpEntryPoint},
      {"OpExecutionMode", spv::OpExecutionMode},
      {"OpCapability", spv::OpCapability},
      {"OpTypeVoid", spv::OpTypeVoid},
      {"OpTypeBool", spv::OpTypeBool},
      {"OpTypeInt", spv::OpTypeInt},
      {"OpTypeFloat", spv::OpTypeFloat},
      {"OpTypeVector", spv::OpTypeVector},
      {"OpTypeMatrix", spv::OpTypeMatrix},
      {"OpTypeImage", spv::OpTypeImage},
      {"OpTypeSampledImage", spv::OpTypeSampledImage},
      {"OpTypeArray", spv::OpTypeArray},
      {"OpTypeStruct", spv::OpTypeStruct},
      {"OpTypePointer", spv::OpTypePointer},
      {"OpTypeFunction", spv::OpTypeFunction},
      {"OpConstantTrue", spv::OpConstantTrue},
      {"OpConstantFalse", spv::OpConstantFalse},
      {"OpConstant", spv::OpConstant},
      {"OpConstantComposite", spv::OpConstantComposite},
      {"OpFunction", spv::OpFunction},
      {"OpFunctionParameter", spv::OpFunctionParameter},
      {"OpFunctionEnd", spv::OpFunctionEnd},
      {"OpFunctionCall", spv::OpFunctionCall},
      {"OpVariable", spv::OpVariable},
      {"OpLoad", spv::OpLoad},
      {"OpStore", spv::OpStore},
      {"OpAccessChain", spv::OpAccessChain},
      {"OpDecorate", spv::OpDecorate},
      {"OpMemberDecorate", spv::OpMemberDecorate},
      {"OpVectorShuffle", spv::OpVectorShuffle},
      {"OpCompositeConstruct", spv::OpCompositeConstruct},
      {"OpCompositeExtract", spv::OpCompositeExtract},
      {"OpConvertFToU", spv::OpConvertFToU},
      {"OpConvertFToS", spv::OpConvertFToS},
      {"OpConvertSToF", spv::OpConvertSToF},
      {"OpConvertUToF", spv::OpConvertUToF},
      {"OpBitcast", spv::OpBitcast},
      {"OpSelect", spv::OpSelect},
      {"OpINotEqual", spv::OpINotEqual},
      {"OpFOrdNotEqual", spv::OpFOrdNotEqual},
      {"OpSNegate", spv::OpSNegate},
      {"OpFNegate", spv::OpFNegate},
      {"OpIAdd", spv::OpIAdd},
      {"OpFAdd", spv::OpFAdd},
      {"OpISub", spv::OpISub},
      {"OpFSub", spv::OpFSub},
      {"OpIMul", spv::OpIMul},
      {"OpFMul", spv::OpFMul},
      {"OpUDiv", spv::OpUDiv},
      {"OpSDiv", spv::OpSDiv},
      {"OpFDiv", spv::OpFDiv},
      {"OpUMod", spv::OpUMod},
      {"OpSRem", spv::OpSRem},
      {"OpVectorTimesScalar", spv::OpVectorTimesScalar},
      {"OpMatrixTimesScalar", spv::OpMatrixTimesScalar},
      {"OpVectorTimesMatrix", spv::OpVectorTimesMatrix},
      {"OpMatrixTimesVector", spv::OpMatrixTimesVector},
      {"OpMatrixTimesMatrix", spv::OpMatrixTimesMatrix},
      {"OpAny", spv::OpAny},
      {"OpAll", spv::OpAll},
      {"OpLogicalEqual", spv::OpLogicalEqual},
      {"OpLogicalNotEqual", spv::OpLogicalNotEqual},
      {"OpLogicalOr", spv::OpLogicalOr},
      {"OpLogicalAnd", spv::OpLogicalAnd},
      {"OpLogicalNot", spv::OpLogicalNot},
      {"OpIEqual", spv::OpIEqual},
      {"OpUGreaterThan", spv::OpUGreaterThan},
      {"OpSGreaterThan", spv::OpSGreaterThan},
      {"OpUGreaterThanEqual", spv::OpUGreaterThanEqual},
      {"OpSGreaterThanEqual", spv::OpSGreaterThanEqual},
      {"OpULessThan", spv::OpULessThan},
      {"OpSLessThan", spv::OpSLessThan},
      {"OpULessThanEqual", spv::OpULessThanEqual},
      {"OpSLessThanEqual", spv::OpSLessThanEqual},
      {"OpFOrdEqual", spv::OpFOrdEqual},
      {"OpFUnordNotEqual", spv::OpFUnordNotEqual},
      {"OpFOrdLessThan", spv::OpFOrdLessThan},
      {"OpFOrdGreaterThan", spv::OpFOrdGreaterThan},
      {"OpFOrdLessThanEqual", spv::OpFOrdLessThanEqual},
      {"OpFOrdGreaterThanEqual", spv::OpFOrdGreaterThanEqual},
      {"OpShiftRightLogical", spv::OpShiftRightLogical},
      {"OpShiftRightArithmetic", spv::OpShiftRightArithmetic},
      {"OpShiftLeftLogical", spv::OpShiftLeftLogical},
      {"OpBitwiseOr", spv::OpBitwiseOr},
      {"OpBitwiseXor", spv::OpBitwiseXor},
      {"OpBitwiseAnd", spv::OpBitwiseAnd},
      {"OpNot", spv::OpNot},
      {"OpLabel", spv::OpLabel},
      {"OpBranch", spv::OpBranch},
      {"OpReturn", spv::OpReturn},
      {"OpReturnValue", spv::OpReturnValue},
  };
  for (const auto& [name, opcode] : opcodes) {
    const json* instruction = instructionOf(opcode);
    ASSERT_NE(instruction, nullptr) << name;
    EXPECT_EQ((*instruction)["opname"], name);
    EXPECT_TRUE(inVersion10(*instruction)) << name;
  }
  // The kind is part of the key because numbers are unique only within one operand kind; the same
  // value names different things in, say, StorageClass and BuiltIn.
  struct Enumerant {
    const char* kind;
    const char* name;
    std::uint32_t value;
  };
  const Enumerant enumerants[] = {
      {"Decoration", "ArrayStride", spv::DecorationArrayStride},
      {"Decoration", "BuiltIn", spv::DecorationBuiltIn},
      {"Decoration", "NoContraction", spv::DecorationNoContraction},
      {"StorageClass", "UniformConstant", spv::StorageUniformConstant},
      {"StorageClass", "Input", spv::StorageInput},
      {"StorageClass", "Uniform", spv::StorageUniform},
      {"StorageClass", "Output", spv::StorageOutput},
      {"StorageClass", "Private", spv::StoragePrivate},
      {"StorageClass", "Function", spv::StorageFunction},
      {"BuiltIn", "Position", spv::BuiltInPosition},
      {"BuiltIn", "FragCoord", spv::BuiltInFragCoord},
      {"BuiltIn", "FrontFacing", spv::BuiltInFrontFacing},
      {"BuiltIn", "FragDepth", spv::BuiltInFragDepth},
      {"BuiltIn", "VertexIndex", spv::BuiltInVertexIndex},
      {"BuiltIn", "InstanceIndex", spv::BuiltInInstanceIndex},
      {"Dim", "2D", spv::kDim2D},
      {"ImageFormat", "Unknown", spv::kImageFormatUnknown},
      {"Capability", "Shader", spv::kCapabilityShader},
      {"AddressingModel", "Logical", spv::kAddressingLogical},
      {"MemoryModel", "GLSL450", spv::kMemoryModelGlsl450},
      {"ExecutionModel", "Vertex", spv::kExecutionModelVertex},
      {"ExecutionModel", "Fragment", spv::kExecutionModelFragment},
      {"ExecutionMode", "OriginUpperLeft", spv::kExecutionModeOriginUpperLeft},
      {"ExecutionMode", "DepthReplacing", spv::kExecutionModeDepthReplacing},
      {"FunctionControl", "None", spv::kFunctionControlNone},
  };
  for (const Enumerant& e : enumerants) {
    const json* found = enumerant(e.kind, e.value);
    // Fatal, because the next line dereferences the result.
    ASSERT_NE(found, nullptr) << e.kind << " " << e.name;
    EXPECT_EQ((*found)["enumerant"], e.name) << e.kind;
  }
  // The grammar stores this number as text, so it is compared as a string.
  EXPECT_EQ(grammar()["magic_number"], "0x07230203");
}

TEST(SpirvGrammar, EveryInstructionWrittenReadsBackByTheGrammar) {
  // Holds a label and the finished words of each module. Both modules are built first and checked
  // in one loop at the end.
  std::vector<std::pair<std::string, std::vector<std::uint32_t>>> corpus;
  {
    SpirvBuilder b;
    b.stage = 1;
    b.noContraction = true;
    for (const char* name :
         {"bool", "int", "uint", "float", "vec2", "ivec3", "uvec4", "bvec2", "mat2", "mat3", "mat4",
          "sampler2D", "isampler2D", "usampler2D", "sampler2DMS", "sampler2DArray",
          "isampler2DArray", "usampler2DArray"}) {
      // One type object is changed step by step, so the builder is asked for the plain type, a
      // pointer to it, an array of three and the same array with a stride of 16. Samplers skip the
      // last form.
      ShaderType t = parseTypeName(name, 1);
      typeId(b, t);
      pointerTypeId(b, spv::StorageFunction, t);
      t.arrayLen = 3;
      typeId(b, t);
      t.arrayStride = 16;
      if (t.sampler.empty()) typeId(b, t);
    }
    std::vector<std::uint32_t> params = {typeId(b, parseTypeName("vec4", 1))};
    functionTypeId(b, parseTypeName("float", 1), params);
    constId(b, parseTypeName("bool", 1), 0);
    constId(b, parseTypeName("bool", 1), 1);
    oneOf(b, parseTypeName("ivec3", 1));
    zeroOf(b, parseTypeName("vec4", 1));
    std::uint32_t v = localVariable(b, parseTypeName("vec4", 1));
    ShaderValue x = emitValue(b, spv::OpLoad, parseTypeName("vec4", 1), std::array{v});
    // Component 2 of the loaded vec4 is extracted, spread over four components, and then stored
    // through an access chain into component 1, which covers the instructions for composites and
    // pointers in one go.
    ShaderValue y = extract(b, x, 2);
    markNoContraction(b, splat(b, y, 4));
    std::uint32_t p =
        accessChain(b, spv::StorageFunction, parseTypeName("float", 1), v, intConst(b, 1));
    emitInstr(b, spv::OpStore, std::array{p, y.id});
    loadPlace(b, ShaderPlace{true, v, parseTypeName("vec4", 1), spv::StorageFunction, {3, 1, 0}});
    for (const char* from : {"bool", "int", "uint", "float"}) {
      ShaderType t = parseTypeName(from, 1);
      ShaderValue loaded = emitValue(b, spv::OpLoad, t, std::array{localVariable(b, t)});
      // All sixteen pairs of source and target kind are asked for, including a kind to itself. The
      // source is loaded from a variable, so there is no constant value to fold.
      for (ScalarKind kind : {scBool, scInt, scUint, scFloat}) convertKind(b, loaded, kind, 1);
    }
    for (const char* op : {"+", "-", "*", "/", "%", "<<", ">>", "&", "|", "^", "<", ">",
                           "<=", ">=", "==", "!=", "&&", "||", "^^"})
      for (const char* l : {"int", "uint", "float", "bool", "ivec3", "vec3", "bvec3", "mat3"})
        for (const char* r : {"int", "uint", "float", "bool", "uvec3", "vec3", "mat3"}) {
          ShaderType lt = parseTypeName(l, 1), rt = parseTypeName(r, 1);
          ShaderValue x = emitValue(b, spv::OpLoad, lt, std::array{localVariable(b, lt)});
          ShaderValue y = emitValue(b, spv::OpLoad, rt, std::array{localVariable(b, rt)});
          // Many of these pairs are not legal GLSL, and a refusal counts as a normal outcome: the
          // corpus is whatever does get written. Any other exception type escapes and fails the
          // test.
          try {
            binaryOp(b, op, x, y, 1);
          } catch (const GlslError&) {}
          // Each prefix has its own try block, so a refused "!" does not keep "~" from being tried
          // on the same operand.
          for (const char* prefix : {"+", "-", "!", "~"}) {
            try {
              unaryOp(b, prefix, y, 1);
            } catch (const GlslError&) {}
          }
        }
    builtinVariable(b, "gl_FragCoord", 1);
    builtinVariable(b, "gl_FrontFacing", 1);
    builtinVariable(b, "gl_FragDepth", 1);
    // Wrapping comes last because the module is made from what the builder holds at that moment.
    corpus.emplace_back("fragment", test::wrapModule(b));
  }
  {
    SpirvBuilder b;
    for (const char* name : {"gl_Position", "gl_VertexID", "gl_InstanceID"})
      builtinVariable(b, name, 1);
    corpus.emplace_back("vertex", test::wrapModule(b));
  }
  for (const auto& [what, module] : corpus) {
    // A non-fatal check, so the grammar walk still runs on a module that the validator rejects,
    // and both reports appear.
    EXPECT_EQ(test::spirvValErrors(module), "") << what;
    checkModule(module, what);
  }
}

}  // namespace
}  // namespace torlen
