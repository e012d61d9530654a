// Constructors: float(x), vec4(v, 1.0), mat3(m4) and array constructors.
#include <array>
#include <string>

#include "gpu/spirv/spirv_numbers.h"
#include "gpu/spirv/spirv_steps.h"

namespace torlen {

namespace {

// Builds the value of a constructor call from argument values that are already evaluated, or for
// arrays from expressions evaluated here. constructValue picks the scalar, vector or matrix case
// from the target type and tries the forms that need few instructions first. What fits none of
// them goes through constructorScalars, which breaks the arguments into single components that are
// regrouped.
bool isMatrixType(const ShaderType& t) { return t.cols > 0; }

// A scalar or vector that a constructor spreads into components.
bool isPlainValue(const ShaderType& t) {
  return t.cols == 0 && t.arrayLen == 0 && t.sampler.empty() && t.kind != scVoid;
}

// comps of a matrix is its number of rows, so clearing cols leaves the column's vector type: a
// mat3 gives a vec3.
ShaderType columnOf(const ShaderType& matrix) {
  ShaderType column = matrix;
  column.cols = 0;
  return column;
}

ShaderValue matrixColumn(SpirvBuilder& b, const ShaderValue& m, std::uint32_t c) {
  return emitValue(b, spv::OpCompositeExtract, columnOf(m.type), std::array{m.id, c});
}

}  // namespace

// Flattens the arguments into component ids of the wanted kind, in argument order and matrices
// column by column. It does not check the count; callers compare it with what they need.
std::vector<std::uint32_t> constructorScalars(SpirvBuilder& b, std::span<const ShaderValue> args,
                                              ScalarKind kind, std::int64_t line) {
  std::vector<std::uint32_t> ids;
  for (const ShaderValue& a : args) {
    if (a.type.arrayLen > 0 || !a.type.sampler.empty() || a.type.kind == scVoid)
      fail(line, "a " + typeName(a.type) + " in a constructor");
    if (isMatrixType(a.type)) {
      for (std::int64_t c = 0; c < a.type.cols; ++c) {
        ShaderValue column = matrixColumn(b, a, static_cast<std::uint32_t>(c));
        for (std::int64_t i = 0; i < column.type.comps; ++i)
          ids.push_back(
              convertKind(b, extract(b, column, static_cast<std::uint32_t>(i)), kind, line).id);
      }
    } else if (a.type.comps == 1) {
      ids.push_back(convertKind(b, a, kind, line).id);
    } else {
      // A vector is converted whole, with one conversion instead of one for each component. A
      // matrix has to be taken apart first, as convertKind refuses it when the kind changes.
      ShaderValue v = convertKind(b, a, kind, line);
      for (std::int64_t i = 0; i < v.type.comps; ++i)
        ids.push_back(extract(b, v, static_cast<std::uint32_t>(i)).id);
    }
  }
  return ids;
}

ShaderValue constructValue(SpirvBuilder& b, std::string_view name,
                           std::span<const ShaderValue> args, std::int64_t line) {
  ShaderType t = parseTypeName(name, line);
  std::string n(name);
  if (args.empty()) fail(line, n + "() of nothing");

  if (t.comps == 1 && t.cols == 0) {
    if (args.size() != 1) fail(line, n + "() takes one value");
    const ShaderValue& a = args[0];
    if (isMatrixType(a.type) || !isPlainValue(a.type))
      fail(line, n + "() of a " + typeName(a.type));
    // A scalar constructor keeps the first component of a vector: float(v) is v.x.
    ShaderValue x = a.type.comps > 1 ? extract(b, a, 0) : a;
    return convertKind(b, x, t.kind, line);
  }

  if (t.cols == 0) {
    if (args.size() == 1 && isScalar(args[0].type))
      return splat(b, convertKind(b, args[0], t.kind, line), t.comps);
    if (args.size() == 1 && isVector(args[0].type) && args[0].type.sampler.empty()) {
      // A lone vector may be shortened but not lengthened: vec2(v4) works, vec4(v2) is an error.
      if (args[0].type.comps < t.comps) fail(line, n + "() of a " + typeName(args[0].type));
      ShaderValue v = convertKind(b, args[0], t.kind, line);
      if (v.type.comps == t.comps) return v;
      // OpVectorShuffle wants two vectors, so the same one is given twice. The indices 0 to comps
      // - 1 all pick from the first: vec2(v4) uses 0 and 1.
      std::vector<std::uint32_t> operands = {v.id, v.id};
      for (std::int64_t i = 0; i < t.comps; ++i) operands.push_back(static_cast<std::uint32_t>(i));
      return emitValue(b, spv::OpVectorShuffle, t, operands);
    }
    bool plain = true, anyVector = false;
    std::int64_t total = 0;
    for (const ShaderValue& a : args) {
      plain = plain && isPlainValue(a.type);
      anyVector = anyVector || a.type.comps > 1;
      total += a.type.comps;
    }
    // When the sizes add up exactly, as in vec4(v3, 1.0), the vectors go into the instruction
    // whole. Matrices must stay out, because comps counts only their rows and the total would be
    // too small.
    if (plain && total == t.comps) {
      std::vector<std::uint32_t> ids;
      for (const ShaderValue& a : args) ids.push_back(convertKind(b, a, t.kind, line).id);
      // makeComposite gets one id for each component. With a vector among the parts there are
      // fewer ids than components, so the instruction is emitted directly.
      if (!anyVector) return makeComposite(b, t, ids);
      return emitValue(b, spv::OpCompositeConstruct, t, ids);
    }
    std::vector<std::uint32_t> s = constructorScalars(b, args, t.kind, line);
    if (static_cast<std::int64_t>(s.size()) < t.comps)
      fail(line, n + "() of " + std::to_string(s.size()) + " values");
    // Surplus components are dropped: vec3(a, b) of two vec2 has four and keeps a.x, a.y and b.x.
    s.resize(static_cast<std::size_t>(t.comps));
    return makeComposite(b, t, s);
  }

  // A matrix: N columns of N rows.
  std::int64_t size = t.cols;
  ShaderType column = columnOf(t);
  std::uint32_t zero = floatConst(b, 0.0f);
  std::uint32_t one = floatConst(b, 1.0f);
  std::vector<std::uint32_t> columns;
  // A single scalar fills the diagonal and leaves zeros elsewhere: mat2(3.0) has the columns (3,
  // 0) and (0, 3).
  if (args.size() == 1 && isScalar(args[0].type)) {
    std::uint32_t x = convertKind(b, args[0], scFloat, line).id;
    for (std::int64_t c = 0; c < size; ++c) {
      std::vector<std::uint32_t> entries(static_cast<std::size_t>(size), zero);
      entries[static_cast<std::size_t>(c)] = x;
      columns.push_back(makeComposite(b, column, entries).id);
    }
  } else if (args.size() == 1 && isMatrixType(args[0].type) && args[0].type.arrayLen == 0) {
    // The part that both sizes share is copied and the rest comes from the identity matrix: a mat3
    // from a mat2 gets the third column (0, 0, 1), a mat3 from a mat4 loses the last row and
    // column.
    const ShaderValue& m = args[0];
    for (std::int64_t c = 0; c < size; ++c) {
      std::vector<std::uint32_t> entries;
      for (std::int64_t r = 0; r < size; ++r) {
        if (c < m.type.cols && r < m.type.comps) {
          ShaderValue from = matrixColumn(b, m, static_cast<std::uint32_t>(c));
          entries.push_back(extract(b, from, static_cast<std::uint32_t>(r)).id);
        } else {
          entries.push_back(r == c ? one : zero);
        }
      }
      columns.push_back(makeComposite(b, column, entries).id);
    }
  } else {
    std::vector<std::uint32_t> s = constructorScalars(b, args, scFloat, line);
    // Unlike a vector, a matrix takes no surplus: a mat2 needs exactly 4 components.
    if (static_cast<std::int64_t>(s.size()) != size * size)
      fail(line, n + "() of " + std::to_string(s.size()) + " values");
    for (std::int64_t c = 0; c < size; ++c) {
      // The components fill column after column: mat2(1, 2, 3, 4) has the columns (1, 2) and (3,
      // 4).
      std::span<const std::uint32_t> entries(s.data() + c * size, static_cast<std::size_t>(size));
      columns.push_back(makeComposite(b, column, entries).id);
    }
  }
  return makeComposite(b, t, columns);
}

// The length is the number of arguments. Elements go through coerce, not convertKind, so an int
// may become a float element but a float is refused for an int one.
ShaderValue arrayConstructor(SpirvBuilder& b, std::string_view elementTypeName,
                             std::span<const Expr> args, std::int64_t line) {
  ShaderType element = parseTypeName(elementTypeName, line);
  ShaderType array = element;
  array.arrayLen = static_cast<std::int64_t>(args.size());
  if (args.empty()) fail(line, "an array of nothing");
  std::vector<std::uint32_t> ids;
  for (const Expr& a : args)
    ids.push_back(coerce(b, exprValue(b, a), element, line, "an element of the array").id);
  return makeComposite(b, array, ids);
}

}  // namespace torlen
