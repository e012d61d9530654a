// Oracles: numpy's 32-bit arithmetic and glibc's strtof through ctypes (fold_model.py) for folded
// values, constant negation and conversions, and float literals; spirv-val and spirv-dis (Debian
// spirv-tools) for the conversions that are emitted.
#include <gtest/gtest.h>

#include <bit>
#include <sstream>
#include <string>
#include <vector>

#include "gpu/spirv/spirv_module.h"
#include "gpu/spirv/spirv_numbers.h"
#include "gpu/spirv/spirv_steps.h"
#include "support/error_text.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using test::checkedLines;
using test::countOf;
using test::holds;
using test::id;
using test::type;

ExprNode numberNode(std::string text) {
  ExprNode node;
  node.kind = ekNumber;
  node.text = std::move(text);
  node.line = 4;
  return node;
}

// "int 16", "float 0x3f800001" or the message.
std::string literal(const std::string& text) {
  SpirvBuilder b;
  try {
    ShaderValue v = numberLiteral(b, numberNode(text));
    EXPECT_TRUE(isScalar(v.type)) << text;
    auto bits = static_cast<std::uint32_t>(b.constValues.at(v.id));
    // Floats are shown by their bits, because a printed decimal could hide a result that is off by
    // one last place.
    if (v.type.kind == scFloat) {
      std::ostringstream hex;
      hex << std::hex << bits;
      return "float 0x" + hex.str();
    }
    // The same 32 bits are read by kind: 0xFFFFFFFF is shown as -1 for an int, while with the
    // suffix u it is 4294967295.
    return typeName(v.type) + " " +
           (v.type.kind == scInt ? std::to_string(static_cast<std::int32_t>(bits))
                                 : std::to_string(bits));
  } catch (const GlslError& e) {
    return e.what();
  }
}

TEST(SpirvConversions, NumberLiterals) {
  struct Case {
    const char* text;
    const char* value;
  };
  // Hex digits fill the 32 bits as they are, so 0xFFFFFFFF is an int, while a decimal above
  // 2147483647 is refused without a u. With a u it is taken modulo 2^32: 4294967296 gives 0, and
  // 18446744073709551621, which is 2^64 + 5, gives 5. A leading zero does not mean octal. Floats
  // beyond the range become infinity (0x7f800000) or zero.
  const Case cases[] = {
      {"0x10", "int 16"},
      {"0xFFFFFFFFu", "uint 4294967295"},
      {"0xFFFFFFFF", "int -1"},
      {"0X1fU", "uint 31"},
      {"0x1FFFFFFFFu", "uint 4294967295"},  // the low 32 bits of any number of digits
      {"1.5f", "float 0x3fc00000"},
      {"1.5", "float 0x3fc00000"},
      {"2e3", "float 0x44fa0000"},
      {"2f", "float 0x40000000"},
      {"1.", "float 0x3f800000"},
      {".5", "float 0x3f000000"},
      {"1e39", "float 0x7f800000"},
      {"1e-50", "float 0x0"},
      // Rounded once to a float: through a double this would round to 1.0.
      {"1.0000000596046447753906250001", "float 0x3f800001"},
      {"5u", "uint 5"},
      {"4294967296u", "uint 0"},
      {"18446744073709551621u", "uint 5"},
      {"010", "int 10"},
      {"2147483647", "int 2147483647"},
      {"2147483648", "line 4: '2147483648' is too large for an int"},
      {"99999999999999999999", "line 4: '99999999999999999999' is too large for an int"},
      {"1.2.3", "line 4: '1.2.3' is not a number"},
      {"1e", "line 4: '1e' is not a number"},
      {"1e+", "line 4: '1e+' is not a number"},
      {"2uf", "line 4: '2uf' is not a number"},
      {"2fu", "line 4: '2fu' is not a number"},
      {"0x", "line 4: '0x' is not a number"},
      {"0xu", "line 4: '0xu' is not a number"},
      {"u", "line 4: 'u' is not a number"},
  };
  for (const Case& c : cases) EXPECT_EQ(literal(c.text), c.value) << c.text;
}

// Takes the bits of the value, not the value: a float must be passed as its bit pattern. The cast
// to a signed integer keeps the pattern.
ShaderValue constantOf(SpirvBuilder& b, ScalarKind kind, std::uint32_t bits) {
  return ShaderValue{constId(b, scalarType(kind), static_cast<std::int32_t>(bits)),
                     scalarType(kind)};
}

TEST(SpirvConversions, FoldingAndConstantConversionsAgreeWithNumpy) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  // Stops here when the variable is not set, because building a std::string from a null pointer is
  // undefined.
  ASSERT_NE(source, nullptr);
  std::string script = std::string(source) + "/tests/gpu/spirv/fold_model.py";
  std::istringstream lines(test::runOrFail(std::string(test::kSystemPython) + " " +
                                           test::shellQuote(script) + " 20261231 10000"));
  auto kindOf = [](const std::string& name) {
    // A name other than the three numeric ones is read as bool, without a check.
    return name == "int" ? scInt : name == "uint" ? scUint : name == "float" ? scFloat : scBool;
  };
  std::size_t folds = 0, conversions = 0, literals = 0;
  // One builder serves all lines, so the look at its body after the loop covers every fold and
  // conversion made in it.
  SpirvBuilder b;
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    // The fields are separated by tabs and the first names the kind of case. A fold has kind,
    // operator, both operands and the result; a conversion has source kind, target kind, value and
    // result. Values are unsigned decimals of the 32 bits.
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    ASSERT_GE(f.size(), 3u) << line;
    if (f[0] == "fold") {
      ASSERT_EQ(f.size(), 6u) << line;
      ScalarKind kind = kindOf(f[1]);
      ShaderValue x = constantOf(b, kind, static_cast<std::uint32_t>(std::stoul(f[3])));
      ShaderValue y = constantOf(b, kind, static_cast<std::uint32_t>(std::stoul(f[4])));
      std::optional<ShaderValue> r = foldBinary(b, f[2], x, y);
      // A pair that is not folded gives "-", the same mark that the model writes in its result
      // field.
      std::string got =
          r ? std::to_string(static_cast<std::uint32_t>(b.constValues.at(r->id))) : "-";
      ASSERT_EQ(got, f[5]) << line;
      if (r) {
        EXPECT_EQ(r->type, x.type);
      }
      ++folds;
    } else if (f[0] == "negate") {
      ASSERT_EQ(f.size(), 4u) << line;
      ShaderValue x = constantOf(b, kindOf(f[1]), static_cast<std::uint32_t>(std::stoul(f[2])));
      // Negation goes through unaryOp, which must fold a constant operand instead of emitting an
      // instruction. It is counted among the folds.
      ShaderValue r = unaryOp(b, "-", x, 1);
      ASSERT_EQ(static_cast<std::uint32_t>(b.constValues.at(r.id)), std::stoul(f[3])) << line;
      ++folds;
    } else if (f[0] == "convert") {
      ASSERT_EQ(f.size(), 5u) << line;
      ShaderValue x = constantOf(b, kindOf(f[1]), static_cast<std::uint32_t>(std::stoul(f[3])));
      ShaderValue r = convertKind(b, x, kindOf(f[2]), 1);
      ASSERT_EQ(static_cast<std::uint32_t>(b.constValues.at(r.id)), std::stoul(f[4])) << line;
      EXPECT_EQ(r.type, scalarType(kindOf(f[2])));
      ++conversions;
    } else {
      // Any other tag is taken for a float literal: its text, then the bits expected.
      ASSERT_EQ(f.size(), 3u) << line;
      ShaderValue v = numberLiteral(b, numberNode(f[1]));
      ASSERT_EQ(v.type, scalarType(scFloat)) << f[1];
      ASSERT_EQ(static_cast<std::uint32_t>(b.constValues.at(v.id)), std::stoul(f[2])) << f[1];
      ++literals;
    }
  }
  // Every kind of case came through.
  EXPECT_GT(folds, 0u);
  EXPECT_GT(conversions, 0u);
  EXPECT_GT(literals, 0u);
  EXPECT_TRUE(b.body.empty());  // constants fold into the tables, never into the body
}

TEST(SpirvConversions, ThePartsFoldsAndConversions) {
  SpirvBuilder b;
  auto intValue = [&](std::int32_t v) {
    return constantOf(b, scInt, static_cast<std::uint32_t>(v));
  };
  // Gives the stored 32 bits as a signed number, or "-" when the operation was left unfolded.
  auto folded = [&](const char* op, ShaderValue x, ShaderValue y) -> std::string {
    std::optional<ShaderValue> r = foldBinary(b, op, x, y);
    return r ? std::to_string(b.constValues.at(r->id)) : "-";
  };
  EXPECT_EQ(folded("/", intValue(7), intValue(2)), "3");
  // Division rounds toward zero and the remainder takes the sign of the dividend: -7 / 2 = -3, and
  // -7 - (-3 x 2) = -1.
  EXPECT_EQ(folded("/", intValue(-7), intValue(2)), "-3");
  EXPECT_EQ(folded("%", intValue(-7), intValue(2)), "-1");
  EXPECT_EQ(folded("-", intValue(1), intValue(2)), "-1");
  // The shift count is taken modulo 32, so 33 shifts by 1. C++ leaves such a shift undefined, so
  // the fold cannot pass the count on as it is.
  EXPECT_EQ(folded("<<", intValue(1), intValue(33)), "2");
  // The true quotient 2147483648 does not fit and wraps to the smallest int. In C++ this division,
  // and the remainder after it, are undefined on int and need a path of their own. The operand is
  // written as a difference because 2147483648 is no int literal.
  EXPECT_EQ(folded("/", intValue(-2147483647 - 1), intValue(-1)), "-2147483648");
  EXPECT_EQ(folded("%", intValue(-2147483647 - 1), intValue(-1)), "0");
  EXPECT_EQ(folded("+", intValue(2147483647), intValue(1)), "-2147483648");
  EXPECT_EQ(folded(">>", intValue(-8), intValue(-31)), "-4");  // by -31 mod 32 = 1
  // A zero divisor is left unfolded for integers and floats alike. Negative zero has other bits
  // than zero, so a comparison of bit patterns would miss it.
  EXPECT_EQ(folded("/", constantOf(b, scUint, 5), constantOf(b, scUint, 0)), "-");
  ShaderValue one{floatConst(b, 1.0f), type("float")}, zero{floatConst(b, 0.0f), type("float")};
  EXPECT_EQ(folded("/", one, zero), "-");
  EXPECT_EQ(folded("/", one, ShaderValue{floatConst(b, -0.0f), type("float")}), "-");
  EXPECT_EQ(folded("<", intValue(1), intValue(2)), "-");  // comparisons are not folded here
  EXPECT_EQ(folded("+", intValue(1), constantOf(b, scUint, 2)), "-");  // the types differ
  ShaderValue yes = constantOf(b, scBool, 1);
  EXPECT_EQ(folded("&&", yes, yes), "-");
  // Vector operands are not folded, even when both are constants.
  EXPECT_EQ(folded("+", oneOf(b, type("vec2")), oneOf(b, type("vec2"))), "-");

  auto converted = [&](ShaderValue v, ScalarKind kind) {
    return b.constValues.at(convertKind(b, v, kind, 1).id);
  };
  auto floatValue = [&](float f) { return ShaderValue{floatConst(b, f), type("float")}; };
  EXPECT_EQ(converted(floatValue(3.9f), scInt), 3);
  EXPECT_EQ(converted(floatValue(-3.9f), scInt), -3);
  // Conversions to an integer drop the fraction and clamp to the range. 1e20 becomes 2147483520,
  // the largest float below 2^31, and -1.0 becomes 0 as a uint. A NaN becomes 0 in both kinds.
  EXPECT_EQ(converted(floatValue(1e20f), scInt), 2147483520);
  EXPECT_EQ(converted(floatValue(-1.0f), scUint), 0);
  EXPECT_EQ(converted(floatValue(std::numeric_limits<float>::quiet_NaN()), scInt), 0);
  EXPECT_EQ(converted(floatValue(std::numeric_limits<float>::quiet_NaN()), scUint), 0);
  EXPECT_EQ(converted(floatValue(-std::numeric_limits<float>::infinity()), scInt), -2147483647 - 1);
  // int(1e39 * 0.0): infinity times zero folds into a NaN, which converts to 0.
  ShaderValue nan = *foldBinary(b, "*", numberLiteral(b, numberNode("1e39")), floatValue(0.0f));
  EXPECT_TRUE(std::isnan(std::bit_cast<float>(b.constValues.at(nan.id))));
  EXPECT_EQ(converted(nan, scInt), 0);
  EXPECT_EQ(converted(yes, scInt), 1);
  EXPECT_EQ(converted(constantOf(b, scBool, 0), scFloat), 0);
  // Any number but zero is true, and true is stored as 1, not as the source value.
  EXPECT_EQ(converted(constantOf(b, scUint, 2), scBool), 1);
  EXPECT_TRUE(b.body.empty());
}

TEST(SpirvConversions, EmittedConversionsValidate) {
  SpirvBuilder b;
  b.stage = 1;
  std::vector<std::string> kinds = {"bool", "int", "uint", "float"};
  std::vector<std::pair<ShaderValue, ShaderValue>> made;  // source, result
  for (const char* shape : {"", "vec3"}) {
    for (const std::string& from : kinds) {
      // Builds the vector names from the first letter of the kind: bvec3, ivec3 and uvec3, while a
      // float vector is plain vec3.
      std::string name = *shape ? (from == "float" ? "" : from.substr(0, 1)) + "vec3" : from;
      ShaderType t = type(name);
      // The value is loaded from a variable because a constant would be folded and leave no
      // instruction to check.
      std::uint32_t variable = localVariable(b, t);
      ShaderValue v = emitValue(b, spv::OpLoad, t, std::array{variable});
      // The order of the kinds matters further down: made[0] is bool to bool and made[3] is bool
      // to float, both on scalars.
      for (ScalarKind kind : {scBool, scInt, scUint, scFloat})
        made.emplace_back(v, convertKind(b, v, kind, 1));
    }
  }
  std::vector<std::string> lines = checkedLines(b);
  struct Want {
    ScalarKind from, to;
    const char* op;
  };
  const Want wants[] = {
      {scBool, scFloat, "OpSelect"},       {scBool, scInt, "OpSelect"},
      {scFloat, scBool, "OpFOrdNotEqual"}, {scInt, scBool, "OpINotEqual"},
      {scUint, scBool, "OpINotEqual"},     {scInt, scFloat, "OpConvertSToF"},
      {scUint, scFloat, "OpConvertUToF"},  {scFloat, scInt, "OpConvertFToS"},
      {scFloat, scUint, "OpConvertFToU"},  {scInt, scUint, "OpBitcast"},
      {scUint, scInt, "OpBitcast"},
  };
  for (const auto& [v, r] : made) {
    // A conversion to the kind a value already has returns the value itself, so there is no
    // instruction to look for.
    if (v.type.kind == r.type.kind) {
      EXPECT_EQ(r.id, v.id);
      continue;
    }
    EXPECT_EQ(r.type.comps, v.type.comps);
    for (const Want& w : wants) {
      if (w.from != v.type.kind || w.to != r.type.kind) continue;
      // The text ends after the first operand. OpSelect and the comparisons with zero take more
      // operands, which this check leaves open.
      std::string prefix = id(r.id) + " = " + w.op + " " + id(typeId(b, r.type)) + " " + id(v.id);
      EXPECT_EQ(countOf(lines, prefix), 1u) << prefix;
    }
  }
  // From bool: a choice between the constants one and zero of the result type.
  ShaderValue boolSource = made[0].first;
  ShaderValue toFloat = made[3].second;
  EXPECT_TRUE(holds(lines, id(toFloat.id) + " = OpSelect " + id(typeId(b, type("float"))) + " " +
                               id(boolSource.id) + " " + id(floatConst(b, 1.0f)) + " " +
                               id(floatConst(b, 0.0f))));
}

TEST(SpirvConversions, ImplicitConversionsAndKinds) {
  SpirvBuilder b;
  ShaderValue i{intConst(b, 3), type("int")};
  // A constant is converted while compiling: the int 3 turns into a constant with the bits of 3.0,
  // not into an OpConvertSToF.
  ShaderValue f = coerce(b, i, type("float"), 2, "an argument");
  EXPECT_EQ(f.type, type("float"));
  EXPECT_EQ(std::bit_cast<float>(b.constValues.at(f.id)), 3.0f);
  // When the type already fits, the same id comes back and nothing new is made.
  EXPECT_EQ(coerce(b, i, type("int"), 2, "x").id, i.id);
  struct Case {
    const char* from;
    const char* to;
    const char* message;
  };
  // Implicit conversions go one way, from int to uint and from either to float, with the number of
  // components unchanged. The way back from uint to int or float to int is refused, and so is a
  // bool.
  const Case cases[] = {
      {"int", "uint", "no error"},
      {"uvec3", "vec3", "no error"},
      {"ivec2", "vec2", "no error"},
      {"float", "int", "line 2: an argument: a float where a int is wanted"},
      {"ivec2", "vec3", "line 2: an argument: a ivec2 where a vec3 is wanted"},
      {"uint", "int", "line 2: an argument: a uint where a int is wanted"},
      {"bool", "float", "line 2: an argument: a bool where a float is wanted"},
      {"mat2", "mat3", "line 2: an argument: a mat2 where a mat3 is wanted"},
  };
  for (const Case& c : cases) {
    ShaderValue v = zeroOf(b, type(c.from));
    v.type = type(c.from);
    EXPECT_EQ(test::valueErrorOf([&] { coerce(b, v, type(c.to), 2, "an argument"); }), c.message)
        << c.from << " to " << c.to;
  }
  EXPECT_EQ(test::valueErrorOf([&] { convertKind(b, zeroOf(b, type("float")), scVoid, 5); }),
            "line 5: a float cannot be made a void");
  // The id is arbitrary here, since the refusal must follow from the type alone.
  ShaderValue matrix{1, type("mat3")};
  EXPECT_EQ(test::valueErrorOf([&] { convertKind(b, matrix, scInt, 5); }),
            "line 5: a mat3 cannot be made a int");
  // Among numbers float wins over uint, and uint over int, whatever the shapes are: a vec3 with an
  // int gives float. Whether the shapes go together is not decided here.
  EXPECT_EQ(commonKind(type("vec3"), type("int"), 1, "+"), scFloat);
  EXPECT_EQ(commonKind(type("uint"), type("int"), 1, "+"), scUint);
  EXPECT_EQ(commonKind(type("ivec2"), type("int"), 1, "+"), scInt);
  EXPECT_EQ(commonKind(type("mat2"), type("uint"), 1, "*"), scFloat);
  // A bool or a sampler has no place in that order, so it is refused, with the operator quoted in
  // the message.
  EXPECT_EQ(test::valueErrorOf([] { commonKind(type("bool"), type("int"), 7, "+"); }),
            "line 7: '+' of a bool and a int");
  EXPECT_EQ(test::valueErrorOf([] { commonKind(type("sampler2D"), type("int"), 7, "*"); }),
            "line 7: '*' of a sampler2D and a int");
}

}  // namespace
}  // namespace torlen
