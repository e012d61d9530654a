// The expression compiler: names, literals, element and component selection, the conditional,
// the short-circuit forms, parentheses and the comma; everything else is handed on.
#include <array>
#include <string>
#include <unordered_set>

#include "gpu/spirv/spirv_numbers.h"
#include "gpu/spirv/spirv_steps.h"

namespace torlen {

namespace {

// Names that exprValue sends to constructValue instead of to builtinCall.
const std::unordered_set<std::string_view>& constructorNames() {
  static const std::unordered_set<std::string_view> names = {
      "float", "int",   "uint",  "bool",  "vec2",  "vec3",  "vec4", "ivec2", "ivec3", "ivec4",
      "uvec2", "uvec3", "uvec4", "bvec2", "bvec3", "bvec4", "mat2", "mat3",  "mat4"};
  return names;
}

// Calls that may run whatever a condition says: the vector constructors and the built-ins that
// have no side effect and cannot trap.
const std::unordered_set<std::string_view>& pureCalls() {
  // Leaving a name out costs only a branch: isPure then answers no, and the caller compiles that
  // operand in a block of its own.
  static const std::unordered_set<std::string_view> names = {
      "float",  "int",      "uint",    "bool",  "vec2",      "vec3",        "vec4",  "ivec2",
      "ivec3",  "ivec4",    "uvec2",   "uvec3", "uvec4",     "bvec2",       "bvec3", "bvec4",
      "sin",    "cos",      "tan",     "abs",   "sign",      "floor",       "ceil",  "fract",
      "round",  "trunc",    "min",     "max",   "clamp",     "mix",         "step",  "smoothstep",
      "length", "distance", "dot",     "cross", "normalize", "inversesqrt", "sqrt",  "exp",
      "exp2",   "radians",  "degrees", "any",   "all",       "not"};
  return names;
}

bool isBoolScalarType(const ShaderType& t) { return t == scalarType(scBool); }

// How many elements an index may select from: array elements, matrix columns or vector
// components; 0 for a type without elements.
std::int64_t elementCount(const ShaderType& t) {
  // The array length is tested first because an array type also carries its element's shape: a
  // vec3[4] has 4 elements, not 3. A single number has none.
  if (t.arrayLen > 0) return t.arrayLen;
  if (t.cols > 0) return t.cols;
  return t.comps >= 2 ? t.comps : 0;
}

// An index known while compiling: a number, or a name bound to a constant; always inside its
// base or refused, so reading by it is safe on either side of a condition.
bool isConstantIndex(const SpirvBuilder& b, const Expr& e) {
  // Only a bare number or name qualifies, with or without parentheses. An index such as 1 + 1 is
  // answered with false, which costs a branch but is still correct.
  if (e->kind == ekParen) return isConstantIndex(b, e->kids[0]);
  if (e->kind == ekNumber) return true;
  if (e->kind != ekIdent) return false;
  std::optional<ShaderSymbol> s = lookupSymbol(b, e->text);
  return s && s->pointerId == 0 && b.constValues.contains(s->valueId);
}

// The checked index value: a scalar int, refused outside the base when it is a constant.
ShaderValue indexValue(SpirvBuilder& b, const ShaderType& base, const Expr& index,
                       std::int64_t line) {
  ShaderValue i = convertKind(b, exprValue(b, index), scInt, line);
  if (!isScalar(i.type)) fail(line, "an index is a single number");
  // Valid indices run from 0 to the element count less one, so index 3 of a vec3 is refused while
  // compiling.
  if (auto k = b.constValues.find(i.id); k != b.constValues.end())
    if (k->second < 0 || k->second >= elementCount(base))
      fail(line, "index " + std::to_string(k->second) + " is outside a " + typeName(base));
  return i;
}

// Selects from a value that has no address, such as a function's result. placeOf has already
// declined the expression by the time exprValue comes here.
ShaderValue elementOfValue(SpirvBuilder& b, const ExprNode& e) {
  ShaderValue base = exprValue(b, e.kids[0]);
  if (elementCount(base.type) == 0 || !base.type.sampler.empty())
    fail(e.line, "a " + typeName(base.type) + " has no elements");
  ShaderValue i = indexValue(b, base.type, e.kids[1], e.line);
  // OpCompositeExtract takes its index as a literal number in the instruction, so it serves only
  // when the index is known now.
  if (auto k = b.constValues.find(i.id); k != b.constValues.end())
    return emitValue(b, spv::OpCompositeExtract, elementType(base.type),
                     std::array{base.id, static_cast<std::uint32_t>(k->second)});
  if (isVector(base.type))
    return emitValue(b, spv::OpVectorExtractDynamic, elementType(base.type),
                     std::array{base.id, i.id});
  // SPIR-V can pick a vector component by a computed index, but has no such instruction for arrays
  // and matrices. The value is copied into a local variable to gain an address, and the element is
  // loaded through a pointer.
  std::uint32_t variable = localVariable(b, base.type);
  emitInstr(b, spv::OpStore, std::array{variable, base.id});
  ShaderPlace place{true, variable, base.type, spv::StorageFunction, {}};
  return loadPlace(b, placeElement(b, place, i.id));
}

ShaderValue componentsOfValue(SpirvBuilder& b, const ExprNode& e) {
  ShaderValue base = exprValue(b, e.kids[0]);
  if (!isVector(base.type) || !base.type.sampler.empty())
    fail(e.line, "'." + e.text + "' of a " + typeName(base.type));
  std::vector<std::int64_t> s = parseSwizzle(e, base.type.comps);
  if (s.size() == 1) return extract(b, base, static_cast<std::uint32_t>(s[0]));
  // OpVectorShuffle joins two vectors, so the base is given twice and the indices pick from the
  // first copy. For a vec3, .zy gives the indices 2 and 1 and a vec2 result.
  std::vector<std::uint32_t> operands = {base.id, base.id};
  for (std::int64_t c : s) operands.push_back(static_cast<std::uint32_t>(c));
  return emitValue(b, spv::OpVectorShuffle,
                   vectorType(base.type.kind, static_cast<std::int64_t>(s.size())), operands);
}

// A pure right side is computed regardless and combined with the left, which avoids a branch.
// Otherwise the right side gets its own block and the result passes through a variable.
ShaderValue shortCircuit(SpirvBuilder& b, const ExprNode& e) {
  if (isPure(b, e.kids[1])) {
    ShaderValue l = exprValue(b, e.kids[0]);
    ShaderValue r = exprValue(b, e.kids[1]);
    return binaryOp(b, e.text, l, r, e.line);
  }
  ShaderValue a = exprValue(b, e.kids[0]);
  if (!isBoolScalarType(a.type)) fail(e.line, "'" + e.text + "' of a " + typeName(a.type));
  std::uint32_t v = localVariable(b, scalarType(scBool));
  // The left value is already the answer if the right side is skipped: false for &&, true for ||.
  // The right block overwrites it otherwise.
  emitInstr(b, spv::OpStore, std::array{v, a.id});
  std::uint32_t right = newId(b);
  std::uint32_t merge = newId(b);
  bool isAnd = e.text == "&&";
  // SPIR-V wants the merge instruction immediately before the branch it describes. For && a true
  // left goes on to the right side; for || a true left jumps to the merge.
  emitInstr(b, spv::OpSelectionMerge, std::array{merge, spv::kControlNone});
  emitInstr(b, spv::OpBranchConditional,
            std::array{a.id, isAnd ? right : merge, isAnd ? merge : right});
  b.blockClosed = true;
  startBlock(b, right);
  ShaderValue r = exprValue(b, e.kids[1]);
  if (!isBoolScalarType(r.type)) fail(e.line, "'" + e.text + "' of a " + typeName(r.type));
  emitInstr(b, spv::OpStore, std::array{v, r.id});
  emitInstr(b, spv::OpBranch, std::array{merge});
  startBlock(b, merge);
  return emitValue(b, spv::OpLoad, scalarType(scBool), std::array{v});
}

// When both sides are pure, both are computed and OpSelect picks one. Otherwise the work goes to
// conditionalBranches, so that only the chosen side runs.
ShaderValue conditional(SpirvBuilder& b, const ExprNode& e) {
  ShaderValue c = exprValue(b, e.kids[0]);
  if (!isBoolScalarType(c.type)) fail(e.line, "'?' after a " + typeName(c.type));
  if (!isPure(b, e.kids[1]) || !isPure(b, e.kids[2]))
    return conditionalBranches(b, c, e.kids[1], e.kids[2], e.line);
  ShaderValue x = exprValue(b, e.kids[1]);
  ShaderValue y = exprValue(b, e.kids[2]);
  if (!(x.type == y.type)) {
    // Sides of different kinds, such as an int and a float, are brought to a common kind. Their
    // component counts must already match, and matrices are not converted.
    auto plain = [](const ShaderType& t) { return isNumeric(t) && t.cols == 0; };
    if (!plain(x.type) || !plain(y.type) || x.type.comps != y.type.comps)
      fail(e.line, "the two sides of '?:': a " + typeName(x.type) + " and a " + typeName(y.type));
    ScalarKind k = commonKind(x.type, y.type, e.line, "?:");
    x = convertKind(b, x, k, e.line);
    y = convertKind(b, y, k, e.line);
  }
  if (x.type.cols > 0 || x.type.arrayLen > 0 || !x.type.sampler.empty() || x.type.kind == scVoid)
    fail(e.line, "'?:' of a " + typeName(x.type));
  // In SPIR-V 1.0 a select between vectors needs one condition per component, so the single bool
  // is spread: choosing between vec3 values takes a bvec3.
  ShaderValue c2 = splat(b, c, x.type.comps);
  return emitValue(b, spv::OpSelect, x.type, std::array{c2.id, x.id, y.id});
}

ShaderValue identifierValue(SpirvBuilder& b, const Expr& e) {
  const std::string& name = e->text;
  if (name == "true" || name == "false")
    return ShaderValue{constId(b, scalarType(scBool), name == "true" ? 1 : 0), scalarType(scBool)};
  std::optional<ShaderSymbol> s = lookupSymbol(b, name);
  if (!s) s = builtinVariable(b, name, e->line);
  if (!s->type.sampler.empty()) fail(e->line, "the sampler '" + name + "' is used as a value");
  // The attribute's memory is unsigned but the shader declared it signed, so the loaded bits are
  // reinterpreted. placeOf gives no place for such a name, which keeps reads from bypassing this
  // step.
  if (s->pointerId != 0 && s->loadAs.comps != 0) {
    ShaderValue raw = emitValue(b, spv::OpLoad, s->type, std::array{s->pointerId});
    return emitValue(b, spv::OpBitcast, s->loadAs, std::array{raw.id});
  }
  // Going through placeOf turns a uniform's block pointer into a pointer to its own member before
  // the load.
  if (s->pointerId != 0) return loadPlace(b, placeOf(b, e));
  // No pointer means the name is bound to a value: a constant, or a uniform the function was
  // handed.
  return ShaderValue{s->valueId, s->type};
}

}  // namespace

// Instructions are emitted as the tree is walked, so the order of these calls is the order in
// which the shader evaluates.
ShaderValue exprValue(SpirvBuilder& b, const Expr& e) {
  switch (e->kind) {
    case ekIdent:
      return identifierValue(b, e);
    case ekNumber:
      return numberLiteral(b, *e);
    case ekPrefix:
      if (e->text == "++" || e->text == "--") return increment(b, e, true);
      return unaryOp(b, e->text, exprValue(b, e->kids[0]), e->line);
    case ekPostfix:
      return increment(b, e, false);
    case ekBinary: {
      if (e->text == "&&" || e->text == "||") return shortCircuit(b, *e);
      // Two statements rather than two arguments of one call, because C++ does not fix the order
      // in which arguments are evaluated, and the left side's instructions must come first.
      ShaderValue l = exprValue(b, e->kids[0]);
      ShaderValue r = exprValue(b, e->kids[1]);
      return binaryOp(b, e->text, l, r, e->line);
    }
    case ekAssign:
      return assignment(b, e);
    case ekCond:
      return conditional(b, *e);
    case ekCall: {
      // User functions are looked up first, so one that shares its name with a built-in takes its
      // place. isPure makes the same check first.
      if (b.overloads.contains(e->text)) return callUserFunction(b, e);
      if (constructorNames().contains(e->text)) {
        std::vector<ShaderValue> args;
        args.reserve(e->kids.size());
        for (const Expr& a : e->kids) args.push_back(exprValue(b, a));
        return constructValue(b, e->text, args, e->line);
      }
      return builtinCall(b, e);
    }
    case ekArrayCtor:
      return arrayConstructor(b, e->text, e->kids, e->line);
    case ekIndex:
    case ekField: {
      // Selecting through a pointer loads just the part that is wanted, not the whole array or
      // matrix. Expressions without an address fall back to selecting from the value.
      ShaderPlace p = placeOf(b, e);
      if (p.isPointer) return loadPlace(b, p);
      return e->kind == ekIndex ? elementOfValue(b, *e) : componentsOfValue(b, *e);
    }
    case ekParen:
      return exprValue(b, e->kids[0]);
    case ekComma:
      // The left side is compiled for its effects and its value is dropped.
      exprValue(b, e->kids[0]);
      return exprValue(b, e->kids[1]);
  }
  fail(e->line, "an expression of an unknown kind");
}

// Finds the memory an expression names, for loading or assigning. An empty place means there is
// none, and exprValue then treats the expression as a value.
ShaderPlace placeOf(SpirvBuilder& b, const Expr& e) {
  switch (e->kind) {
    case ekIdent: {
      std::optional<ShaderSymbol> s = lookupSymbol(b, e->text);
      if (!s && e->text.starts_with("gl_")) s = builtinVariable(b, e->text, e->line);
      // Names bound to values have no address, reinterpreted attributes must be read through
      // identifierValue, and a sampler cannot be loaded as a value.
      if (!s || s->pointerId == 0 || s->loadAs.comps != 0 || !s->type.sampler.empty()) return {};
      // A negative member marks an ordinary variable. For a uniform, pointerId is the whole block,
      // so an access chain to the member is needed.
      if (s->member < 0) return ShaderPlace{true, s->pointerId, s->type, s->storage, {}};
      std::uint32_t member = intConst(b, s->member);
      std::uint32_t pointer = accessChain(b, spv::StorageUniform, s->type, s->pointerId, member);
      return ShaderPlace{true, pointer, s->type, spv::StorageUniform, {}};
    }
    case ekIndex: {
      ShaderPlace base = placeOf(b, e->kids[0]);
      // Several swizzled components have no single address that an index could step through, so
      // this is left to elementOfValue.
      if (!base.isPointer || !base.swizzle.empty()) return {};
      if (elementCount(base.type) == 0 || !base.type.sampler.empty())
        fail(e->line, "a " + typeName(base.type) + " has no elements");
      ShaderValue i = indexValue(b, base.type, e->kids[1], e->line);
      return placeElement(b, base, i.id);
    }
    case ekField: {
      ShaderPlace base = placeOf(b, e->kids[0]);
      if (!base.isPointer) return {};
      if (!isVector(base.type) || !base.type.sampler.empty())
        fail(e->line, "'." + e->text + "' of a " + typeName(base.type));
      std::vector<std::int64_t> s;
      if (base.swizzle.empty()) {
        s = parseSwizzle(*e, base.type.comps);
      } else {
        s = parseSwizzle(*e, static_cast<std::int64_t>(base.swizzle.size()));
        // A swizzle of a swizzle is resolved back to the original vector. In v.zyx.xy the first
        // gives 2, 1, 0 and the second picks its entries 0 and 1, leaving 2, 1.
        for (std::int64_t& c : s) c = base.swizzle[static_cast<std::size_t>(c)];
      }
      base.swizzle.clear();
      // One component has an address of its own and becomes a plain place. Several keep the
      // vector's pointer together with the list of components.
      if (s.size() == 1) return placeElement(b, base, intConst(b, s[0]));
      base.swizzle = std::move(s);
      return base;
    }
    case ekParen:
      return placeOf(b, e->kids[0]);
    default:
      return {};
  }
}

// Tells whether an operand may be computed even when GLSL would skip it. Answering false is the
// cautious choice, since the caller then uses branches.
bool isPure(const SpirvBuilder& b, const Expr& e) {
  auto kidsPure = [&] {
    for (const Expr& k : e->kids)
      if (!isPure(b, k)) return false;
    return true;
  };
  switch (e->kind) {
    case ekIdent:
    case ekNumber:
      return true;
    case ekPrefix:
      return e->text != "++" && e->text != "--" && kidsPure();
    case ekPostfix:
    case ekAssign:
    case ekArrayCtor:
    case ekComma:
      return false;
    case ekBinary:
      // Whole-number division by zero is undefined, so in n != 0 && a / n > 1 the division must
      // stay behind its test. The operand types are not known here, so float division is treated
      // alike.
      return e->text != "/" && e->text != "%" && kidsPure();
    case ekIndex:
      // A computed index may lie outside its base on the side that GLSL never evaluates.
      return isConstantIndex(b, e->kids[1]) && kidsPure();
    case ekCond:
    case ekField:
    case ekParen:
      return kidsPure();
    case ekCall:
      // A user function may write globals or out parameters, and its body is not examined here.
      if (b.overloads.contains(e->text)) return false;
      return pureCalls().contains(e->text) && kidsPure();
  }
  return false;
}

// Compiles each side in its own block, and both store into one variable that the merge block
// loads. A side may open further blocks of its own; the variable spares tracking which block
// control finally came from, as a phi would need.
ShaderValue conditionalBranches(SpirvBuilder& b, const ShaderValue& condition, const Expr& ifTrue,
                                const Expr& ifFalse, std::int64_t line) {
  std::uint32_t t = newId(b);
  std::uint32_t f = newId(b);
  std::uint32_t m = newId(b);
  emitInstr(b, spv::OpSelectionMerge, std::array{m, spv::kControlNone});
  emitInstr(b, spv::OpBranchConditional, std::array{condition.id, t, f});
  b.blockClosed = true;
  startBlock(b, t);
  ShaderValue x = exprValue(b, ifTrue);
  if (x.type.kind == scVoid || !x.type.sampler.empty()) fail(line, "'?:' of a " + typeName(x.type));
  // The variable can be made only now, since the first side decides the type of the result and the
  // second is coerced to it. emitFunction still places it at the head of the function, so the
  // other block can use it.
  std::uint32_t v = localVariable(b, x.type);
  emitInstr(b, spv::OpStore, std::array{v, x.id});
  emitInstr(b, spv::OpBranch, std::array{m});
  b.blockClosed = true;
  startBlock(b, f);
  ShaderValue y = coerce(b, exprValue(b, ifFalse), x.type, line, "the two sides of '?:'");
  emitInstr(b, spv::OpStore, std::array{v, y.id});
  emitInstr(b, spv::OpBranch, std::array{m});
  b.blockClosed = true;
  startBlock(b, m);
  return emitValue(b, spv::OpLoad, x.type, std::array{v});
}

}  // namespace torlen
