// GLSL's built-in functions: GLSL.std.450 instructions, core instructions and the texture
// functions.
#include <array>
#include <string>
#include <unordered_map>

#include "gpu/spirv/spirv_numbers.h"
#include "gpu/spirv/spirv_steps.h"

namespace torlen {

namespace {

// GLSL.std.450 instruction numbers (the published extended instruction set).
enum GlslStd : std::uint32_t {
  kFAbs = 4,
  kSAbs = 5,
  kFSign = 6,
  kSSign = 7,
  kAtan = 18,
  kAtan2 = 25,
  kDeterminant = 33,
  kMatrixInverse = 34,
  kFMin = 37,
  kUMin = 38,
  kSMin = 39,
  kFMax = 40,
  kUMax = 41,
  kSMax = 42,
  kFClamp = 43,
  kUClamp = 44,
  kSClamp = 45,
  kFMix = 46,
  kLength = 66,
  kDistance = 67,
  kCross = 68,
};

// The functions of one float instruction each, with their argument counts.
struct TableFunction {
  std::uint32_t number;
  std::size_t arity;
};

// Built on the first call and shared afterwards; the keys view string literals, so the map owns no
// text. A function fits here only if its arguments are float scalars or vectors of one common size
// and its result has that same type. That is why length, whose result is a scalar, has its own
// branch in builtinCall.
const std::unordered_map<std::string_view, TableFunction>& tableFunctions() {
  static const std::unordered_map<std::string_view, TableFunction> table = {
      {"round", {1, 1}},       {"roundEven", {2, 1}},    {"trunc", {3, 1}},
      {"floor", {8, 1}},       {"ceil", {9, 1}},         {"fract", {10, 1}},
      {"radians", {11, 1}},    {"degrees", {12, 1}},     {"sin", {13, 1}},
      {"cos", {14, 1}},        {"tan", {15, 1}},         {"asin", {16, 1}},
      {"acos", {17, 1}},       {"sinh", {19, 1}},        {"cosh", {20, 1}},
      {"tanh", {21, 1}},       {"pow", {26, 2}},         {"exp", {27, 1}},
      {"log", {28, 1}},        {"exp2", {29, 1}},        {"log2", {30, 1}},
      {"sqrt", {31, 1}},       {"inversesqrt", {32, 1}}, {"step", {48, 2}},
      {"smoothstep", {49, 3}}, {"normalize", {69, 1}},   {"reflect", {71, 2}},
  };
  return table;
}

// One comparison's opcodes for float, int and uint operands. Equality does not depend on the sign,
// so equal and notEqual repeat one opcode for int and uint.
struct VectorCompare {
  std::uint16_t f, i, u;
};

// The float opcode of notEqual is the unordered one and the other five are ordered: with a NaN on
// either side notEqual gives true and the others give false, as the != and == of floats do.
const std::unordered_map<std::string_view, VectorCompare>& vectorCompares() {
  static const std::unordered_map<std::string_view, VectorCompare> table = {
      {"lessThan", {spv::OpFOrdLessThan, spv::OpSLessThan, spv::OpULessThan}},
      {"lessThanEqual", {spv::OpFOrdLessThanEqual, spv::OpSLessThanEqual, spv::OpULessThanEqual}},
      {"greaterThan", {spv::OpFOrdGreaterThan, spv::OpSGreaterThan, spv::OpUGreaterThan}},
      {"greaterThanEqual",
       {spv::OpFOrdGreaterThanEqual, spv::OpSGreaterThanEqual, spv::OpUGreaterThanEqual}},
      {"equal", {spv::OpFOrdEqual, spv::OpIEqual, spv::OpIEqual}},
      {"notEqual", {spv::OpFUnordNotEqual, spv::OpINotEqual, spv::OpINotEqual}},
  };
  return table;
}

// Called before an argument is read by its index, so args[0] and args[1] in the branches of
// builtinCall are in range.
void checkArity(std::string_view name, const std::vector<ShaderValue>& args, std::size_t n,
                std::int64_t line) {
  if (args.size() == n) return;
  fail(line,
       std::string(name) + "() takes " + std::to_string(n) + (n == 1 ? " argument" : " arguments"));
}

bool isMatrixValue(const ShaderType& t) { return t.cols > 0 && t.arrayLen == 0; }

// A single bool is refused, since OpAny and OpAll take only vectors.
bool isBoolVector(const ShaderType& t) {
  return t.kind == scBool && t.comps >= 2 && t.cols == 0 && t.arrayLen == 0 && t.sampler.empty();
}

// Takes a scalar or a vector of any size but converts nothing. The bit casts need this: converting
// an int to float first would change the very pattern that they are to keep.
bool isExactly(const ShaderType& t, ScalarKind kind) {
  return t.kind == kind && t.cols == 0 && t.arrayLen == 0 && t.sampler.empty();
}

std::vector<std::uint32_t> idsOf(const std::vector<ShaderValue>& args) {
  std::vector<std::uint32_t> ids;
  for (const ShaderValue& a : args) ids.push_back(a.id);
  return ids;
}

// The opcodes are passed in the order float, signed, unsigned. Any kind but float and uint gets
// the signed one, so the kind should come from builtinArgsCommon, which lets only the three
// numeric kinds through.
std::uint32_t byKind(ScalarKind k, std::uint32_t f, std::uint32_t s, std::uint32_t u) {
  return k == scFloat ? f : k == scUint ? u : s;
}

// Emits one texture function. The sampler is resolved to its variable and loaded, the other
// arguments are evaluated in source order, and then each function checks its own counts and types.
// Sampling uses the loaded value directly, while texelFetch and textureSize first take the plain
// image out of it.
ShaderValue textureCall(SpirvBuilder& b, const ExprNode& call) {
  const std::string& name = call.text;
  std::int64_t line = call.line;
  // Two arguments at least means that rest has at least one element, so rest[0] can be read below.
  if (call.kids.size() < 2) fail(line, name + "() takes more arguments");
  ShaderSymbol sampler = samplerArgument(b, call.kids[0]);
  const std::string& samplerName = sampler.type.sampler;
  // The shape is read from the end of the type name. An array sampler takes a third coordinate,
  // the layer: sampler2DArray needs a vec3 where sampler2D needs a vec2.
  bool arrayed = samplerName.ends_with("Array");
  bool multisampled = samplerName.ends_with("MS");
  ScalarKind kind = samplerKind(samplerName);
  ShaderType result = vectorType(kind, 4);
  if (multisampled && name != "texelFetch") fail(line, name + "() of a " + samplerName);
  ShaderValue image = emitValue(b, spv::OpLoad, sampler.type, std::array{sampler.pointerId});
  std::vector<ShaderValue> rest;
  for (std::size_t i = 1; i < call.kids.size(); ++i) rest.push_back(exprValue(b, call.kids[i]));
  std::int64_t coordinates = arrayed ? 3 : 2;

  if (name == "texture" || name == "textureLod") {
    // Integer textures cannot be filtered, so they are left to texelFetch and textureSize.
    if (kind != scFloat) fail(line, name + "() of a " + samplerName);
    ShaderValue at =
        coerce(b, rest[0], vectorType(scFloat, coordinates), line, name + "()'s coordinates");
    if (name == "textureLod") {
      if (rest.size() != 2) fail(line, "textureLod() takes a sampler, coordinates and a level");
      ShaderValue level = coerce(b, rest[1], scalarType(scFloat), line, "textureLod()'s level");
      return emitValue(b, spv::OpImageSampleExplicitLod, result,
                       std::array{image.id, at.id, spv::kImageOperandsLod, level.id});
    }
    // A vertex shader has no derivatives to choose a level from, so texture() reads level 0
    // explicitly there, and a bias has nothing to add to.
    if (b.stage == 0) {
      if (rest.size() != 1) fail(line, "texture() with a bias in a vertex shader");
      return emitValue(b, spv::OpImageSampleExplicitLod, result,
                       std::array{image.id, at.id, spv::kImageOperandsLod, floatConst(b, 0.0f)});
    }
    if (rest.size() == 1)
      return emitValue(b, spv::OpImageSampleImplicitLod, result, std::array{image.id, at.id});
    if (rest.size() != 2) fail(line, "texture() takes a sampler and coordinates");
    ShaderValue bias = coerce(b, rest[1], scalarType(scFloat), line, "texture()'s bias");
    return emitValue(b, spv::OpImageSampleImplicitLod, result,
                     std::array{image.id, at.id, spv::kImageOperandsBias, bias.id});
  }

  // OpImage needs the type of the image without its sampler as its result type; both remaining
  // functions use it.
  std::uint32_t imageType = imageTypeId(b, sampler.type);
  if (name == "texelFetch") {
    if (rest.size() != 2)
      fail(line, "texelFetch() takes a sampler, a texel and a level (or which sample)");
    const ShaderType& t = rest[0].type;
    // No float is accepted and the size must match exactly: an ivec3 or uvec3 for an array, an
    // ivec2 or uvec2 otherwise. A uint texel is turned to int below.
    if ((t.kind != scInt && t.kind != scUint) || t.comps != coordinates || t.cols > 0 ||
        t.arrayLen > 0)
      fail(line, "texelFetch()'s texel: a " + typeName(t));
    std::uint32_t plain = emitOp(b, spv::OpImage, imageType, std::array{image.id});
    ShaderValue texel = convertKind(b, rest[0], scInt, line);
    ShaderValue last = convertKind(b, rest[1], scInt, line);
    // The last argument means a sample for a multisampled texture and a level for the others. Only
    // the operand mask tells SPIR-V which of the two it is.
    std::uint32_t operand = multisampled ? spv::kImageOperandsSample : spv::kImageOperandsLod;
    return emitValue(b, spv::OpImageFetch, result, std::array{plain, texel.id, operand, last.id});
  }
  // textureSize
  if (rest.size() != 1) fail(line, "textureSize() takes a sampler and a level");
  // OpImageQuerySizeLod needs the ImageQuery capability, so its use is recorded on the builder.
  b.usesImageQuery = true;
  std::uint32_t plain = emitOp(b, spv::OpImage, imageType, std::array{image.id});
  ShaderValue level = convertKind(b, rest[0], scInt, line);
  // For an array the third component is the number of layers, hence the same count as for the
  // coordinates.
  return emitValue(b, spv::OpImageQuerySizeLod, vectorType(scInt, coordinates),
                   std::array{plain, level.id});
}

}  // namespace

// Brings all arguments to one kind and one size, in place, and returns that type. The first pass
// only checks and finds the size, so a scalar may come before the vector that it must match: for
// max(0.0, v) with a vec3 v, size goes from 1 to 3 and the 0.0 is then widened. Vectors of
// different sizes fail. Callers must read the ids from args after this call, not before.
ShaderType builtinArgs(SpirvBuilder& b, std::vector<ShaderValue>& args, ScalarKind kind,
                       std::int64_t line, std::string_view name) {
  std::int64_t size = 1;
  for (const ShaderValue& a : args) {
    const ShaderType& t = a.type;
    // A list of accepted kinds, so a bool is refused here although convertKind could turn it into
    // a number.
    if ((t.kind != scInt && t.kind != scUint && t.kind != scFloat) || t.cols > 0 ||
        t.arrayLen > 0 || !t.sampler.empty())
      fail(line, std::string(name) + "() of a " + typeName(t));
    if (t.comps > 1) {
      if (size > 1 && t.comps != size)
        fail(line, std::string(name) + "() of vectors of " + std::to_string(size) + " and " +
                       std::to_string(t.comps));
      size = t.comps;
    }
  }
  // Converting before widening means that a scalar is converted once as a scalar, and a constant
  // one is folded by convertKind without an instruction.
  for (ShaderValue& a : args) a = splat(b, convertKind(b, a, kind, line), size);
  return size == 1 ? scalarType(kind) : vectorType(kind, size);
}

// Float wins over uint and uint over int: max(1, 2.5) works in float, min(1, 2u) in uint. A bool
// counts as neither and is then refused by builtinArgs.
ShaderType builtinArgsCommon(SpirvBuilder& b, std::vector<ShaderValue>& args, std::int64_t line,
                             std::string_view name) {
  bool anyFloat = false, anyUint = false;
  for (const ShaderValue& a : args) {
    anyFloat = anyFloat || a.type.kind == scFloat;
    anyUint = anyUint || a.type.kind == scUint;
  }
  return builtinArgs(b, args, anyFloat ? scFloat : anyUint ? scUint : scInt, line, name);
}

// OpExtInst takes the id of the imported instruction set and the instruction's number ahead of the
// arguments.
ShaderValue emitExtInst(SpirvBuilder& b, std::uint32_t instruction, const ShaderType& type,
                        std::span<const std::uint32_t> operands) {
  std::vector<std::uint32_t> all = {b.glslStdId, instruction};
  all.insert(all.end(), operands.begin(), operands.end());
  return emitValue(b, spv::OpExtInst, type, all);
}

// typeId is called for its effect on b.typeIds, which must then hold the plain image type under
// the "image:" key. Without that entry at() throws.
std::uint32_t imageTypeId(SpirvBuilder& b, const ShaderType& samplerType) {
  typeId(b, samplerType);
  return b.typeIds.at("image:" + typeKey(samplerType));
}

// Emits the call of a built-in function by name. The texture functions leave first, because their
// sampler must be resolved as a variable and not evaluated like other arguments. The rest have
// their arguments evaluated once, in order, and each branch then checks the count, settles the
// types and emits. A name that no branch knows is an error.
ShaderValue builtinCall(SpirvBuilder& b, const Expr& callExpr) {
  const ExprNode& call = *callExpr;
  const std::string& name = call.text;
  std::int64_t line = call.line;
  if (name == "texture" || name == "textureLod" || name == "texelFetch" || name == "textureSize")
    return textureCall(b, call);

  std::vector<ShaderValue> args;
  args.reserve(call.kids.size());
  for (const Expr& a : call.kids) args.push_back(exprValue(b, a));

  if (auto entry = tableFunctions().find(name); entry != tableFunctions().end()) {
    checkArity(name, args, entry->second.arity, line);
    ShaderType t = builtinArgs(b, args, scFloat, line, name);
    // idsOf must run after builtinArgs, which may have replaced the arguments with converted or
    // widened values; the same order holds in the branches below.
    return emitExtInst(b, entry->second.number, t, idsOf(args));
  }
  if (name == "atan") {
    // Both counts are valid, so checkArity is called only for other counts, where it is sure to
    // fail.
    if (args.size() != 1 && args.size() != 2) checkArity(name, args, 1, line);
    ShaderType t = builtinArgs(b, args, scFloat, line, name);
    return emitExtInst(b, args.size() == 1 ? kAtan : kAtan2, t, idsOf(args));
  }
  if (name == "abs" || name == "sign") {
    checkArity(name, args, 1, line);
    ShaderType t = builtinArgsCommon(b, args, line, name);
    // The kind is checked after the arguments are brought together: int stays int, so abs(-3) uses
    // the signed instruction, and uint has none.
    if (t.kind == scUint) fail(line, name + "() of a " + typeName(t));
    bool isAbs = name == "abs";
    std::uint32_t number = t.kind == scFloat ? (isAbs ? kFAbs : kFSign) : (isAbs ? kSAbs : kSSign);
    return emitExtInst(b, number, t, idsOf(args));
  }
  if (name == "min" || name == "max" || name == "clamp") {
    checkArity(name, args, name == "clamp" ? 3 : 2, line);
    ShaderType t = builtinArgsCommon(b, args, line, name);
    std::uint32_t number = name == "min"   ? byKind(t.kind, kFMin, kSMin, kUMin)
                           : name == "max" ? byKind(t.kind, kFMax, kSMax, kUMax)
                                           : byKind(t.kind, kFClamp, kSClamp, kUClamp);
    return emitExtInst(b, number, t, idsOf(args));
  }
  if (name == "mix") {
    checkArity(name, args, 3, line);
    ShaderType t = builtinArgs(b, args, scFloat, line, name);
    return markNoContraction(b, emitExtInst(b, kFMix, t, idsOf(args)));
  }
  if (name == "length" || name == "distance") {
    checkArity(name, args, name == "length" ? 1 : 2, line);
    // Called for its effect on args; the type it returns is dropped because the result is one
    // float whatever the size.
    builtinArgs(b, args, scFloat, line, name);
    return emitExtInst(b, name == "length" ? kLength : kDistance, scalarType(scFloat), idsOf(args));
  }
  if (name == "cross") {
    checkArity(name, args, 2, line);
    ShaderType t = builtinArgs(b, args, scFloat, line, name);
    if (t.comps != 3) fail(line, "cross() of a " + typeName(t));
    return markNoContraction(b, emitExtInst(b, kCross, t, idsOf(args)));
  }
  if (name == "dot") {
    checkArity(name, args, 2, line);
    ShaderType t = builtinArgs(b, args, scFloat, line, name);
    // OpDot takes only vectors, so for two scalars the product is the whole result: dot(2.0, 3.0)
    // is 6.0.
    std::uint16_t op = t.comps == 1 ? spv::OpFMul : spv::OpDot;
    // A dot product is products and sums, which a driver may fuse and so round differently;
    // NoContraction is SPIR-V's decoration against that.
    return markNoContraction(
        b, emitValue(b, op, scalarType(scFloat), std::array{args[0].id, args[1].id}));
  }
  if (name == "mod") {
    checkArity(name, args, 2, line);
    ShaderType t = builtinArgs(b, args, scFloat, line, name);
    // OpFMod gives the result the sign of the divisor, as GLSL's mod does: mod(-1.0, 3.0) is 2.0,
    // where OpFRem would give -1.0.
    return markNoContraction(b, emitValue(b, spv::OpFMod, t, std::array{args[0].id, args[1].id}));
  }
  if (name == "determinant" || name == "inverse" || name == "transpose") {
    checkArity(name, args, 1, line);
    // Matrices do not go through builtinArgs, which refuses them, so the argument is checked here
    // and used unconverted.
    const ShaderType& t = args[0].type;
    if (!isMatrixValue(t)) fail(line, name + "() of a " + typeName(t));
    if (name == "determinant")
      return emitExtInst(b, kDeterminant, scalarType(scFloat), std::array{args[0].id});
    if (name == "inverse") return emitExtInst(b, kMatrixInverse, t, std::array{args[0].id});
    // The argument's type serves as the result type because matrices here are square.
    return emitValue(b, spv::OpTranspose, t, std::array{args[0].id});
  }
  if (name == "isnan" || name == "isinf") {
    checkArity(name, args, 1, line);
    ShaderType t = builtinArgs(b, args, scFloat, line, name);
    return emitValue(b, name == "isnan" ? spv::OpIsNan : spv::OpIsInf,
                     t.comps == 1 ? scalarType(scBool) : vectorType(scBool, t.comps),
                     std::array{args[0].id});
  }
  if (name == "any" || name == "all" || name == "not") {
    checkArity(name, args, 1, line);
    const ShaderType& t = args[0].type;
    if (!isBoolVector(t)) fail(line, name + "() of a " + typeName(t));
    if (name == "not") return emitValue(b, spv::OpLogicalNot, t, std::array{args[0].id});
    return emitValue(b, name == "any" ? spv::OpAny : spv::OpAll, scalarType(scBool),
                     std::array{args[0].id});
  }
  if (auto compare = vectorCompares().find(name); compare != vectorCompares().end()) {
    checkArity(name, args, 2, line);
    ShaderType t = builtinArgsCommon(b, args, line, name);
    // The size is that after widening, so this fails only if both arguments are scalars.
    if (t.comps == 1) fail(line, name + "() compares vectors");
    const VectorCompare& c = compare->second;
    std::uint16_t op = t.kind == scFloat ? c.f : t.kind == scUint ? c.u : c.i;
    return emitValue(b, op, vectorType(scBool, t.comps), std::array{args[0].id, args[1].id});
  }
  if (name == "floatBitsToInt" || name == "floatBitsToUint" || name == "intBitsToFloat" ||
      name == "uintBitsToFloat") {
    checkArity(name, args, 1, line);
    const ShaderType& t = args[0].type;
    // "uintBitsToFloat" does not start with "int", so the order of these tests cannot confuse the
    // two.
    ScalarKind from = name.starts_with("float") ? scFloat
                      : name.starts_with("int") ? scInt
                                                : scUint;
    ScalarKind to = name == "floatBitsToInt" ? scInt : name == "floatBitsToUint" ? scUint : scFloat;
    if (!isExactly(t, from)) fail(line, name + "() of a " + typeName(t));
    // Only the kind changes: floatBitsToUint of a vec3 is a uvec3 with the same 32 bits in each
    // component.
    ShaderType result = t;
    result.kind = to;
    return emitValue(b, spv::OpBitcast, result, std::array{args[0].id});
  }
  if (name == "dFdx" || name == "dFdy" || name == "fwidth") {
    checkArity(name, args, 1, line);
    // Derivatives are differences between neighbouring fragments, which a vertex shader does not
    // have.
    if (b.stage == 0) fail(line, name + "() in a vertex shader");
    ShaderType t = builtinArgs(b, args, scFloat, line, name);
    std::uint16_t op = name == "dFdx" ? spv::OpDPdx : name == "dFdy" ? spv::OpDPdy : spv::OpFwidth;
    return emitValue(b, op, t, std::array{args[0].id});
  }
  fail(line, "the function '" + name + "' is not understood");
}

}  // namespace torlen
