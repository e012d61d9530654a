// The type rules of GLSL's operators and the instruction each case emits.
#include <array>
#include <bit>
#include <string>

#include "gpu/spirv/spirv_numbers.h"
#include "gpu/spirv/spirv_steps.h"

namespace torlen {

namespace {

// Checks the operand types of GLSL's operators and emits their SPIR-V through the SpirvBuilder
// passed along. binaryOp sorts an operator into arithmetic, bitwise, logical or comparison. The
// arithmetic and bitwise paths convert operands to a shared kind, try foldBinary, and only then
// splat a scalar and emit. Matrices leave arithmeticOp for matrixArithmetic, which does products
// itself and hands everything else back one column at a time; that recursion ends because a column
// is a vector. unaryOp also goes through arithmeticOp when it negates a matrix.
bool isMatrix(const ShaderType& t) { return t.cols > 0; }
// A vector in the operators' sense: at least two components, not a matrix, not an array.
bool isPlainVector(const ShaderType& t) { return t.comps >= 2 && t.cols == 0 && t.arrayLen == 0; }
// Compares the whole type, so a bool vector or an array of bools does not pass.
bool isBoolScalar(const ShaderType& t) { return t == scalarType(scBool); }

[[noreturn]] void failPair(std::int64_t line, std::string_view op, const ShaderValue& x,
                           const ShaderValue& y) {
  fail(line, "'" + std::string(op) + "' of a " + typeName(x.type) + " and a " + typeName(y.type));
}

[[noreturn]] void failTimes(std::int64_t line, const ShaderValue& l, const ShaderValue& r) {
  fail(line, "a " + typeName(l.type) + " times a " + typeName(r.type));
}

// The instruction of an arithmetic operator on vectors or scalars of kind k.
std::uint16_t arithmeticOpcode(std::string_view op, ScalarKind k) {
  // Adding, subtracting and multiplying give the same low 32 bits for int and uint, so one integer
  // opcode serves both. Division does not: 0xFFFFFFFE / 2 is 0x7FFFFFFF as uint but -1 as int.
  bool f = k == scFloat, u = k == scUint;
  if (op == "+") return f ? spv::OpFAdd : spv::OpIAdd;
  if (op == "-") return f ? spv::OpFSub : spv::OpISub;
  if (op == "*") return f ? spv::OpFMul : spv::OpIMul;
  if (op == "/") return f ? spv::OpFDiv : u ? spv::OpUDiv : spv::OpSDiv;
  return u ? spv::OpUMod : spv::OpSRem;  // "%"; float is refused before
}

// Expects at least one matrix and both sides already float, which matrixArithmetic sees to. The
// matrix pairings are tried from most to least specific, and what falls through is a matrix with a
// scalar.
ShaderValue matrixProduct(SpirvBuilder& b, const ShaderValue& l, const ShaderValue& r,
                          std::int64_t line) {
  auto product = [&](std::uint16_t op, const ShaderType& t, std::uint32_t first,
                     std::uint32_t second) {
    return markNoContraction(b, emitValue(b, op, t, std::array{first, second}));
  };
  if (isMatrix(l.type) && isMatrix(r.type)) {
    // Comparing only the column counts and reusing the left type as the result holds for square
    // matrices.
    if (l.type.cols != r.type.cols) failTimes(line, l, r);
    return product(spv::OpMatrixTimesMatrix, l.type, l.id, r.id);
  }
  if (isMatrix(l.type) && isPlainVector(r.type)) {
    if (l.type.cols != r.type.comps) failTimes(line, l, r);
    return product(spv::OpMatrixTimesVector, r.type, l.id, r.id);
  }
  if (isPlainVector(l.type) && isMatrix(r.type)) {
    if (l.type.comps != r.type.cols) failTimes(line, l, r);
    return product(spv::OpVectorTimesMatrix, l.type, l.id, r.id);
  }
  if (isMatrix(l.type)) return product(spv::OpMatrixTimesScalar, l.type, l.id, r.id);
  // OpMatrixTimesScalar takes the matrix as its first operand, so float * matrix swaps the two
  // ids.
  return product(spv::OpMatrixTimesScalar, r.type, r.id, l.id);
}

ShaderValue matrixArithmetic(SpirvBuilder& b, std::string_view op, ScalarKind k,
                             const ShaderValue& a, const ShaderValue& c, std::int64_t line) {
  // SPIR-V matrices have only floating-point components, so any other common kind is refused
  // before a conversion is emitted.
  if (k != scFloat) failPair(line, op, a, c);
  // The operand that is not a matrix becomes float.
  ShaderValue l = isMatrix(a.type) ? a : convertKind(b, a, scFloat, line);
  // Errors below still name a and c, so the message shows the types as written and not the
  // converted ones.
  ShaderValue r = isMatrix(c.type) ? c : convertKind(b, c, scFloat, line);
  if (op == "*") return matrixProduct(b, l, r, line);
  const ShaderType& m = isMatrix(l.type) ? l.type : r.type;
  // What is left works component by component: two matrices must have the same type, and a scalar
  // may stand on either side. A vector has no such meaning beside a matrix except in a product,
  // which has already returned.
  if ((isMatrix(l.type) && isMatrix(r.type) && !(l.type == r.type)) || isPlainVector(l.type) ||
      isPlainVector(r.type) || op == "%")
    failPair(line, op, a, c);
  std::vector<std::uint32_t> columns;
  // The emitted instructions work on vectors, so the matrix is taken apart and rebuilt. For mat3 +
  // float this makes three vec3 + float additions; the scalar goes unchanged into each, and
  // arithmeticOp splats it.
  for (std::int64_t col = 0; col < m.cols; ++col) {
    auto columnOf = [&](const ShaderValue& v) {
      return isMatrix(v.type) ? extract(b, v, static_cast<std::uint32_t>(col)) : v;
    };
    columns.push_back(arithmeticOp(b, op, columnOf(l), columnOf(r), line).id);
  }
  return makeComposite(b, m, columns);
}

// The comparison instruction by operator and kind; bool has only == and !=.
std::uint16_t compareOpcode(std::string_view op, ScalarKind k) {
  struct Row {
    std::string_view op;
    std::uint16_t sint, uint, flt, boolean;
  };
  // The float rows decide what NaN does: ordered comparisons are false when either side is NaN,
  // while the unordered != is true, so x != x holds for a NaN. A 0 marks a kind without an
  // instruction; compareOp refuses ordering on bools before it gets here.
  static constexpr Row kRows[] = {
      {"<", spv::OpSLessThan, spv::OpULessThan, spv::OpFOrdLessThan, 0},
      {">", spv::OpSGreaterThan, spv::OpUGreaterThan, spv::OpFOrdGreaterThan, 0},
      {"<=", spv::OpSLessThanEqual, spv::OpULessThanEqual, spv::OpFOrdLessThanEqual, 0},
      {">=", spv::OpSGreaterThanEqual, spv::OpUGreaterThanEqual, spv::OpFOrdGreaterThanEqual, 0},
      {"==", spv::OpIEqual, spv::OpIEqual, spv::OpFOrdEqual, spv::OpLogicalEqual},
      {"!=", spv::OpINotEqual, spv::OpINotEqual, spv::OpFUnordNotEqual, spv::OpLogicalNotEqual},
  };
  for (const Row& row : kRows)
    if (row.op == op) {
      switch (k) {
        case scInt:
          return row.sint;
        case scUint:
          return row.uint;
        case scFloat:
          return row.flt;
        default:
          return row.boolean;
      }
    }
  return 0;
}

}  // namespace

ShaderValue binaryOp(SpirvBuilder& b, std::string_view op, const ShaderValue& x,
                     const ShaderValue& y, std::int64_t line) {
  if (op == "+" || op == "-" || op == "*" || op == "/" || op == "%")
    return arithmeticOp(b, op, x, y, line);
  if (op == "<<" || op == ">>" || op == "&" || op == "|" || op == "^")
    return bitwiseOp(b, op, x, y, line);
  if (op == "&&" || op == "||" || op == "^^") {
    if (!isBoolScalar(x.type) || !isBoolScalar(y.type)) failPair(line, op, x, y);
    // Two bools differ exactly when one of them is true, so '^^' needs no opcode of its own.
    std::uint16_t code = op == "&&"   ? spv::OpLogicalAnd
                         : op == "||" ? spv::OpLogicalOr
                                      : spv::OpLogicalNotEqual;
    return emitValue(b, code, scalarType(scBool), std::array{x.id, y.id});
  }
  return compareOp(b, op, x, y, line);
}

ShaderValue arithmeticOp(SpirvBuilder& b, std::string_view op, const ShaderValue& x,
                         const ShaderValue& y, std::int64_t line) {
  // The common kind is settled first because the matrix path needs it as well.
  ScalarKind k = commonKind(x.type, y.type, line, op);
  if (isMatrix(x.type) || isMatrix(y.type)) return matrixArithmetic(b, op, k, x, y, line);
  // Sizes must match unless one side is a single number: vec3 + float passes, vec3 + vec2 does
  // not.
  if (x.type.comps != y.type.comps && x.type.comps != 1 && y.type.comps != 1)
    failPair(line, op, x, y);
  if (op == "%" && k == scFloat)
    fail(line, "'%' of a " + typeName(x.type) + " (mod() is the function for it)");
  ShaderValue a = convertKind(b, x, k, line), c = convertKind(b, y, k, line);
  // Folding comes after the conversion, so both constants have kind k, and before the splat, so a
  // folded result emits no arithmetic instruction.
  if (std::optional<ShaderValue> folded = foldBinary(b, op, a, c)) return *folded;
  std::int64_t n = std::max(a.type.comps, c.type.comps);
  ShaderType result = vectorType(k, n);
  // Only float has a vector-times-scalar instruction; an ivec3 * int goes on to the splat below.
  if (op == "*" && k == scFloat && a.type.comps != c.type.comps) {
    // The vector first, whichever side it stood on.
    const ShaderValue& vector = a.type.comps > 1 ? a : c;
    const ShaderValue& scalar = a.type.comps > 1 ? c : a;
    return markNoContraction(
        b, emitValue(b, spv::OpVectorTimesScalar, result, std::array{vector.id, scalar.id}));
  }
  ShaderValue l = splat(b, a, n), r = splat(b, c, n);
  return markNoContraction(b,
                           emitValue(b, arithmeticOpcode(op, k), result, std::array{l.id, r.id}));
}

ShaderValue bitwiseOp(SpirvBuilder& b, std::string_view op, const ShaderValue& x,
                      const ShaderValue& y, std::int64_t line) {
  auto integer = [](const ShaderType& t) {
    return (t.kind == scInt || t.kind == scUint) && t.arrayLen == 0 && t.sampler.empty();
  };
  if (!integer(x.type) || !integer(y.type)) failPair(line, op, x, y);
  if (op == "<<" || op == ">>") {
    // The count may be one number for all components or one per component. ivec2 << int passes,
    // but int << ivec2 does not, because the result always has the left side's type.
    if (y.type.comps != 1 && y.type.comps != x.type.comps)
      fail(line,
           "'" + std::string(op) + "' of a " + typeName(x.type) + " by a " + typeName(y.type));
    ShaderValue count = convertKind(b, y, x.type.kind, line);
    if (std::optional<ShaderValue> folded = foldBinary(b, op, x, count)) return *folded;
    ShaderValue spread = splat(b, count, x.type.comps);
    // The left side's kind picks the right shift. An int copies its sign bit in, so -8 >> 1 is -4;
    // a uint shifts in zeros, so 0xFFFFFFF8 >> 1 is 0x7FFFFFFC.
    std::uint16_t code = op == "<<"             ? spv::OpShiftLeftLogical
                         : x.type.kind == scInt ? spv::OpShiftRightArithmetic
                                                : spv::OpShiftRightLogical;
    return emitValue(b, code, x.type, std::array{x.id, spread.id});
  }
  // One uint operand makes the whole operation uint.
  ScalarKind k = x.type.kind == scUint || y.type.kind == scUint ? scUint : scInt;
  if (x.type.comps != y.type.comps && x.type.comps != 1 && y.type.comps != 1)
    failPair(line, op, x, y);
  ShaderValue a = convertKind(b, x, k, line), c = convertKind(b, y, k, line);
  if (std::optional<ShaderValue> folded = foldBinary(b, op, a, c)) return *folded;
  std::int64_t n = std::max(a.type.comps, c.type.comps);
  ShaderValue l = splat(b, a, n), r = splat(b, c, n);
  std::uint16_t code = op == "&"   ? spv::OpBitwiseAnd
                       : op == "|" ? spv::OpBitwiseOr
                                   : spv::OpBitwiseXor;
  return emitValue(b, code, vectorType(k, n), std::array{l.id, r.id});
}

ShaderValue compareOp(SpirvBuilder& b, std::string_view op, const ShaderValue& x,
                      const ShaderValue& y, std::int64_t line) {
  auto comparable = [](const ShaderType& t) {
    return t.arrayLen == 0 && t.cols == 0 && t.sampler.empty();
  };
  if (!comparable(x.type) || !comparable(y.type)) failPair(line, op, x, y);
  ShaderValue a = x, c = y;
  bool equality = op == "==" || op == "!=";
  // Numbers may differ in kind and are converted, but nothing is splatted, so the sizes must
  // agree. Once a bool is involved the types must be identical and only == and != are left.
  if (x.type.kind != scBool && y.type.kind != scBool) {
    ScalarKind k = commonKind(x.type, y.type, line, op);
    a = convertKind(b, x, k, line);
    c = convertKind(b, y, k, line);
    if (a.type.comps != c.type.comps) failPair(line, op, x, y);
    if (a.type.comps > 1 && !equality) fail(line, "'" + std::string(op) + "' of two vectors");
  } else if (!(x.type == y.type) || !equality) {
    failPair(line, op, x, y);
  }
  std::int64_t n = a.type.comps;
  ShaderValue each =
      emitValue(b, compareOpcode(op, a.type.kind), vectorType(scBool, n), std::array{a.id, c.id});
  if (n == 1) return each;
  // The per-component results shrink to one bool: == needs all of them, != needs any. For (1, 2)
  // and (1, 3), == gives (true, false) and so false; != gives (false, true) and so true.
  return emitValue(b, op == "==" ? spv::OpAll : spv::OpAny, scalarType(scBool),
                   std::array{each.id});
}

ShaderValue unaryOp(SpirvBuilder& b, std::string_view op, const ShaderValue& v, std::int64_t line) {
  const ShaderType& t = v.type;
  if (op == "+") return v;
  if (op == "-") {
    if ((t.kind != scInt && t.kind != scUint && t.kind != scFloat) || t.arrayLen > 0 ||
        !t.sampler.empty())
      fail(line, "'-' of a " + typeName(t));
    // A known constant is negated here and becomes another constant, with no instruction emitted.
    if (auto bits = b.constValues.find(v.id); bits != b.constValues.end()) {
      // The float's sign bit flips (0.0 gives -0.0); ints negate modulo 2^32, so the smallest
      // int stays itself.
      auto x = static_cast<std::uint32_t>(bits->second);
      // 1.0 is 0x3F800000 and becomes 0xBF800000; the int 5 becomes 0xFFFFFFFB, which the cast
      // below reads as -5.
      std::uint32_t negated = t.kind == scFloat ? x ^ 0x80000000u : 0u - x;
      return ShaderValue{constId(b, t, static_cast<std::int32_t>(negated)), t};
    }
    if (!isMatrix(t))
      return emitValue(b, t.kind == scFloat ? spv::OpFNegate : spv::OpSNegate, t, std::array{v.id});
    // OpFNegate takes scalars and vectors only, so a matrix is multiplied by -1.0, which ends in
    // OpMatrixTimesScalar.
    ShaderValue minusOne{floatConst(b, -1.0f), scalarType(scFloat)};
    return arithmeticOp(b, "*", v, minusOne, line);
  }
  if (op == "!") {
    if (!isBoolScalar(t)) fail(line, "'!' of a " + typeName(t));
    return emitValue(b, spv::OpLogicalNot, t, std::array{v.id});
  }
  // An operator unknown here is the compiler's own mistake and not the shader's, so the error
  // names no source line.
  if (op != "~") throw ValueError("internal error: no prefix operator '" + std::string(op) + "'");
  if ((t.kind != scInt && t.kind != scUint) || t.arrayLen > 0 || !t.sampler.empty())
    fail(line, "'~' of a " + typeName(t));
  return emitValue(b, spv::OpNot, t, std::array{v.id});
}

}  // namespace torlen
