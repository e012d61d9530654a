// Component kinds changed, number tokens made constants, and binary operators folded.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "gpu/spirv/spirv_numbers.h"
#include "gpu/spirv/spirv_steps.h"

namespace torlen {

namespace {

// Changes the component kind of values, reads number tokens and computes operators on constants at
// compile time. b.constValues, which maps an id to its 32-bit pattern, decides between the two
// paths: an id found there yields a new constant, any other needs an instruction. Patterns are
// carried as signed ints whatever their kind, so floats and uints are cast bit for bit on the way
// in and out.
bool isScalarConstant(const SpirvBuilder& b, std::uint32_t id) {
  return b.constValues.contains(id);
}

// The constant conversion of 32 bits x of kind from to kind to.
std::int32_t convertBits(std::int32_t x, ScalarKind from, ScalarKind to) {
  auto u = static_cast<std::uint32_t>(x);
  // Only a reinterpretation of the bits, with a meaning only when from is float.
  float f = std::bit_cast<float>(x);
  auto floatBits = [](float v) { return std::bit_cast<std::int32_t>(v); };
  switch (from) {
    case scBool:
      if (to == scFloat) return floatBits(x != 0 ? 1.0f : 0.0f);
      return x != 0 ? 1 : 0;
    case scInt:
      if (to == scFloat) return floatBits(static_cast<float>(x));
      if (to == scBool) return x != 0;
      return x;
    case scUint:
      // Converted from the unsigned view, so the pattern of all ones becomes about 4.29e9 and not
      // -1.
      if (to == scFloat) return floatBits(static_cast<float>(u));
      if (to == scBool) return x != 0;
      return x;
    default:
      break;
  }
  // From float. The upper bounds are the largest floats below 2^31 and 2^32; a NaN, which no
  // clamp moves, is 0.
  if (to == scBool) return f != 0.0f;
  if (std::isnan(f)) return 0;
  // A C++ cast of a float outside the target's range is undefined, so the value is clamped first:
  // 3e9 becomes 2147483520 as an int, and -1.5 becomes 0 as a uint below.
  if (to == scInt) return static_cast<std::int32_t>(std::clamp(f, -2147483648.0f, 2147483520.0f));
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::clamp(f, 0.0f, 4294967040.0f)));
}

[[noreturn]] void notANumber(const ExprNode& node) {
  fail(node.line, "'" + node.text + "' is not a number");
}

std::string_view stripBoth(std::string_view s, std::string_view letters) {
  while (!s.empty() && letters.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  while (!s.empty() && letters.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

// The low 32 bits of the digits in the base, for any number of digits; nullopt for a text that
// is not digits alone.
std::optional<std::uint32_t> low32Bits(std::string_view digits, std::uint32_t base) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    std::uint32_t d;
    if (c >= '0' && c <= '9')
      d = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = static_cast<std::uint32_t>(c - 'A' + 10);
    else
      return std::nullopt;
    // Letters are read as digits first and refused here if the base is too small, so "12a" fails
    // in base 10 but not in base 16.
    if (d >= base) return std::nullopt;
    value = value * base + d;  // unsigned: modulo 2^32
  }
  return value;
}

// A decimal text rounded once to a 32-bit float, as strtof rounds it: a value beyond the largest
// float is infinite, one below the smallest subnormal is 0.
std::optional<float> readFloat(std::string_view text) {
  float value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed, so "1.0x" is refused and not read as 1.0.
  if (end != text.data() + text.size() || text.empty()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // from_chars reports too large and too small with the same error and leaves value unset.
    // Reading again as a double tells them apart: 1e39 is above 1 and gives infinity, 1e-50 gives
    // 0.
    double wide = 0;
    std::from_chars(text.data(), text.data() + text.size(), wide);
    return wide > 1.0 ? std::numeric_limits<float>::infinity() : 0.0f;
  }
  if (error != std::errc()) return std::nullopt;
  return value;
}

std::int32_t foldInt(std::string_view op, std::int32_t x, std::int32_t y, bool& folded) {
  auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
  // Only the low five bits of the shift count are used, which keeps the C++ shift defined: 1 << 33
  // gives 2.
  unsigned shift = uy & 31u;
  folded = true;
  // Sums, differences and products wrap on the unsigned pattern; quotients are taken in 64 bits,
  // where the smallest value divided by -1 does not trap, and wrap after.
  if (op == "+") return static_cast<std::int32_t>(ux + uy);
  if (op == "-") return static_cast<std::int32_t>(ux - uy);
  if (op == "*") return static_cast<std::int32_t>(ux * uy);
  if (op == "&") return x & y;
  if (op == "|") return x | y;
  if (op == "^") return x ^ y;
  if (op == "<<") return static_cast<std::int32_t>(ux << shift);
  if (op == ">>") {
    std::uint32_t bits = ux >> shift;
    // Copies the sign into the vacated high bits by hand: for -8 >> 1, 0x7FFFFFFC gains the top
    // bit and becomes 0xFFFFFFFC, which is -4.
    if (x < 0 && shift > 0) bits |= ~(~std::uint32_t{0} >> shift);
    return static_cast<std::int32_t>(bits);
  }
  if ((op == "/" || op == "%") && y != 0) {
    // C++ rounds the quotient toward zero and gives the remainder the sign of the dividend: -7 / 2
    // is -3 and -7 % 3 is -1.
    std::int64_t wide = op == "/" ? std::int64_t{x} / y : std::int64_t{x} % y;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(wide));
  }
  // Reached by division by zero and by operators not listed, comparisons among them. The 0
  // returned then means nothing; callers must look at folded.
  folded = false;
  return 0;
}

// Unsigned arithmetic wraps by itself, so no wider type is needed: 0 - 1 is 4294967295. The right
// shift brings in zeros.
std::uint32_t foldUint(std::string_view op, std::uint32_t x, std::uint32_t y, bool& folded) {
  folded = true;
  if (op == "+") return x + y;
  if (op == "-") return x - y;
  if (op == "*") return x * y;
  if (op == "&") return x & y;
  if (op == "|") return x | y;
  if (op == "^") return x ^ y;
  if (op == "<<") return x << (y & 31u);
  if (op == ">>") return x >> (y & 31u);
  if (op == "/" && y != 0) return x / y;
  if (op == "%" && y != 0) return x % y;
  folded = false;
  return 0;
}

float foldFloat(std::string_view op, float x, float y, bool& folded) {
  folded = true;
  if (op == "+") return x + y;
  if (op == "-") return x - y;
  if (op == "*") return x * y;
  // The test refuses both 0.0 and -0.0 as a divisor, since the two compare equal.
  if (op == "/" && y != 0.0f) return x / y;
  folded = false;
  return 0;
}

}  // namespace

// Keeps the shape and changes only the kind. Constants are converted at compile time; other values
// get one conversion, comparison or select.
ShaderValue convertKind(SpirvBuilder& b, const ShaderValue& v, ScalarKind kind, std::int64_t line) {
  const ShaderType& from = v.type;
  // Must come before the shape check: a matrix or array that already has the kind passes through,
  // and only a real change of its kind is an error.
  if (kind == from.kind) return v;
  if (from.cols > 0 || from.arrayLen > 0 || !from.sampler.empty() || from.kind == scVoid ||
      kind == scVoid)
    fail(line, "a " + typeName(from) + " cannot be made a " + typeName(scalarType(kind)));
  ShaderType to = vectorType(kind, from.comps);
  if (auto bits = b.constValues.find(v.id); bits != b.constValues.end())
    return ShaderValue{constId(b, to, convertBits(bits->second, from.kind, kind)), to};
  // SPIR-V has no conversion instruction for bool. Going to bool is a comparison with zero, and
  // coming from bool, below, is a choice between one and zero.
  if (kind == scBool) {
    ShaderValue zero = zeroOf(b, from);
    return emitValue(b, from.kind == scFloat ? spv::OpFOrdNotEqual : spv::OpINotEqual, to,
                     std::array{v.id, zero.id});
  }
  if (from.kind == scBool) {
    ShaderValue one = oneOf(b, to), zero = zeroOf(b, to);
    return emitValue(b, spv::OpSelect, to, std::array{v.id, one.id, zero.id});
  }
  // With equal kinds and bool dealt with above, only int, uint and float remain. The bit cast
  // stays for int and uint, whose conversion keeps the pattern.
  std::uint16_t op = spv::OpBitcast;  // int to uint and back
  if (kind == scFloat)
    op = from.kind == scInt ? spv::OpConvertSToF : spv::OpConvertUToF;
  else if (from.kind == scFloat)
    op = kind == scInt ? spv::OpConvertFToS : spv::OpConvertFToU;
  return emitValue(b, op, to, std::array{v.id});
}

// Allows only the implicit conversions int to uint, int to float and uint to float, with the shape
// unchanged. Matrices, arrays and samplers must match exactly, which the first test accepts.
// Constructors call convertKind directly because they may also go the other way.
ShaderValue coerce(SpirvBuilder& b, const ShaderValue& v, const ShaderType& wanted,
                   std::int64_t line, std::string_view what) {
  if (v.type == wanted) return v;
  const ShaderType& t = v.type;
  bool allowed = (t.kind == scInt && (wanted.kind == scUint || wanted.kind == scFloat)) ||
                 (t.kind == scUint && wanted.kind == scFloat);
  bool sameShape = t.comps == wanted.comps && t.cols == 0 && wanted.cols == 0 && t.arrayLen == 0 &&
                   wanted.arrayLen == 0 && t.sampler.empty() && wanted.sampler.empty();
  if (allowed && sameShape) return convertKind(b, v, wanted.kind, line);
  fail(line,
       std::string(what) + ": a " + typeName(t) + " where a " + typeName(wanted) + " is wanted");
}

ShaderValue numberLiteral(SpirvBuilder& b, const ExprNode& node) {
  std::string_view text = node.text;
  auto constant = [&](ScalarKind kind, std::int32_t bits) {
    return ShaderValue{constId(b, scalarType(kind), bits), scalarType(kind)};
  };
  bool unsignedSuffix = !text.empty() && (text.back() == 'u' || text.back() == 'U');
  // Hexadecimal has to be recognised before floats, since its digits include e and f: 0x1e and
  // 0xff would otherwise be taken for floats.
  if (text.size() >= 3 && (text[1] == 'x' || text[1] == 'X')) {
    std::string_view digits = stripBoth(text, "uU");
    if (!digits.starts_with("0x") && !digits.starts_with("0X")) notANumber(node);
    std::optional<std::uint32_t> value = low32Bits(digits.substr(2), 16);
    if (!value) notANumber(node);
    // Without a suffix the pattern is still an int, so 0xFFFFFFFF is -1.
    return constant(unsignedSuffix ? scUint : scInt, static_cast<std::int32_t>(*value));
  }
  if (text.find_first_of(".eE") != std::string_view::npos ||
      (!text.empty() && (text.back() == 'f' || text.back() == 'F'))) {
    std::optional<float> value = readFloat(stripBoth(text, "fF"));
    if (!value) notANumber(node);
    return constant(scFloat, std::bit_cast<std::int32_t>(*value));
  }
  if (unsignedSuffix) {
    std::optional<std::uint32_t> value = low32Bits(text.substr(0, text.size() - 1), 10);
    if (!value) notANumber(node);
    return constant(scUint, static_cast<std::int32_t>(*value));
  }
  // from_chars would accept a leading minus sign, so the digits are checked first.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
    notANumber(node);
  std::int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A plain decimal must fit, so 2147483648 is an error, while hexadecimal and u-suffixed numbers
  // keep their low 32 bits.
  if (error == std::errc::result_out_of_range)
    fail(node.line, "'" + node.text + "' is too large for an int");
  if (error != std::errc() || end != text.data() + text.size()) notANumber(node);
  return constant(scInt, value);
}

// Compares kinds only; whether the sizes fit together is left to the caller. An int with a uint
// gives uint, and a float on either side gives float.
ScalarKind commonKind(const ShaderType& a, const ShaderType& b, std::int64_t line,
                      std::string_view op) {
  if (!isNumeric(a) || !isNumeric(b))
    fail(line, "'" + std::string(op) + "' of a " + typeName(a) + " and a " + typeName(b));
  if (a.kind == scFloat || b.kind == scFloat) return scFloat;
  if (a.kind == scUint || b.kind == scUint) return scUint;
  return scInt;
}

// Folds only two scalar constants of the same type, so the caller must bring them to a common kind
// first. nullopt is not an error: it means that the operator has to be emitted as an instruction.
std::optional<ShaderValue> foldBinary(SpirvBuilder& b, std::string_view op, const ShaderValue& x,
                                      const ShaderValue& y) {
  if (!(x.type == y.type) || !isScalar(x.type) || !isScalarConstant(b, x.id) ||
      !isScalarConstant(b, y.id))
    return std::nullopt;
  std::int32_t a = b.constValues.at(x.id), c = b.constValues.at(y.id);
  bool folded = false;
  std::int32_t bits = 0;
  switch (x.type.kind) {
    case scInt:
      bits = foldInt(op, a, c, folded);
      break;
    case scUint:
      bits = static_cast<std::int32_t>(
          foldUint(op, static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(c), folded));
      break;
    case scFloat:
      bits = std::bit_cast<std::int32_t>(
          foldFloat(op, std::bit_cast<float>(a), std::bit_cast<float>(c), folded));
      break;
    default:
      break;
  }
  // Nothing was computed, as for 1 / 0 or for two bools, and bits must not become a constant.
  if (!folded) return std::nullopt;
  return ShaderValue{constId(b, x.type, bits), x.type};
}

}  // namespace torlen
