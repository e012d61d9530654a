// The shader type model and the builder: one id for every type and constant of a stage, and the
// words of every instruction.
#include <array>
#include <bit>
#include <limits>
#include <string>

#include "gpu/spirv/spirv_numbers.h"
#include "gpu/spirv/spirv_steps.h"

namespace torlen {

namespace {

// Reports a broken rule of the builder itself, not an error in the shader, and so carries no
// shader line.
[[noreturn]] void internalError(const std::string& text) {
  throw ValueError("internal error: " + text);
}

std::vector<std::uint32_t> concat(std::initializer_list<std::uint32_t> head,
                                  std::span<const std::uint32_t> tail) {
  std::vector<std::uint32_t> words(head);
  words.insert(words.end(), tail.begin(), tail.end());
  return words;
}

// A new id stored under key, after the instruction that make(id) appends.
template <typename Make>
std::uint32_t cached(std::unordered_map<std::string, std::uint32_t>& table, const std::string& key,
                     Make make) {
  // make may add entries to the same table, as a pointer type does for its pointee. The iterator
  // is therefore not kept across the call, and the new id is entered afterwards.
  if (auto found = table.find(key); found != table.end()) return found->second;
  std::uint32_t id = make();
  table.emplace(key, id);
  return id;
}

// Before a body instruction: a new block after a terminator.
void openBlockIfClosed(SpirvBuilder& b) {
  if (!b.blockClosed) return;
  // SPIR-V allows no instruction between a terminator and the next label. Nothing learns this
  // label's id, so nothing can branch to the block; it merely gives code after a return or similar
  // a valid home.
  std::uint32_t label = newId(b);
  appendInstr(b, b.body, spv::OpLabel, std::array{label});
  b.blockClosed = false;
}

bool endsWith(std::string_view s, std::string_view tail) { return s.ends_with(tail); }

// The slot of a scalar, vector or matrix in the builder's plain caches, or -1 for any other type.
int plainSlot(const ShaderType& t) {
  if (t.arrayLen != 0 || !t.sampler.empty() || t.kind > scFloat || t.comps < 1 || t.comps > 4 ||
      t.cols < 0 || t.cols > 4)
    return -1;
  // Kind, component count and column count act as digits in base 5. A vec3 gets (4 * 5 + 3) * 5 +
  // 0 = 115 and a mat4 gets 124, the highest slot, so 125 entries cover the plain types.
  return (t.kind * 5 + static_cast<int>(t.comps)) * 5 + static_cast<int>(t.cols);
}

}  // namespace

ShaderType scalarType(ScalarKind kind) { return ShaderType{kind, 1, 0, 0, 0, {}}; }

ShaderType vectorType(ScalarKind kind, std::int64_t comps) {
  return ShaderType{kind, comps, 0, 0, 0, {}};
}

// Matrices are square and float: comps is the height of a column and cols the number of columns. A
// sampler is a void type that carries its name in the sampler field. Any other name fails at the
// given line.
ShaderType parseTypeName(std::string_view name, std::int64_t line) {
  struct Named {
    std::string_view name;
    ScalarKind kind;
    std::int64_t comps, cols;
  };
  static constexpr Named kNames[] = {
      {"void", scVoid, 1, 0},  {"bool", scBool, 1, 0},   {"int", scInt, 1, 0},
      {"uint", scUint, 1, 0},  {"float", scFloat, 1, 0}, {"vec2", scFloat, 2, 0},
      {"vec3", scFloat, 3, 0}, {"vec4", scFloat, 4, 0},  {"ivec2", scInt, 2, 0},
      {"ivec3", scInt, 3, 0},  {"ivec4", scInt, 4, 0},   {"uvec2", scUint, 2, 0},
      {"uvec3", scUint, 3, 0}, {"uvec4", scUint, 4, 0},  {"bvec2", scBool, 2, 0},
      {"bvec3", scBool, 3, 0}, {"bvec4", scBool, 4, 0},  {"mat2", scFloat, 2, 2},
      {"mat3", scFloat, 3, 3}, {"mat4", scFloat, 4, 4},
  };
  for (const Named& n : kNames)
    if (n.name == name) return ShaderType{n.kind, n.comps, n.cols, 0, 0, {}};
  if (isSamplerType(name)) return ShaderType{scVoid, 1, 0, 0, 0, std::string(name)};
  fail(line, "type '" + std::string(name) + "'");
}

std::string typeName(const ShaderType& t) {
  std::string name;
  if (!t.sampler.empty()) {
    name = t.sampler;
  } else if (t.cols > 0) {
    name = "mat" + std::to_string(t.cols);
  } else {
    // Both tables are indexed by the scalar kind and must follow the order of ScalarKind.
    static constexpr const char* kScalars[] = {"void", "bool", "int", "uint", "float"};
    static constexpr const char* kVectors[] = {"vec", "bvec", "ivec", "uvec", "vec"};
    if (t.kind > scFloat) internalError("no type has the kind " + std::to_string(t.kind));
    name = t.comps == 1 ? kScalars[t.kind] : kVectors[t.kind] + std::to_string(t.comps);
  }
  if (t.arrayLen > 0) name += "[" + std::to_string(t.arrayLen) + "]";
  return name;
}

// Peels off one level, the outermost first: mat4[3] gives mat4, then vec4, then float. A scalar
// gives itself. The stride goes with the array length, so that the element has the same key as the
// ordinary type.
ShaderType elementType(const ShaderType& t) {
  ShaderType e = t;
  if (t.arrayLen > 0) {
    e.arrayLen = 0;
    e.arrayStride = 0;
  } else if (t.cols > 0) {
    e.cols = 0;
  } else {
    e.comps = 1;
  }
  return e;
}

bool isScalar(const ShaderType& t) {
  return t.comps == 1 && t.cols == 0 && t.arrayLen == 0 && t.sampler.empty() && t.kind != scVoid;
}

bool isVector(const ShaderType& t) { return t.comps >= 2 && t.cols == 0 && t.arrayLen == 0; }

// Vectors and matrices count as numeric too; bool does not.
bool isNumeric(const ShaderType& t) {
  return (t.kind == scInt || t.kind == scUint || t.kind == scFloat) && t.arrayLen == 0 &&
         t.sampler.empty();
}

bool isScalarTypeName(std::string_view name) {
  return name == "float" || name == "int" || name == "uint" || name == "bool";
}

// The first letter decides: usampler2D gives uint, isampler2D gives int, and anything else gives
// float.
ScalarKind samplerKind(std::string_view samplerName) {
  if (samplerName.starts_with('u')) return scUint;
  if (samplerName.starts_with('i')) return scInt;
  return scFloat;
}

// Two types share an id exactly when their keys are equal. The stride is part of the key because
// it decorates the type's id: a float[4] with stride 16 must not be the same type as one without.
// A vec3 has the key "4.3.0.0.0.".
std::string typeKey(const ShaderType& t) {
  return std::to_string(t.kind) + "." + std::to_string(t.comps) + "." + std::to_string(t.cols) +
         "." + std::to_string(t.arrayLen) + "." + std::to_string(t.arrayStride) + "." + t.sampler;
}

std::uint32_t newId(SpirvBuilder& b) { return b.nextId++; }

// The first word packs the instruction's length, itself included, above the 16-bit opcode; OpStore
// with its two operands has length 3. The size check comes first because a longer count would not
// fit the upper half.
void appendInstr(SpirvBuilder& b, std::vector<std::uint32_t>& words, std::uint16_t opcode,
                 std::span<const std::uint32_t> operands) {
  if (operands.size() >= spv::kMaxInstructionWords)
    fail(b.line, "the shader is too large for SPIR-V");
  auto count = static_cast<std::uint32_t>(operands.size() + 1);
  words.push_back(count << 16 | opcode);
  words.insert(words.end(), operands.begin(), operands.end());
}

// Looks in the plain slots, then in the string table, and declares the type only when both miss.
// SPIR-V wants one declaration per non-aggregate type and wants it ahead of its uses, so the
// recursion appends component types to globals before the type built from them.
std::uint32_t typeId(SpirvBuilder& b, const ShaderType& t) {
  int slot = plainSlot(t);
  if (slot >= 0 && b.plainTypeIds[static_cast<std::size_t>(slot)] != 0)
    return b.plainTypeIds[static_cast<std::size_t>(slot)];
  std::string key = typeKey(t);
  if (auto found = b.typeIds.find(key); found != b.typeIds.end()) return found->second;
  std::uint32_t result = 0;
  // An array before a sampler: an array of samplers keeps its sampler name, and taken as a
  // sampler it would lose its length and declare its image type a second time.
  if (t.arrayLen > 0) {
    std::uint32_t element = typeId(b, elementType(t));
    std::uint32_t length = uintConst(b, static_cast<std::uint32_t>(t.arrayLen));
    result = newId(b);
    appendInstr(b, b.globals, spv::OpTypeArray, std::array{result, element, length});
    // A stride of 0 means no explicit layout, and then the type gets no decoration.
    if (t.arrayStride > 0)
      appendInstr(b, b.decorations, spv::OpDecorate,
                  std::array{result, std::uint32_t{spv::DecorationArrayStride},
                             static_cast<std::uint32_t>(t.arrayStride)});
  } else if (!t.sampler.empty()) {
    std::uint32_t sampled = typeId(b, scalarType(samplerKind(t.sampler)));
    std::uint32_t image = newId(b);
    std::uint32_t arrayed = endsWith(t.sampler, "Array") ? 1 : 0;
    std::uint32_t multisampled = endsWith(t.sampler, "MS") ? 1 : 0;
    // The operands after the sampled type say: 2D, not a depth image, arrayed or not, multisampled
    // or not, used with a sampler, format unknown.
    appendInstr(b, b.globals, spv::OpTypeImage,
                std::array{image, sampled, spv::kDim2D, 0u, arrayed, multisampled, 1u,
                           spv::kImageFormatUnknown});
    // The plain key will map to the sampled-image type, so the bare image type gets an entry under
    // its own prefix.
    b.typeIds["image:" + key] = image;
    result = newId(b);
    appendInstr(b, b.globals, spv::OpTypeSampledImage, std::array{result, image});
  } else if (t.cols > 0) {
    // A matrix is declared over its column type: mat3 first needs vec3, then takes three of them.
    ShaderType column = t;
    column.cols = 0;
    std::uint32_t columnId = typeId(b, column);
    result = newId(b);
    appendInstr(b, b.globals, spv::OpTypeMatrix,
                std::array{result, columnId, static_cast<std::uint32_t>(t.cols)});
  } else if (t.comps >= 2) {
    std::uint32_t scalar = typeId(b, scalarType(t.kind));
    result = newId(b);
    appendInstr(b, b.globals, spv::OpTypeVector,
                std::array{result, scalar, static_cast<std::uint32_t>(t.comps)});
  } else {
    result = newId(b);
    switch (t.kind) {
      case scVoid:
        appendInstr(b, b.globals, spv::OpTypeVoid, std::array{result});
        break;
      case scBool:
        appendInstr(b, b.globals, spv::OpTypeBool, std::array{result});
        break;
      case scInt:
        appendInstr(b, b.globals, spv::OpTypeInt, std::array{result, 32u, 1u});
        break;
      case scFloat:
        appendInstr(b, b.globals, spv::OpTypeFloat, std::array{result, 32u});
        break;
      // The remaining kind is uint: 32 bits wide with a signedness word of 0, where int has 1.
      default:
        appendInstr(b, b.globals, spv::OpTypeInt, std::array{result, 32u, 0u});
        break;
    }
  }
  b.typeIds.emplace(std::move(key), result);
  // A slot holding 0 means "not declared yet", which works because 0 is not a valid SPIR-V id.
  if (slot >= 0) b.plainTypeIds[static_cast<std::size_t>(slot)] = result;
  return result;
}

// The fast table has 125 slots for each storage class below 8. A vec3 in Function storage, class
// 7, sits at 7 * 125 + 115 = 990. Other classes and types such as arrays go through the string
// table alone.
std::uint32_t pointerTypeId(SpirvBuilder& b, std::uint32_t storageClass, const ShaderType& t) {
  int slot = storageClass < 8 ? plainSlot(t) : -1;
  std::size_t at = slot >= 0 ? storageClass * 125 + static_cast<std::size_t>(slot) : 0;
  if (slot >= 0 && b.plainPointerIds[at] != 0) return b.plainPointerIds[at];
  std::uint32_t id = cached(b.typeIds, "p" + std::to_string(storageClass) + ":" + typeKey(t), [&] {
    std::uint32_t pointee = typeId(b, t);
    std::uint32_t result = newId(b);
    appendInstr(b, b.globals, spv::OpTypePointer, std::array{result, storageClass, pointee});
    return result;
  });
  if (slot >= 0) b.plainPointerIds[at] = id;
  return id;
}

std::uint32_t functionTypeId(SpirvBuilder& b, const ShaderType& returnType,
                             std::span<const std::uint32_t> paramTypeIds) {
  // Parameter type ids can stand for the types in the key, because typeId gives equal types equal
  // ids.
  std::string key = "f" + typeKey(returnType);
  for (std::uint32_t id : paramTypeIds) key += ":" + std::to_string(id);
  return cached(b.typeIds, key, [&] {
    std::uint32_t r = typeId(b, returnType);
    std::uint32_t result = newId(b);
    appendInstr(b, b.globals, spv::OpTypeFunction, concat({result, r}, paramTypeIds));
    return result;
  });
}

// Takes the raw 32-bit pattern, whatever the kind, so 0.0 and -0.0 stay separate constants. The
// kind is part of both keys because int 0, uint 0 and float 0.0 have the same bits.
std::uint32_t constId(SpirvBuilder& b, const ShaderType& scalar, std::int32_t bits) {
  // The cast to unsigned keeps a negative value from extending its sign over the kind in the upper
  // half; -1 would otherwise give the same key for every kind.
  std::uint64_t fast = std::uint64_t{scalar.kind} << 32 | static_cast<std::uint32_t>(bits);
  if (auto found = b.scalarConstIds.find(fast); found != b.scalarConstIds.end())
    return found->second;
  std::string key = "s" + std::to_string(scalar.kind) + ":" + std::to_string(bits);
  std::uint32_t id = cached(b.constIds, key, [&] {
    std::uint32_t t = typeId(b, scalar);
    std::uint32_t result = newId(b);
    // Booleans have an opcode for each value and carry no value word.
    if (scalar.kind == scBool)
      appendInstr(b, b.globals, bits != 0 ? spv::OpConstantTrue : spv::OpConstantFalse,
                  std::array{t, result});
    else
      appendInstr(b, b.globals, spv::OpConstant,
                  std::array{t, result, static_cast<std::uint32_t>(bits)});
    // constValues records scalar constants alone, while constTypes also gets the composites.
    // isConstant relies on the second, extract on the first.
    b.constValues[result] = bits;
    b.constTypes[result] = scalar;
    return result;
  });
  b.scalarConstIds.emplace(fast, id);
  return id;
}

std::uint32_t uintConst(SpirvBuilder& b, std::uint32_t value) {
  return constId(b, scalarType(scUint), static_cast<std::int32_t>(value));
}

std::uint32_t floatConst(SpirvBuilder& b, float value) {
  return constId(b, scalarType(scFloat), std::bit_cast<std::int32_t>(value));
}

// A value outside the int range is refused, because the narrowing cast would silently change it.
std::uint32_t intConst(SpirvBuilder& b, std::int64_t value) {
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    internalError("the int constant " + std::to_string(value) + " is outside 32 bits");
  return constId(b, scalarType(scInt), static_cast<std::int32_t>(value));
}

// The ids must belong to constants of the component type: the instruction goes into globals, where
// results of body instructions cannot be used.
std::uint32_t compositeConstId(SpirvBuilder& b, const ShaderType& type,
                               std::span<const std::uint32_t> ids) {
  std::string key = "c" + typeKey(type);
  for (std::uint32_t id : ids) key += ":" + std::to_string(id);
  return cached(b.constIds, key, [&] {
    std::uint32_t t = typeId(b, type);
    std::uint32_t result = newId(b);
    appendInstr(b, b.globals, spv::OpConstantComposite, concat({t, result}, ids));
    b.constTypes[result] = type;
    return result;
  });
}

bool isConstant(const SpirvBuilder& b, std::uint32_t id) { return b.constTypes.contains(id); }

// When the parts are all constants the result is a shared constant in globals and adds nothing to
// the body; a single computed part makes it an instruction in the current block.
ShaderValue makeComposite(SpirvBuilder& b, const ShaderType& type,
                          std::span<const std::uint32_t> ids) {
  bool allConstant = true;
  for (std::uint32_t id : ids) allConstant = allConstant && isConstant(b, id);
  if (allConstant) return ShaderValue{compositeConstId(b, type, ids), type};
  return emitValue(b, spv::OpCompositeConstruct, type, ids);
}

// Repeats one id n times; a count of 1 gives the scalar back, since SPIR-V has no one-component
// vector.
ShaderValue splat(SpirvBuilder& b, const ShaderValue& scalar, std::int64_t n) {
  if (n == scalar.type.comps || n == 1) return scalar;
  std::vector<std::uint32_t> ids(static_cast<std::size_t>(n), scalar.id);
  return makeComposite(b, vectorType(scalar.type.kind, n), ids);
}

ShaderValue zeroOf(SpirvBuilder& b, const ShaderType& type) {
  ShaderType scalar = scalarType(type.kind);
  return splat(b, ShaderValue{constId(b, scalar, 0), scalar}, type.comps);
}

ShaderValue oneOf(SpirvBuilder& b, const ShaderType& type) {
  ShaderType scalar = scalarType(type.kind);
  // constId wants bits, not a number: float 1.0 is the pattern 1065353216, while int, uint and
  // bool use 1.
  std::int32_t one = type.kind == scFloat ? std::bit_cast<std::int32_t>(1.0f) : 1;
  return splat(b, ShaderValue{constId(b, scalar, one), scalar}, type.comps);
}

std::uint32_t emitOp(SpirvBuilder& b, std::uint16_t opcode, std::uint32_t resultTypeId,
                     std::span<const std::uint32_t> operands) {
  // The block must be open before the instruction is appended, or it would land behind a
  // terminator. The result type has to be declared by the caller, as emitValue does through
  // typeId.
  openBlockIfClosed(b);
  std::uint32_t result = newId(b);
  appendInstr(b, b.body, opcode, concat({resultTypeId, result}, operands));
  return result;
}

ShaderValue emitValue(SpirvBuilder& b, std::uint16_t opcode, const ShaderType& type,
                      std::span<const std::uint32_t> operands) {
  std::uint32_t t = typeId(b, type);
  return ShaderValue{emitOp(b, opcode, t, operands), type};
}

void emitInstr(SpirvBuilder& b, std::uint16_t opcode, std::span<const std::uint32_t> operands) {
  openBlockIfClosed(b);
  appendInstr(b, b.body, opcode, operands);
}

// Adds just the label and no branch into it, so the caller must have ended the previous block with
// a terminator.
void startBlock(SpirvBuilder& b, std::uint32_t labelId) {
  appendInstr(b, b.body, spv::OpLabel, std::array{labelId});
  b.blockClosed = false;
}

// SPIR-V requires a function's variables at the start of its first block. They collect in locals,
// apart from body, so one can be requested in the middle of an expression. The variable has no
// initial value.
std::uint32_t localVariable(SpirvBuilder& b, const ShaderType& type) {
  std::uint32_t id = newId(b);
  std::uint32_t pointer = pointerTypeId(b, spv::StorageFunction, type);
  appendInstr(b, b.locals, spv::OpVariable,
              std::array{pointer, id, std::uint32_t{spv::StorageFunction}});
  return id;
}

// The type is that of the part pointed to, not of the base, and the storage class must be the
// base's own. One call goes down one level.
std::uint32_t accessChain(SpirvBuilder& b, std::uint32_t storageClass, const ShaderType& type,
                          std::uint32_t baseId, std::uint32_t indexId) {
  std::uint32_t pointer = pointerTypeId(b, storageClass, type);
  return emitOp(b, spv::OpAccessChain, pointer, std::array{baseId, indexId});
}

ShaderValue extract(SpirvBuilder& b, const ShaderValue& value, std::uint32_t index) {
  // constValues holds scalars, and a scalar is its own component 0; OpCompositeExtract would need
  // a composite. Composite constants are not in that table and take the normal path.
  if (index == 0 && b.constValues.contains(value.id)) return value;
  return emitValue(b, spv::OpCompositeExtract, elementType(value.type),
                   std::array{value.id, index});
}

// Keeps the driver from fusing, say, a multiply and an add into one operation with different
// rounding. Constants are skipped: the decoration is meant for arithmetic instructions, and a
// constant's id is shared. The value comes back unchanged, so a call can wrap an expression.
ShaderValue markNoContraction(SpirvBuilder& b, const ShaderValue& value) {
  if (b.noContraction && value.type.kind == scFloat && !isConstant(b, value.id))
    appendInstr(b, b.decorations, spv::OpDecorate,
                std::array{value.id, std::uint32_t{spv::DecorationNoContraction}});
  return value;
}

}  // namespace torlen
